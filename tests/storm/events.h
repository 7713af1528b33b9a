// SPDX-License-Identifier: GPL-3.0-or-later
// The events of the storm: every click, menu command and timer tick the
// window can send, the save files damaged by hand between them, which of
// them the window lets through at a given moment, and the storm's own dice.
#pragma once

#include "core/game.h"
#include "play/controls.h"

#include <array>
#include <cstddef>
#include <random>

namespace tarvokia::storm {

enum class Ev {
    Timer1,
    Timer2,
    Timer3,
    Timer4,
    Timer5,
    Timer6,
    North,
    South,
    West,
    East,
    FightNow,
    Atack,
    BattleItems,
    Run,
    Items,
    Herb,
    Antidote,
    Elixer,
    Either,
    Tent,
    Back,
    ExpUp,
    HpUp,
    Command18,
    Exit,
    NewGame,
    Save,
    Load,
    Quit,
    DamageFiles,
    count
};

inline constexpr std::size_t eventCount = static_cast<std::size_t>(Ev::count);

struct EvInfo {
    const char* name;
    int weight;          // -1: the file weight of the options
    const char* control; // the control of the game's wiring table it clicks, or a timer
};

// Weights roughly follow how often the window sends each event: the fast
// timers most, the menu least.
inline constexpr std::array<EvInfo, eventCount> events = {{
    {"Timer1", 2000, "Timer1"},
    {"Timer2", 400, "Timer2"},
    {"Timer3", 800, "Timer3"},
    {"Timer4", 1500, "Timer4"},
    {"Timer5", 500, "Timer5"},
    {"Timer6", 20, "Timer6"},
    {"N", 500, "Command1"},
    {"S", 500, "Command2"},
    {"W", 500, "Command3"},
    {"E", 500, "Command4"},
    {"fight now", 150, "Command6"},
    {"Atack", 700, "Command7"},
    {"Items (battle)", 120, "Command8_0"},
    {"Run", 150, "Command9"},
    {"Items", 120, "Command8_1"},
    {"Healing Herb", 100, "Command11"},
    {"Antidote", 60, "Command13"},
    {"Elixer", 80, "Command14"},
    {"Either", 60, "Command15"},
    {"Tent", 80, "Command12"},
    {"Back", 150, "Command16"},
    {"exp ++", 250, "Command10"},
    {"Hp ++", 150, "Command17"},
    {"Command18", 20, "Command18"},
    {"Exit", 10, "Command5"},
    {"New Game", 40, "newgame"},
    {"Save Game", -1, "SaveGame"},
    {"Load Saved Game", -1, "LoadGame"},
    {"Quit", 10, "Quit"},
    {"damage the save files", -1, nullptr},
}};

inline const EvInfo& info(Ev e) {
    return events[static_cast<std::size_t>(e)];
}

inline bool isPad(Ev e) {
    return e == Ev::North || e == Ev::South || e == Ev::West || e == Ev::East;
}

inline bool isItemUse(Ev e) {
    return e == Ev::Herb || e == Ev::Antidote || e == Ev::Elixer || e == Ev::Either ||
           e == Ev::Tent;
}

// The events that touch the save files, which the runner sends and judges
// itself.
inline bool isFileEvent(Ev e) {
    return e == Ev::Save || e == Ev::Load || e == Ev::DamageFiles;
}

// The timer an event ticks (1..6), or 0.
inline int timerOf(Ev e) {
    const auto i = static_cast<int>(e);
    return i <= static_cast<int>(Ev::Timer6) ? i + 1 : 0;
}

// The storm's own dice, apart from the game's generator.
class Random {
  public:
    explicit Random(std::uint64_t seed) : rng_(seed) {}

    long long uniform(long long lo, long long hi) {
        return std::uniform_int_distribution<long long>(lo, hi)(rng_);
    }
    bool chance(int in) { return uniform(1, in) == 1; }
    template <class C> const typename C::value_type& any(const C& c) {
        return c[static_cast<std::size_t>(uniform(0, static_cast<long long>(c.size()) - 1))];
    }

  private:
    std::mt19937_64 rng_;
};

// Whether the window lets the event through now: a button only while it can
// be clicked, a tick only while its timer runs.
bool available(const Screen& s, Ev e);

// One event the window could send now, drawn by weight.
Ev pick(Random& r, const Screen& s, int fileWeight);

// Runs the handler of a click, tick or menu command, as the window would,
// from the wiring table. Damaging the files is no event of the game's and
// does nothing here; nor does Command18, whose dialog is the window's own.
void send(Game& g, Ev e);

} // namespace tarvokia::storm
