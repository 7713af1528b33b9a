// SPDX-License-Identifier: GPL-3.0-or-later
// A game right after the main window's load event, on a scripted host, with
// small helpers that drive it the way the window does.
#pragma once

#include "battle/encounters.h"
#include "battle/monsters.h"
#include "play/controls.h"
#include "play/startup.h"
#include "support/controls_by_role.h"
#include "support/game_timers.h"
#include "support/scripted_host.h"
#include "support/sim_clock.h"
#include "world/walking.h"

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvokia::test {

// A button of the direction pad, as its row of the wiring table has it.
using Pad = const ControlRow*;
namespace pad {
inline constexpr Pad N = controlFor("walk north");
inline constexpr Pad S = controlFor("walk south");
inline constexpr Pad W = controlFor("walk west");
inline constexpr Pad E = controlFor("walk east");
// The four, in the order N, S, W, E.
inline constexpr std::array<Pad, 4> all = {N, S, W, E};
} // namespace pad

inline const char* padName(Pad d) {
    return d->caption;
}

// A click on the control of that row.
inline void click(Game& g, const ControlRow* c) {
    c->handler(g);
}

// A click on the control with that role in the wiring table ("use an
// antidote"); a role that no row has throws std::invalid_argument.
inline void click(Game& g, std::string_view role) {
    const ControlRow* c = controlFor(role);
    if (!c || !c->handler)
        throw std::invalid_argument("no control to click for " + std::string(role));
    c->handler(g);
}

// A game variable as text: empty, or its number.
inline std::string show(const Var& v) {
    return v.empty() ? std::string("empty") : dec(v.num());
}

// The thirteen game variables by name, each as text (see show).
inline std::vector<std::pair<std::string, std::string>> varsOf(const GameVars& v) {
    std::vector<std::pair<std::string, std::string>> named;
    eachVar(v, [&](const char* name, const Var& x) { named.emplace_back(name, show(x)); });
    return named;
}

struct StartedGame {
    ScriptedHost host;
    Game g{host};

    StartedGame() { Main1_Load(g); }

    // A press whose encounter roll (queued after any draws already queued)
    // comes up `encroll`; 1 starts nothing.
    void press(Pad d, long long encroll = 1) {
        host.draws.push_back(rollOf(encroll, 25));
        click(g, d);
    }

    // "fight now" with the first strike and the monster kind given. When the
    // monster strikes first its hit roll is `monsterHit` (1: a miss).
    void fightNow(long long firstroll, long long montype, long long monsterHit = 1) {
        host.draws.push_back(rollOf(firstroll, 2));
        host.draws.push_back(rollOf(montype, 3));
        if (firstroll == 2)
            host.draws.push_back(rollOf(monsterHit, monsterKind(montype).aim));
        click(g, "fight now");
    }
};

} // namespace tarvokia::test
