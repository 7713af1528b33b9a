// SPDX-License-Identifier: GPL-3.0-or-later
// The game's invariants, as the storm checks them after every event.
//
// The checks that need only the game (and, for some, the game as it was
// before) can be called on any Game, for instance after a load of any
// bytes, some status ticks and a save:
//
//     storm::checkGame(g);                   // holds after every event
//     const auto before = storm::Snapshot::of(g);
//     Timer1_Timer(g);
//     storm::checkStatusTick(before, g);
//
// Each throws storm::Broken, saying what did not hold.
#pragma once

#include "core/game.h"
#include "storm/events.h"
#include "storm/files.h"

#include <cstddef>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tarvokia::storm {

class Broken : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The game's data at one moment, to compare with later.
struct Snapshot : GameData {
    static Snapshot of(const Game& g) { return {g.data()}; }
};

// Exact comparisons: the same load of the same picture, the same numbers.
bool samePicture(const Picture& a, const Picture& b);
bool sameTimer(const TimerState& a, const TimerState& b);
// The numbers of the hero record, its texts left out.
bool sameNumbers(const Player& a, const Player& b);
// The first control whose state differs, or empty.
std::string screenDiff(const Screen& a, const Screen& b);
// The first thing that differs between the two games' data (a record, a
// game variable with empty told from 0, a control, the number of loads), or
// empty.
std::string gameDiff(const GameData& a, const GameData& b);

// What holds after every event, whatever came before: the position inside
// the world, the sprite on one of its places, the panels and the timers
// that go with them, the game variables within their rolls.
void checkGame(const Game& g);
// After a status tick: hp at most maxhp, the labels showing the values, the
// walking picture of walkframe, at most one level gained.
void checkStatusTick(const Snapshot& before, const Game& g);
// After an item refresh (Timer5): the counts shown.
void checkItemCounts(const Game& g);
// Nothing changed (the hero and the items too, unless recordsToo is false).
void checkUnchanged(const Snapshot& before, const Game& g, bool recordsToo = true);

// What the host saw during one event.
struct Seen {
    std::vector<std::string> messages;
    std::vector<std::string> prompts;
    int closes = 0;
    std::optional<std::string> typed; // the answer given to the name prompt
};

// The checks of the storm, with what they remember between events and the
// notable states they have seen the game reach.
class Checks {
  public:
    // After every event.
    void always(const Snapshot& b, const Game& g, Ev e, const Seen& seen);
    // What the event itself must have done (not the file events).
    void event(const Snapshot& b, const Game& g, Ev e, const Seen& seen);

    // A save, from the files' bytes before and after. `holdable`: the name
    // has only letters of the code page; `nameTold`: a save has said how
    // it keeps the name entered last (set here when this one does);
    // `texts`: the raw texts of the last load while the record keeps them.
    // Returns whether the save was made with the whole name as it is, so
    // that a load gives back the game as it was saved.
    bool save(const Snapshot& b, const Game& g, const Seen& seen, const std::optional<Bytes>& pb,
              const std::optional<Bytes>& ib, const std::optional<Bytes>& pa,
              const std::optional<Bytes>& ia, bool holdable, bool& nameTold,
              const std::optional<std::pair<Bytes, Bytes>>& texts);
    // A load, from the files' bytes before and after; `saved`: the records as
    // last saved while the files still hold that save. Returns what the files
    // held.
    Expected load(const Snapshot& b, const Game& g, const Seen& seen,
                  const std::optional<Bytes>& pb, const std::optional<Bytes>& ib,
                  const std::optional<Bytes>& pa, const std::optional<Bytes>& ia,
                  const std::optional<std::pair<Player, Items>>& saved);

    const std::map<std::string, long long>& reached() const { return reached_; }

  private:
    void sprite(const Snapshot& b, const Game& g, Ev e);
    void records(const Snapshot& b, const Game& g, Ev e);
    void messages(Ev e, const std::vector<std::string>& shown);
    void battleStart(const Snapshot& b, const Game& g);
    void note(const char* what) { ++reached_[what]; }

    // The sprite's Top has reached the seven places of a screen entered
    // from north or south; it never leaves them again.
    bool topOnEntrySet_ = false;
    bool timer6Stopped_ = false;
    std::map<std::string, long long> reached_;
};

} // namespace tarvokia::storm
