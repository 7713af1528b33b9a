// The events of the storm: every click, menu command and timer tick the
// window can send, the save files damaged by hand between them, which of
// them the window lets through at a given moment, and the storm's own dice.
#pragma once

#include "core/game.h"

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
    int weight; // -1: the file weight of the options
};

// Weights roughly follow how often the window sends each event: the fast
// timers most, the menu least.
inline constexpr std::array<EvInfo, eventCount> events = {{
    {"Timer1", 2000},
    {"Timer2", 400},
    {"Timer3", 800},
    {"Timer4", 1500},
    {"Timer5", 500},
    {"Timer6", 20},
    {"N", 500},
    {"S", 500},
    {"W", 500},
    {"E", 500},
    {"fight now", 150},
    {"Atack", 700},
    {"Items (battle)", 120},
    {"Run", 150},
    {"Items", 120},
    {"Healing Herb", 100},
    {"Antidote", 60},
    {"Elixer", 80},
    {"Either", 60},
    {"Tent", 80},
    {"Back", 150},
    {"exp ++", 250},
    {"Hp ++", 150},
    {"Command18", 20},
    {"Exit", 10},
    {"New Game", 40},
    {"Save Game", -1},
    {"Load Saved Game", -1},
    {"Quit", 10},
    {"damage the save files", -1},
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

// Runs the handler of a click, tick or menu command, as the window would.
// Damaging the files is no event of the game's and does nothing here.
void send(Game& g, Ev e);

} // namespace tarvokia::storm
