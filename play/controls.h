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
#include "core/inventory.h"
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

// Each row names a control as the game does ("Command13"), gives the
// caption the window shows on it ("Antidote") and says in plain words what
// it is ("use an antidote"): no two rows share a role, so a test can click
// a control by what it does.
struct ControlRow {
    const char* name;    // the control's name in the window ("Command8_0": Command8 number 0)
    const char* caption; // as the window shows it, "&" before the menu item's access key
    const char* role;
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
    const char* role;
};

// A label the game writes; its text comes from the screen data alone.
struct LabelRow {
    const char* name;
    std::string Screen::*field;
    const char* role;
};

struct PanelRow {
    const char* name;
    bool Screen::*shown;
    const char* caption; // the panel's title
    const char* role;
};

struct PictureRow {
    const char* name;
    Picture Screen::*field;
    const char* role;
};

struct SpriteRow {
    const char* name;
    Sprite Screen::*field;
    const char* role;
};

struct TextRow {
    const char* name;
    TextBox Screen::*field;
    const char* role;
};

inline constexpr auto controls = std::to_array<ControlRow>({
    {"Command1", "N", "walk north", Command1_Click},
    {"Command2", "S", "walk south", Command2_Click},
    {"Command3", "W", "walk west", Command3_Click},
    {"Command4", "E", "walk east", Command4_Click},
    {"Command5", "Exit", "exit", Command5_Click},
    {"Command6", "fight now", "fight now", Command6_Click},
    {"Command7", "Atack", "attack", Command7_Click, Panel::battle, &Screen::Command7},
    {"Command8_0", "Items", "open the items in battle", [](Game& g) { Command8_Click(g, 0); },
     Panel::battle},
    {"Command8_1", "Items", "open the items", [](Game& g) { Command8_Click(g, 1); }},
    {"Command9", "Run", "run away", Command9_Click, Panel::battle},
    {"Command10", "exp ++", "more experience", Command10_Click},
    {"Command11", "Healing Herb", "use a healing herb", Command11_Click, Panel::items},
    {"Command12", "Tent", "use a tent", Command12_Click, Panel::items, &Screen::Command12},
    {"Command13", "Antidote", "use an antidote", Command13_Click, Panel::items},
    {"Command14", "Elixer", "use an elixer", Command14_Click, Panel::items},
    {"Command15", "Either", "use an either", Command15_Click, Panel::items},
    {"Command16", "Back", "close the items", Command16_Click, Panel::items},
    {"Command17", "Hp ++", "more hit points", Command17_Click},
    {"Command18", "Command18", "choose a save slot", nullptr},
    {"newgame", "&New Game", "start a new game", newgame_Click, Panel::window, nullptr, true},
    {"SaveGame", "&Save Game", "save the game", SaveGame_Click, Panel::window, nullptr, true},
    {"LoadGame", "&Load Saved Game", "load the saved game", LoadGame_Click, Panel::window, nullptr,
     true},
    {"Quit", "&Quit", "quit", Quit_Click, Panel::window, nullptr, true},
    // Exit (Command5) and the window's close box close the window too; the
    // close box is the window system's own.
});

// Timer1 to Timer6, in the order they fire when due together.
inline constexpr auto timers = std::to_array<TimerRow>({
    {"Timer1", &Screen::Timer1, Timer1_Timer, "the status tick"},
    {"Timer2", &Screen::Timer2, Timer2_Timer, "the monster's name and hit points"},
    {"Timer3", &Screen::Timer3, Timer3_Timer, "the monster's turn"},
    {"Timer4", &Screen::Timer4, Timer4_Timer, "the battle pictures"},
    {"Timer5", &Screen::Timer5, Timer5_Timer, "the item counts"},
    {"Timer6", &Screen::Timer6, Timer6_Timer, "the poison tick"},
});

// The rows follow the screen's timers, in the order they fire.
static_assert([] {
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (timers[i].field != timerFields[i])
            return false;
    return timers.size() == timerFields.size();
}());

inline constexpr auto labels = std::to_array<LabelRow>({
    {"Label18", &Screen::Label18, "the monster's name"},
    {"Label21", &Screen::Label21, "the monster's hit points"},
    {"Label22", &Screen::Label22, "the monster's most hit points"},
    {"Label26", &Screen::Label26, "the healing herbs owned"},
    {"Label27", &Screen::Label27, "the antidotes owned"},
    {"Label28", &Screen::Label28, "the tents owned"},
    {"Label32", &Screen::Label32, "the elixers owned"},
    {"Label33", &Screen::Label33, "the eithers owned"},
    {"Label5", &Screen::Label5, "the hero's hit points"},
    {"Label6", &Screen::Label6, "the hero's magic points"},
    {"Label8", &Screen::Label8, "the hero's most hit points"},
    {"Label9", &Screen::Label9, "the hero's most magic points"},
    {"Label13", &Screen::Label13, "the hero's level"},
    {"Label11", &Screen::Label11, "the hero's name"},
    {"Label15", &Screen::Label15, "the hero's gold"},
    {"Label17", &Screen::Label17, "the hero's experience"},
});

// Each item on the items panel has its button there and its count label
// among the labels.
static_assert(
    [] {
        for (const ItemRow& item : itemRows) {
            if (!item.button)
                continue;
            bool button = false, label = false;
            for (const ControlRow& c : controls)
                button =
                    button || (std::string_view(c.name) == item.button && c.panel == Panel::items);
            for (const LabelRow& l : labels)
                label = label || l.field == item.label;
            if (!button || !label)
                return false;
        }
        return true;
    }(),
    "an item's button and count label have their rows");

inline constexpr auto panels = std::to_array<PanelRow>({
    {"Frame4", &Screen::Frame4, "Battle Sequence", "the battle panel"},
    {"Frame5", &Screen::Frame5, "Items", "the items panel"},
});

inline constexpr auto pictureBoxes = std::to_array<PictureRow>({
    {"picture2", &Screen::picture2, "the screen of the world"},
    {"Picture7", &Screen::Picture7, "the battle's backdrop"},
    {"Picture5", &Screen::Picture5, "the hero in battle"},
    {"Picture6", &Screen::Picture6, "the monster in battle"},
});

inline constexpr auto sprites = std::to_array<SpriteRow>({
    {"Picture1", &Screen::Picture1, "the hero on the world view"},
});

inline constexpr auto textBoxes = std::to_array<TextRow>({
    {"Text1", &Screen::Text1, "the hero's row on the map"},
    {"Text2", &Screen::Text2, "the hero's column on the map"},
});

// The row of timer n, 1 to 6; out of range throws std::out_of_range.
inline const TimerRow& timer(int n) {
    return timers.at(static_cast<std::size_t>(n - 1));
}

// The row of the control of that name, or null.
constexpr const ControlRow* control(std::string_view name) {
    for (const ControlRow& c : controls)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The row of the panel of that name, or null.
constexpr const PanelRow* panel(std::string_view name) {
    for (const PanelRow& p : panels)
        if (name == p.name)
            return &p;
    return nullptr;
}

} // namespace tarvokia
