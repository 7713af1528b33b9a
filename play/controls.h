// SPDX-License-Identifier: GPL-3.0-or-later
// The one table of the game's wiring: every control that has a handler,
// every timer with its screen field and handler, and every control whose
// state the window mirrors from the screen data (the panels, the labels the
// game writes, the picture boxes, the hero sprite, the text boxes). Together
// the rows name every field of Screen. The window finds each row's widget by
// its name, connects it to its handler and binds it to its field, and stops
// at start-up when a row has no widget; the simulated clock, the event storm,
// the comparisons of the differential run and the benchmarks go over the
// same rows, so a control added here is wired everywhere at once.
#pragma once

#include "battle/combat.h"
#include "battle/encounters.h"
#include "core/game.h"
#include "items/items.h"
#include "persist/saveload.h"
#include "play/devcontrols.h"
#include "play/newgame.h"
#include "play/startup.h"
#include "play/statustick.h"
#include "world/walking.h"

#include <array>
#include <string>
#include <string_view>

namespace tarvokia {

// The panel a control lies on. A control on a hidden panel cannot be
// clicked, nor one on the battle panel while the items panel covers it.
enum class Panel { window, battle, items };

struct ControlRow {
    const char* name; // the control's name in the window ("Command8_0": Command8 number 0)
    // What a click runs; none for Command18, whose save-slot dialog belongs to
    // the window alone.
    void (*handler)(Game&);
    Panel panel = Panel::window;
    bool Screen::*enabled = nullptr; // the screen field that enables it, if the rules do
    bool menu = false;               // an item of the File menu
};

struct TimerRow {
    const char* name;
    TimerState Screen::*field;
    void (*handler)(Game&);
};

struct LabelRow {
    const char* name;
    std::string Screen::*field;
};

struct PanelRow {
    const char* name;
    bool Screen::*shown;
};

struct PictureRow {
    const char* name;
    Picture Screen::*field;
};

struct SpriteRow {
    const char* name;
    Sprite Screen::*field;
};

struct TextRow {
    const char* name;
    TextBox Screen::*field;
};

inline constexpr auto controls = std::to_array<ControlRow>({
    {"Command1", Command1_Click},
    {"Command2", Command2_Click},
    {"Command3", Command3_Click},
    {"Command4", Command4_Click},
    {"Command5", Command5_Click},
    {"Command6", Command6_Click},
    {"Command7", Command7_Click, Panel::battle, &Screen::Command7},
    {"Command8_0", [](Game& g) { Command8_Click(g, 0); }, Panel::battle},
    {"Command8_1", [](Game& g) { Command8_Click(g, 1); }},
    {"Command9", Command9_Click, Panel::battle},
    {"Command10", Command10_Click},
    {"Command11", Command11_Click, Panel::items},
    {"Command12", Command12_Click, Panel::items, &Screen::Command12},
    {"Command13", Command13_Click, Panel::items},
    {"Command14", Command14_Click, Panel::items},
    {"Command15", Command15_Click, Panel::items},
    {"Command16", Command16_Click, Panel::items},
    {"Command17", Command17_Click},
    {"Command18", nullptr},
    {"newgame", newgame_Click, Panel::window, nullptr, true},
    {"SaveGame", SaveGame_Click, Panel::window, nullptr, true},
    {"LoadGame", LoadGame_Click, Panel::window, nullptr, true},
    {"Quit", Quit_Click, Panel::window, nullptr, true},
    // Exit (Command5) and the window's close box close the window too; the
    // close box is the window system's own.
});

// Timer1 to Timer6, in the order they fire when due together.
inline constexpr auto timers = std::to_array<TimerRow>({
    {"Timer1", &Screen::Timer1, Timer1_Timer},
    {"Timer2", &Screen::Timer2, Timer2_Timer},
    {"Timer3", &Screen::Timer3, Timer3_Timer},
    {"Timer4", &Screen::Timer4, Timer4_Timer},
    {"Timer5", &Screen::Timer5, Timer5_Timer},
    {"Timer6", &Screen::Timer6, Timer6_Timer},
});

// The rows follow the screen's timers, in the order they fire.
static_assert([] {
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (timers[i].field != timerFields[i])
            return false;
    return timers.size() == timerFields.size();
}());

inline constexpr auto labels = std::to_array<LabelRow>({
    {"Label18", &Screen::Label18},
    {"Label21", &Screen::Label21},
    {"Label22", &Screen::Label22},
    {"Label26", &Screen::Label26},
    {"Label27", &Screen::Label27},
    {"Label28", &Screen::Label28},
    {"Label32", &Screen::Label32},
    {"Label33", &Screen::Label33},
    {"Label5", &Screen::Label5},
    {"Label6", &Screen::Label6},
    {"Label8", &Screen::Label8},
    {"Label9", &Screen::Label9},
    {"Label13", &Screen::Label13},
    {"Label11", &Screen::Label11},
    {"Label15", &Screen::Label15},
    {"Label17", &Screen::Label17},
});

inline constexpr auto panels = std::to_array<PanelRow>({
    {"Frame4", &Screen::Frame4},
    {"Frame5", &Screen::Frame5},
});

inline constexpr auto pictureBoxes = std::to_array<PictureRow>({
    {"picture2", &Screen::picture2},
    {"Picture7", &Screen::Picture7},
    {"Picture5", &Screen::Picture5},
    {"Picture6", &Screen::Picture6},
});

inline constexpr auto sprites = std::to_array<SpriteRow>({
    {"Picture1", &Screen::Picture1},
});

inline constexpr auto textBoxes = std::to_array<TextRow>({
    {"Text1", &Screen::Text1},
    {"Text2", &Screen::Text2},
});

// The row of timer n, 1 to 6; out of range throws std::out_of_range.
inline const TimerRow& timer(int n) {
    return timers.at(static_cast<std::size_t>(n - 1));
}

// Whether the player can click the control now.
inline bool clickable(const ControlRow& c, const Screen& s) {
    if (c.enabled && !(s.*c.enabled))
        return false;
    switch (c.panel) {
    case Panel::battle:
        return s.Frame4 && !s.Frame5;
    case Panel::items:
        return s.Frame5;
    case Panel::window:
        break;
    }
    return true;
}

// The row of the control of that name, or null.
inline const ControlRow* control(std::string_view name) {
    for (const ControlRow& c : controls)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace tarvokia
