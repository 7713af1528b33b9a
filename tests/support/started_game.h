// SPDX-License-Identifier: GPL-3.0-or-later
// A game right after the main window's load event, on a scripted host, with
// small helpers that drive it the way the window does.
#pragma once

#include "battle/encounters.h"
#include "battle/monsters.h"
#include "play/startup.h"
#include "support/game_timers.h"
#include "support/scripted_host.h"
#include "support/sim_clock.h"
#include "world/walking.h"

#include <string>

namespace tarvokia::test {

enum class Pad { N, S, W, E };

inline const char* padName(Pad d) {
    switch (d) {
    case Pad::N:
        return "N";
    case Pad::S:
        return "S";
    case Pad::W:
        return "W";
    default:
        return "E";
    }
}

// A click on one of the four direction buttons.
inline void click(Game& g, Pad d) {
    switch (d) {
    case Pad::N:
        Command1_Click(g);
        break;
    case Pad::S:
        Command2_Click(g);
        break;
    case Pad::W:
        Command3_Click(g);
        break;
    case Pad::E:
        Command4_Click(g);
        break;
    }
}

// A game variable as text: empty, or its number.
inline std::string show(const Var& v) {
    return v.empty() ? std::string("empty") : dec(v.num());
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
        Command6_Click(g);
    }
};

} // namespace tarvokia::test
