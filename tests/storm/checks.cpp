// SPDX-License-Identifier: GPL-3.0-or-later
#include "storm/checks.h"

#include "battle/monsters.h"
#include "core/inventory.h"
#include "core/picturenames.h"
#include "play/controls.h"
#include "support/new_game_values.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>

namespace tarvokia::storm {

namespace {

// Compares a game after one event with the snapshot taken before it and throws Broken at the first
// rule that does not hold. The method always applies the rules shared by the events: checkGame for
// the state on its own, then sprite, records and messages. The method event adds what one kind of
// event must have done, while save and load call always themselves and then judge the bytes of the
// two files. A Checks object remembers across calls that the sprite has left its starting rows and
// that the poison tick has stopped, so one object must follow one game, event by event, in order.
constexpr std::string_view attacked = "You are  being atacked!";
constexpr std::string_view notEnough = "You do not have enough!";
constexpr std::string_view saveRefused = "The game could not be saved: ";
constexpr std::string_view loadFailed = "The saved game could not be loaded: ";
constexpr std::string_view noSave = "There is no saved game to load.";
constexpr std::string_view namePrompt = "Enter your players name now.";

// Throws instead of recording, so the first broken rule ends the whole round of checks and later
// ones are not reached. Rules whose text is put together at run time call this directly.
[[noreturn]] void fail(const std::string& what) {
    throw Broken(what);
}

// The text states the rule as it should hold, not what went wrong. It is a plain literal, so a
// rule that holds costs no string.
void check(bool ok, const char* what) {
    if (!ok)
        fail(what);
}

// Whether a level-up may have run during the event. At the top level a
// level-up leaves lvl as it is but still spends experience.
bool leveled(const Snapshot& b, const Game& g) {
    // With lvl at 32767 before the event the answer is true even if no level-up ran, so callers
    // then leave out their exact experience checks rather than report a false break.
    return g.player.lvl != b.player.lvl || b.player.lvl == 32767;
}

// Six rows, 315, 735 and so on up to 2415. They are 105 away from the rows of onTopEntry, and both
// step by 420, so no Top can be in both sets.
bool onTopStart(int top) {
    return top >= 315 && top <= 2415 && (top - 315) % 420 == 0;
}

// Seven rows, 210, 630 and so on up to 2730. Both ends matter: a press north off the screen lands
// on 2730 and a press south off it lands on 210.
bool onTopEntry(int top) {
    return top >= 210 && top <= 2730 && (top - 210) % 420 == 0;
}

} // namespace

// Leaves out name and sparetext, since a file may hold them cut short or with letters replaced.
// The save and load checks compare the two texts by rules of their own.
bool sameNumbers(const Player& a, const Player& b) {
    return a.hp == b.hp && a.attack == b.attack && a.mp == b.mp && a.exp == b.exp &&
           a.gold == b.gold && a.maxhp == b.maxhp && a.lvl == b.lvl && a.maxmp == b.maxmp &&
           a.spare == b.spare && a.nextexp == b.nextexp && a.aim == b.aim;
}

// The load number counts too, so the same file name loaded a second time under another number is a
// different picture. Checks that one box shows the very picture of another rest on this.
bool samePicture(const Picture& a, const Picture& b) {
    return a.tail == b.tail && a.load == b.load && a.bitmap == b.bitmap;
}

bool sameTimer(const TimerState& a, const TimerState& b) {
    return a.interval == b.interval && a.running == b.running;
}

// The first control whose state differs, or empty: the fields by the rows
// of the wiring table, which name every field of the screen. Should two
// screens still differ, a field has been added to Screen without its row.
std::string screenDiff(const Screen& a, const Screen& b) {
    // The first differing row is reported, so the order of the tables decides which name comes out
    // when several controls differ.
    for (const PictureRow& r : pictureBoxes)
        if (!samePicture(a.*r.field, b.*r.field))
            return r.name;
    for (const SpriteRow& r : sprites) {
        const Sprite& x = a.*r.field;
        const Sprite& y = b.*r.field;
        if (!samePicture(x.picture, y.picture))
            return r.name;
        // The added word tells a sprite that moved from one whose picture changed.
        if (x.left != y.left || x.top != y.top)
            return std::string(r.name) + " place";
    }
    for (const PanelRow& r : panels)
        if (a.*r.shown != b.*r.shown)
            return r.name;
    // A row without an enabled field is passed over, as there is no member to follow.
    for (const ControlRow& c : controls)
        if (c.enabled && a.*c.enabled != b.*c.enabled)
            return c.name;
    for (const LabelRow& r : labels)
        if (a.*r.field != b.*r.field)
            return r.name;
    // The count of writes is compared as well, so writing the same text into a box again shows up
    // as a difference.
    for (const TextRow& r : textBoxes) {
        const TextBox& x = a.*r.field;
        const TextBox& y = b.*r.field;
        if (x.text != y.text || x.writes != y.writes)
            return r.name;
    }
    for (const TimerRow& r : timers)
        if (!sameTimer(a.*r.field, b.*r.field))
            return r.name;
    // This comes last because it can tell that the screens differ but not where. Placed first, it
    // would hide the names the tables give.
    if (!(a == b))
        return "a field the list does not name";
    return {};
}

// Holds only right after a tick of Timer1. Between ticks the labels may lag behind the record and
// hp may stand above maxhp, for example after a herb.
void checkStatusTick(const Snapshot& b, const Game& g) {
    const Player& p = g.player;
    const Player& was = b.player;
    const Screen& s = g.screen;
    const GameVars& v = g.vars;
    check(p.hp <= p.maxhp, "after a status tick hp is at most maxhp");
    check(s.Label5 == dec(p.hp) && s.Label6 == dec(p.mp) && s.Label8 == dec(p.maxhp) &&
              s.Label9 == dec(p.maxmp) && s.Label13 == dec(p.lvl) && s.Label11 == p.name &&
              s.Label15 == dec(p.gold) && s.Label17 == dec(p.exp),
          "after a status tick the status labels show the values");
    // Any walkframe but 1 shows the second picture, so 0, 2 and 7 all give hero2.
    check(s.Picture1.picture.tail == std::string(v.walkframe == 1 ? pics::hero1 : pics::hero2),
          "the status tick shows the walking picture of walkframe");
    // The sum is made in long long and then saturated, so from 32767 the limit stays 32767 instead
    // of wrapping.
    check(p.lvl <= sat16(was.lvl + 1LL), "one status tick raises at most one level");
    // Looks at hp as the tick found it, not as the tick left it.
    if (was.hp <= 0)
        check(!s.Frame4 && v.turn == 1, "a status tick with hp at 0 or below ends the battle");
}

void checkItemCounts(const Game& g) {
    bool shown = true;
    // A row without a label counts as shown, since its count has no place on the screen to
    // compare.
    for (const ItemRow& r : itemRows)
        shown = shown && (!r.label || g.screen.*r.label == dec(g.items.*r.count));
    check(shown, "Timer5 shows the item counts");
}

// Gives the name of the first difference, or an empty string when there is none. A difference in
// the screen is narrowed down to its control by screenDiff, since "screen" alone would help
// little.
std::string gameDiff(const GameData& a, const GameData& b) {
    std::string first = firstDifference(a, b);
    if (first == "screen")
        return screenDiff(a.screen, b.screen);
    if (first == "loads")
        return "the number of loads";
    return first;
}

// Pass false for recordsToo after a load, which may replace the hero and the items. The monster,
// the game variables and the screen must stay as they were in either case.
void checkUnchanged(const Snapshot& b, const Game& g, bool recordsToo) {
    if (recordsToo) {
        check(g.player == b.player, "the hero record is unchanged");
        check(g.items == b.items, "the items are unchanged");
    }
    check(g.monster == b.monster, "the monster is unchanged");
    if (const std::string v = firstDifference(g.vars, b.vars); !v.empty())
        fail("the game variables are unchanged, but " + v + " changed");
    const std::string diff = screenDiff(g.screen, b.screen);
    if (!diff.empty())
        fail("the screen is unchanged, but " + diff + " changed");
}

// Compares the sprite's place with the one before the event. The range of the result is not tested
// here: always runs checkGame first, which refuses any place off the grid.
void Checks::sprite(const Snapshot& b, const Game& g, Ev e) {
    const Sprite& now = g.screen.Picture1;
    const Sprite& was = b.screen.Picture1;
    const int top = now.top;
    const int left = now.left;
    const bool topStart = onTopStart(top);
    const bool topEntry = onTopEntry(top);
    // The flag is set before the rule below is tested and is not cleared afterwards. Steps of 420
    // keep Top on its grid, and both vertical entries, 210 and 2730, lie on the entry grid, so the
    // sprite cannot get back to the starting rows.
    if (topEntry)
        topOnEntrySet_ = true;
    check(!topStart || !topOnEntrySet_,
          "once on the places of a north or south entry, Top stays on them");

    switch (e) {
    case Ev::North:
        // From 630 a press leads to 210. From 315 the step would give -105, which is below 210, so
        // the sprite enters at 2730.
        check(left == was.left && (top == was.top - 420 || (was.top - 420 < 210 && top == 2730)),
              "a press north moves the sprite one step up or onto the bottom entry");
        break;
    case Ev::South:
        // From 2310 the step to 2730 is still allowed. From 2415 it would give 2835, which is
        // above 2800, so the sprite enters at 210.
        check(left == was.left && (top == was.top + 420 || (was.top + 420 > 2800 && top == 210)),
              "a press south moves the sprite one step down or onto the top entry");
        break;
    case Ev::West:
        // From 630 the step gives 210 and stands. From 315 it would give -105, so the sprite
        // enters at 4095.
        check(top == was.top && (left == was.left - 420 || (was.left - 420 < 210 && left == 4095)),
              "a press west moves the sprite one step left or onto the east entry");
        break;
    case Ev::East:
        // The limit itself is a legal place: 3675 leads to 4095, while 3990 would give 4410 and so
        // leads to 210.
        check(top == was.top && (left == was.left + 420 || (was.left + 420 > 4095 && left == 210)),
              "a press east moves the sprite one step right or onto the west entry");
        break;
    default:
        // This covers a new game and a load too: both leave the sprite where it stood.
        check(left == was.left && top == was.top, "only the direction pad moves the sprite");
    }
}

// Record fields that only grow must never wrap at the end of the 16-bit
// range; counts only fall by one use at a time, from above zero.
void Checks::records(const Snapshot& b, const Game& g, Ev e) {
    const Player& p = g.player;
    const Player& was = b.player;
    // Both events replace the record as a whole, so a lower value after them is no sign of a wrap.
    if (e == Ev::NewGame || e == Ev::Load)
        return;
    // A 16-bit value that wraps goes from 32767 to -32768, so a plain comparison with the value
    // before catches it.
    check(p.lvl >= was.lvl, "the level never falls (or wraps)");
    check(p.attack >= was.attack, "attack never falls (or wraps)");
    check(p.aim >= was.aim, "aim never falls (or wraps)");
    check(p.gold >= was.gold, "gold never falls (or wraps)");
    // A value below zero may only go further down, and one at or above zero only up. So -5 to -8
    // passes, while a jump from 32767 to -32768 fails, as does one from -32768 to 32767.
    auto growsAway = [](i16 now, i16 before) {
        return before >= 0 ? now >= before : now <= before;
    };
    check(growsAway(p.maxhp, was.maxhp), "maxhp only grows away from zero (never wraps)");
    check(growsAway(p.maxmp, was.maxmp), "maxmp only grows away from zero (never wraps)");
    check(p.spare == was.spare && p.nextexp == was.nextexp && p.sparetext == was.sparetext &&
              p.name == was.name,
          "spare, nextexp, sparetext and name change only with a new game or a load");
    // A level-up spends experience, so a fall is allowed only when leveled says one may have run.
    if (!leveled(b, g))
        check(p.exp >= was.exp, "without a level-up, experience only grows");

    // Counts how many kinds of item changed. One event may spend one of one kind, and only if it
    // is an item use: 5 to 4 passes, 0 to -1 does not.
    int used = 0;
    for (const ItemRow& r : itemRows) {
        const i16 now = g.items.*r.count;
        const i16 before = b.items.*r.count;
        check(now == before || (before > 0 && now == before - 1),
              "an item count falls by one use at a time, and only from above zero");
        used += now != before;
    }
    check(used == 0 || (isItemUse(e) && used == 1), "only the use of an item spends one");
}

void Checks::messages(Ev e, const std::vector<std::string>& shown) {
    auto isEdge = [](const std::string& m) {
        return m == "You can go no further north!" || m == "You can go no further south!" ||
               m == "You can go no further east!" || m == "You can go no further west!";
    };
    // Stays 0 for events outside the switch. Silence then passes both tests, while any message
    // fails at once because ok is never set for it.
    std::size_t allowed = 0;
    for (const std::string& m : shown) {
        bool ok = false;
        switch (e) {
        case Ev::North:
        case Ev::South:
        case Ev::West:
        case Ev::East:
            ok = isEdge(m) || m == attacked;
            // One press can bring two messages: the refusal at the edge and then the attack, since
            // the encounter roll is made on a refused step as well.
            allowed = 2;
            break;
        case Ev::FightNow:
            ok = m == attacked;
            allowed = 1;
            break;
        case Ev::Run:
            ok = m == "You cant run";
            allowed = 1;
            break;
        case Ev::Herb:
            ok = m == "You dont need any." || m == notEnough;
            allowed = 1;
            break;
        case Ev::Antidote:
            ok = m == notEnough || m == "You are not poisoned";
            // Without antidotes both messages come, the shortage first and then that the hero is
            // not poisoned.
            allowed = 2;
            break;
        case Ev::Elixer:
        case Ev::Either:
        case Ev::Tent:
            ok = m == notEnough;
            allowed = 1;
            break;
        case Ev::Save:
            // Only the beginnings are compared here, as the rest varies. The save check looks at
            // the ending and at the length of the name quoted.
            ok = m.starts_with(saveRefused) || m.starts_with("The saved game keeps the name as ");
            allowed = 1;
            break;
        case Ev::Load:
            ok = m == noSave || m.starts_with(loadFailed);
            allowed = 1;
            break;
        default:
            break;
        }
        // The quoted message is cut at 200 bytes, so a very long one does not swamp the report.
        if (!ok)
            fail("an event shows only its own messages; \"" + m.substr(0, 200) + "\" is not one");
    }
    check(shown.size() <= allowed, "an event shows no more messages than its rules have");
}

// Needs no snapshot, so it can judge a state by itself, without knowing which event led to it.
void checkGame(const Game& g) {
    const GameVars& v = g.vars;
    const Screen& s = g.screen;

    check(v.mapy.num() >= 1 && v.mapy.num() <= 8 && v.mapx.num() >= 1 && v.mapx.num() <= 8,
          "mapy and mapx are in 1..8");
    const int top = s.Picture1.top;
    const int left = s.Picture1.left;
    check(onTopStart(top) || onTopEntry(top), "the sprite's Top is one of its reachable places");
    // Two grids of ten places each, 105 apart. An entry from the west side lands on 210, the start
    // of the first grid, and one from the east side on 4095, the end of the second, so both stay
    // in use.
    const bool leftEast = left >= 210 && left <= 3990 && (left - 210) % 420 == 0;
    const bool leftWest = left >= 315 && left <= 4095 && (left - 315) % 420 == 0;
    check(leftEast || leftWest, "the sprite's Left is one of its reachable places");

    check(!s.Frame4 || v.inbattle == 1, "the battle panel is shown only while inbattle is 1");
    check(s.Frame4 == s.Timer2.running && s.Frame4 == s.Timer3.running,
          "Timer2 and Timer3 run exactly while the battle panel is shown");
    // This rule and the next go one way only: the timer must run while its panel shows, but it may
    // also run while the panel is hidden. Timer2 and Timer3 above are held to both directions.
    check(!s.Frame4 || s.Timer4.running, "Timer4 runs while the battle panel is shown");
    check(!s.Frame5 || s.Timer5.running, "Timer5 runs while the items panel is shown");
    check(s.Timer1.running, "the status tick never stops");
    check(s.Timer1.interval == 2 && s.Timer2.interval == 10 && s.Timer3.interval == 5 &&
              s.Timer4.interval == 1 && s.Timer5.interval == 5 && s.Timer6.interval == 9000,
          "the timers keep their intervals");

    // An empty variable passes, as it has not been set yet. Its number is not read in that case.
    auto oneOf = [](const Var& x, std::initializer_list<long long> values) {
        if (x.empty())
            return true;
        for (long long y : values)
            if (x.num() == y)
                return true;
        return false;
    };
    check(oneOf(v.inbattle, {1, 2}), "inbattle is empty, 1 or 2");
    check(oneOf(v.turn, {1, 2}), "turn is empty, 1 or 2");
    check(!v.walkframe.empty() && v.walkframe.num() >= 0 && v.walkframe.num() <= 7,
          "walkframe is 0..7");
    check(v.poison.empty(), "no rule poisons the hero");
    check(v.encroll.empty() || (v.encroll.num() >= 1 && v.encroll.num() <= 25),
          "the encounter roll is 1..25");
    check(v.firstroll.empty() || v.firstroll == 1 || v.firstroll == 2,
          "the first-strike roll is 1..2");
    check(v.montype.empty() || (v.montype.num() >= 1 && v.montype.num() <= 3),
          "the monster roll is 1..3");
}

// Run this before event: event relies on the messages having been checked already and on poison
// being empty. The order inside matters little for the result, but decides which broken rule is
// reported first.
void Checks::always(const Snapshot& b, const Game& g, Ev e, const Seen& seen) {
    const std::vector<std::string>& shown = seen.messages;
    const GameVars& v = g.vars;
    const Screen& s = g.screen;

    checkGame(g);
    sprite(b, g, e);

    // The flag is raised in the same call that first sees Timer6 stopped. The rule below can
    // therefore fail only in a later call, when the timer runs again.
    if (!s.Timer6.running)
        timer6Stopped_ = true;
    check(!(timer6Stopped_ && s.Timer6.running), "nothing starts the poison tick again");

    if (!isPad(e) && e != Ev::NewGame)
        check(v.mapy == b.vars.mapy && v.mapx == b.vars.mapx,
              "only the pad and a new game change the position");

    // The attack message is the sign that a monster was filled in. Without it the monster must be
    // the old one in everything but its hit points.
    const bool newMonster = std::find(shown.begin(), shown.end(), attacked) != shown.end();
    if (!newMonster) {
        // The copy takes over the old monhp, so one comparison covers every other field, including
        // any added to Monster later.
        Monster m = g.monster;
        m.monhp = b.monster.monhp;
        check(m == b.monster, "the monster changes only when a battle starts, but for monhp");
    }
    records(b, g, e);
    messages(e, shown);
}

// A battle has just been set up by `battle`.
void Checks::battleStart(const Snapshot& b, const Game& g) {
    const Screen& s = g.screen;
    const GameVars& v = g.vars;
    const Monster& m = g.monster;
    check(v.inbattle == 1, "a battle sets inbattle to 1");
    // samePicture includes the load number, so showing the same file from a fresh load would not
    // pass.
    check(samePicture(s.Picture7, s.picture2), "the backdrop is the world screen itself");
    const MonsterKind& k = monsterKind(v.montype.num());
    check(m.monname == k.name && m.monmaxhp == k.hp && m.mondmg == k.dmg && m.monaim == k.aim &&
              m.monexp == k.exp && m.mongold == k.gold && m.monspare == k.spare,
          "the monster is filled from its row of the table");
    check(!m.monpic.empty() && m.monpic.find_first_not_of("0123456789") == std::string::npos,
          "monpic is the decimal load number of the monster's picture");
    // A firstroll of 1 gives the hero the first strike. Any other value means the monster has
    // already struck within this same event, so hp is judged further down.
    check(s.Command7 == (v.firstroll == 1), "Atack is enabled exactly when the hero strikes first");
    if (v.firstroll == 1) {
        check(m.monhp == m.monmaxhp && s.Frame4 && v.turn == 1,
              "when the hero strikes first the panel waits for the hero");
        note("battles");
        return;
    }
    check(v.hitrange == m.monaim && v.damage == m.mondmg,
          "when the monster strikes first it attacks inside the encounter");
    // A roll above 2 hits; 1 and 2 miss. The hero's own attack is judged by the same limit.
    const bool hit = v.hitroll.num() > 2;
    // The fall is not stopped at zero: 10 hit points less a blow of 15 leave -5. Only the 16-bit
    // range bounds it.
    check(g.player.hp ==
              (hit ? sat16(b.player.hp - static_cast<long long>(m.mondmg)) : b.player.hp),
          "the monster's first blow takes exactly mondmg, saturated, or misses");
    note("battles");
    // With the hero felled, turn stays at 2 for now. The next status tick finds hp at 0 or below
    // and must put turn back to 1.
    if (g.player.hp > 0)
        check(s.Frame4 && v.turn == 1, "after the first blow the turn is the hero's");
    else
        check(!s.Frame4 && v.turn == 2,
              "a first blow that fells the hero closes the battle with turn left at 2");
}

// Judges what is special to one kind of event. Saves and loads have checks of their own and fall
// through to the default.
void Checks::event(const Snapshot& b, const Game& g, Ev e, const Seen& seen) {
    const std::vector<std::string>& shown = seen.messages;
    const Player& p = g.player;
    const Player& was = b.player;
    const Screen& s = g.screen;
    const GameVars& v = g.vars;
    const Monster& m = g.monster;
    const Items& it = g.items;
    const Items& had = b.items;
    // True when exactly one message came and it is this one, so silence and a second message both
    // fail.
    auto only = [&](std::string_view msg) { return shown.size() == 1 && shown[0] == msg; };

    switch (e) {
    case Ev::Timer1:
        checkStatusTick(b, g);
        if (p.lvl == 32767)
            note("status ticks at the top level");
        if (p.maxhp == 32767)
            note("status ticks with maxhp at the top");
        break;
    case Ev::Timer2:
        check(s.Label21 == dec(m.monhp) && s.Label22 == dec(m.monmaxhp) && s.Label18 == m.monname,
              "Timer2 shows the monster's name and hit points");
        break;
    case Ev::Timer3:
        if (p.hp <= 0) {
            check(!s.Frame4 && v.turn == 1, "a monster tick that fells the hero ends the battle");
            note("defeats");
        }
        // Asks for the change of turn only when it was the monster's turn and both sides are still
        // alive. A tick on the hero's turn is not judged here.
        if (b.vars.turn == 2 && p.hp > 0 && m.monhp > 0)
            check(v.turn == 1, "the monster's turn passes back to the hero");
        break;
    case Ev::Timer4:
        check(s.Command7 == (v.turn == 1), "Timer4 enables Atack exactly on the hero's turn");
        check(samePicture(s.Picture5, s.Picture1.picture),
              "the hero's battle picture is the sprite's very picture");
        // An empty result means the name has no picture listed, and then nothing is asked of
        // Picture6.
        if (!monsterPicture(m.monname).empty())
            check(s.Picture6.tail == std::string(monsterPicture(m.monname)),
                  "Timer4 shows the monster's picture");
        break;
    case Ev::Timer5:
        checkItemCounts(g);
        break;
    case Ev::Timer6:
        // checkGame demands that poison be empty, so once it has passed, the branch that takes 2
        // points is not reached and hp must simply stay.
        check(p.hp == (v.poison == 1 ? sat16(was.hp - 2LL) : was.hp),
              "the poison tick takes 2 hit points only from a poisoned hero");
        break;
    case Ev::North:
    case Ev::South:
    case Ev::West:
    case Ev::East: {
        // Only 1 leads to 2. Every other value leads to 1, so a walkframe of 7 also becomes 1.
        check(v.walkframe == (b.vars.walkframe == 1 ? 2 : 1), "each press flips walkframe");
        // The write counts show that each box was written exactly once, even when the position,
        // and so the text, stayed the same.
        check(s.Text1.text == dec(v.mapy.num()) && s.Text2.text == dec(v.mapx.num()) &&
                  s.Text1.writes == b.screen.Text1.writes + 1 &&
                  s.Text2.writes == b.screen.Text2.writes + 1,
              "each press writes the position into Text1 and Text2 once");
        const bool vertical = e == Ev::North || e == Ev::South;
        const Var& moved = vertical ? v.mapy : v.mapx;
        const Var& still = vertical ? v.mapx : v.mapy;
        const Var& movedWas = vertical ? b.vars.mapy : b.vars.mapx;
        const Var& stillWas = vertical ? b.vars.mapx : b.vars.mapy;
        // North and east count up, south and west count down. North and south move mapy, the other
        // two mapx.
        const long long by = (e == Ev::North || e == Ev::East) ? 1 : -1;
        check(still == stillWas && (moved == movedWas || moved == movedWas.num() + by),
              "a press moves the position by at most one screen along its axis");
        // Looking at the first message is enough, since messages has let through only edge
        // refusals and the attack, and a refusal comes before the attack.
        const bool edge = !shown.empty() && shown[0] != attacked;
        if (edge)
            note("steps refused at the edge");
        else if (moved != movedWas)
            note("screen changes");
        // By the signs above, north and east are refused at 8, south and west at 1.
        if (edge)
            check(moved == movedWas && (movedWas == (by > 0 ? 8 : 1)),
                  "an edge message comes only at the edge of the world, which keeps the hero");
        const bool fight = std::find(shown.begin(), shown.end(), attacked) != shown.end();
        check(fight == (v.encroll == 22), "a press starts a battle exactly on a roll of 22");
        if (fight)
            battleStart(b, g);
        break;
    }
    case Ev::FightNow:
        check(only(attacked), "fight now announces the attack once");
        battleStart(b, g);
        break;
    case Ev::Atack:
        check(v.hitrange == was.aim, "the hero's hit range is aim");
        // An attack of 10 must deal 10 to 19. With attack at zero or below that range would be
        // empty or reversed, so it is not tested.
        if (was.attack > 0)
            check(v.damage.num() >= was.attack && v.damage.num() <= 2LL * was.attack - 1,
                  "the hero deals attack to 2 x attack - 1");
        // The damage may exceed what is left: 12 hit points less 15 give -3, which the next test
        // counts as a victory.
        check(m.monhp ==
                  (v.hitroll.num() > 2 ? sat16(b.monster.monhp - v.damage.num()) : b.monster.monhp),
              "a hit takes the damage from monhp, saturated; a miss takes nothing");
        if (m.monhp <= 0) {
            check(v.inbattle == 2 && v.turn == 1 && !s.Frame4 && !s.Timer4.running,
                  "a victory closes the battle with fightover");
            check(p.gold == sat16(was.gold + static_cast<long long>(m.mongold)),
                  "a victory adds mongold, saturated");
            note("victories");
            if (was.gold + static_cast<long long>(m.mongold) > 32767)
                note("victories with gold at the top");
            // A level-up spends part of the experience just won, so the exact sum can be asked for
            // only without one.
            if (!leveled(b, g))
                check(p.exp == sat16(was.exp + static_cast<long long>(m.monexp)),
                      "a victory adds monexp, saturated");
        } else {
            check(v.turn == 2, "an attack that leaves the monster alive passes the turn");
            check(p.gold == was.gold, "no gold without a victory");
        }
        break;
    case Ev::Run:
        // The flight depends on walkframe, not on a roll of its own. A press on the pad leaves it
        // at 1 or 2, where fleeing fails; it has to stand at 3 or more.
        if (v.walkframe.num() > 2) {
            check(shown.empty() && v.inbattle == 2 && v.turn == 1 && !s.Frame4 &&
                      !s.Timer4.running && p == was,
                  "a successful flight closes the battle with no reward");
            note("flights");
        } else {
            check(only("You cant run") && v.turn == b.vars.turn && s.Frame4 && p == was,
                  "a failed flight says so and changes nothing else");
        }
        break;
    case Ev::BattleItems:
    case Ev::Items:
        // The comparison is negated rather than turned into a test for 2, because inbattle may
        // still be empty, and the Tent is then enabled.
        check(s.Frame5 && s.Timer5.running && s.Command12 == !(v.inbattle == 1),
              "opening the items panel withholds the Tent exactly while inbattle is 1");
        break;
    case Ev::Herb:
        // The test is strictly above: at 30 of 30 a herb is still spent and gives 50, and the next
        // status tick must bring hp back to maxhp. Being above maxhp is tested before the
        // shortage, so it decides the message when both hold.
        if (was.hp > was.maxhp)
            check(only("You dont need any.") && p == was, "no herb above maxhp");
        else if (had.herb <= 0)
            check(only(notEnough) && p == was, "no herb without herbs");
        else
            check(shown.empty() && p.hp == sat16(was.hp + 20LL) && it.herb == had.herb - 1,
                  "a herb gives 20 hit points, saturated");
        break;
    case Ev::Antidote:
        // Nothing poisons the hero, so the antidote is never used.
        check(it == had && p == was, "the antidote changes nothing on a healthy hero");
        check(shown.size() == (had.antidote <= 0 ? 2u : 1u) &&
                  shown.back() == "You are not poisoned",
              "the antidote tells a healthy hero so");
        break;
    case Ev::Elixer:
        // No limit by maxmp applies here, so mp may end above it.
        if (had.elixer > 0)
            check(shown.empty() && p.mp == sat16(was.mp + 20LL) && it.elixer == had.elixer - 1,
                  "an elixer gives 20 magic points, saturated");
        else
            check(only(notEnough) && p == was, "no elixer without elixers");
        break;
    case Ev::Either:
        // mp is set to maxmp, not raised to it, so a value that an elixer had pushed above maxmp
        // comes down.
        if (had.either > 0)
            check(shown.empty() && p.mp == was.maxmp && it.either == had.either - 1,
                  "an either fills the magic points");
        else
            check(only(notEnough) && p == was, "no either without eithers");
        break;
    case Ev::Tent:
        if (had.tent > 0)
            check(shown.empty() && p.hp == was.maxhp && it.tent == had.tent - 1,
                  "a tent fills the hit points");
        else
            check(only(notEnough) && p == was, "no tent without tents");
        break;
    case Ev::Back:
        check(!s.Frame5 && !s.Timer5.running, "Back closes the items panel and its timer");
        break;
    case Ev::ExpUp: {
        // The old record with one field changed is compared as a whole, so a change to any other
        // field fails too. Near the top the sum saturates: 32760 plus 49 gives 32767.
        Player expect = was;
        expect.exp = sat16(was.exp + 49LL);
        check(p == expect, "exp ++ adds 49 experience, saturated, and nothing else");
        break;
    }
    case Ev::HpUp: {
        Player expect = was;
        expect.hp = sat16(was.hp + 20LL);
        check(p == expect, "Hp ++ adds 20 hit points, saturated, and nothing else");
        break;
    }
    case Ev::Command18:
    case Ev::Exit:
    case Ev::Quit:
        checkUnchanged(b, g, true);
        check(seen.closes == (e == Ev::Command18 ? 0 : 1), "Exit and Quit close the window once");
        break;
    case Ev::NewGame: {
        check(seen.prompts.size() == 1 && seen.prompts.back() == namePrompt,
              "a new game asks for the name once");
        // Must come before typed is read below, as an empty optional has no value to take.
        check(seen.typed.has_value(), "the prompt was answered");
        // Every field but the two texts is set anew; sparetext stays.
        Player expect = test::newGamePlayer();
        expect.sparetext = was.sparetext;
        expect.name = *seen.typed;
        check(p == expect, "a new game restores the defaults and takes the name as typed");
        check(it == test::newGameItems(), "a new game restores the item counts");
        check(v.mapy == 1 && v.mapx == 1 && s.picture2.tail == "\\bmp\\n.bmp",
              "a new game returns to the first screen");
        // The position is the one thing a new game may reset here, so the copy gets the old
        // position back before everything else is compared.
        GameVars rest = v;
        rest.mapy = b.vars.mapy;
        rest.mapx = b.vars.mapx;
        check(identical(rest, b.vars), "a new game resets no other game variable");
        check(s.Frame4 == b.screen.Frame4 && s.Frame5 == b.screen.Frame5 &&
                  sameTimer(s.Timer2, b.screen.Timer2) && sameTimer(s.Timer4, b.screen.Timer4),
              "a new game touches no panel and no timer");
        break;
    }
    default:
        break;
    }
}

// Takes the files' bytes before (pb, ib) and after (pa, ia) the save, where an empty optional is a
// missing file. Returns true when a later load should give back exactly this hero and these items:
// the save was made, the name was not cut, and the caller says the texts can be held.
bool Checks::save(const Snapshot& b, const Game& g, const Seen& seen,
                  const std::optional<Bytes>& pb, const std::optional<Bytes>& ib,
                  const std::optional<Bytes>& pa, const std::optional<Bytes>& ia, bool holdable,
                  bool& nameTold, const std::optional<std::pair<Bytes, Bytes>>& texts) {
    const std::vector<std::string>& shown = seen.messages;
    always(b, g, Ev::Save, seen);
    checkUnchanged(b, g, true);

    const Player& p = g.player;
    // The name and sparetext share four letters. With one letter in sparetext there is room for
    // three, so "Hero" would be kept as "Her".
    const int room = 4 - letters(p.sparetext);
    const bool cut = letters(p.name) > room;
    // A name too long for the record is saved cut short, and the first
    // save after it was entered says so; a letter outside the code page is
    // saved as "?".
    const std::string toldStart = "The saved game keeps the name as \"",
                      toldEnd = "\": a saved name holds at most " + dec(room) + " letters.";
    // Both ends of the message must fit, and the ending repeats the number of letters, so a
    // message with a wrong limit is not taken for this one.
    const bool told =
        shown.size() == 1 && shown[0].starts_with(toldStart) && shown[0].ends_with(toldEnd);
    // Any message that is not the one about the name has to be a refusal. It returns before
    // nameTold is touched, so after a refused save the next good one still has to tell about the
    // name.
    if (!shown.empty() && !told) {
        check(shown.size() == 1 && shown[0].starts_with(saveRefused),
              "a save that cannot be made says why once");
        check(pa == pb && ia == ib, "a refused save leaves both files as they were");
        note("saves refused");
        return false;
    }
    // nameTold lives with the caller and is only set here. The caller has to clear it when a new
    // name comes in, or the message would be missed.
    if (cut && !nameTold) {
        check(told, "the first save of a name too long says how it keeps it");
        if (told)
            check(letters(shown[0].substr(toldStart.size(), shown[0].size() - toldStart.size() -
                                                                toldEnd.size())) == room,
                  "the name is kept as its first letters");
        nameTold = true;
    } else {
        check(shown.empty(), "a save says nothing, once it has told how it keeps the name");
    }
    note("saves");
    check(pa && ia && pa->size() >= 30 && ia->size() >= 12, "a save writes both whole records");
    // The record takes the first 30 bytes. A file of 40 bytes stays at 40 with its last 10
    // untouched; a shorter or missing one ends at exactly 30.
    check(pb && pb->size() > 30 ? pa->size() == pb->size() && pa->substr(30) == pb->substr(30)
                                : pa->size() == 30,
          "a save keeps the later bytes of player.dat and never grows it");
    // The same rule with a record of 12 bytes.
    check(ib && ib->size() > 12 ? ia->size() == ib->size() && ia->substr(12) == ib->substr(12)
                                : ia->size() == 12,
          "a save keeps the later bytes of items.dat and never grows it");
    // Reads the written bytes back with the same judge that load uses, so the files are tested on
    // their own, without the game's loader.
    const Expected e = judge(pa, ia);
    check(e.kind == Expected::fine && sameNumbers(e.player, p) && e.items == g.items,
          "the saved records hold the hero's numbers and the counts");
    // These are the raw bytes as read from a file, so this comparison also covers letters outside
    // plain ASCII, which the tests of the name below leave out.
    if (texts)
        check(e.name == texts->first && e.sparetext == texts->second,
              "texts read from a file are written back byte for byte");
    if (ascii(p.name) && !cut)
        check(e.name == p.name, "a plain name is saved as it is");
    if (ascii(p.name) && cut)
        check(e.name == p.name.substr(0, static_cast<std::size_t>(room)),
              "a plain name too long is saved as its first letters");
    if (cut)
        note("saves of a name cut short");
    return !cut && holdable;
}

Expected Checks::load(const Snapshot& b, const Game& g, const Seen& seen,
                      const std::optional<Bytes>& pb, const std::optional<Bytes>& ib,
                      const std::optional<Bytes>& pa, const std::optional<Bytes>& ia,
                      const std::optional<std::pair<Player, Items>>& saved) {
    const std::vector<std::string>& shown = seen.messages;
    // Judged from the bytes before the load, since the load may create a missing file and so
    // change what the folder holds.
    Expected e = judge(pb, ib); // handed back at the end
    always(b, g, Ev::Load, seen);
    checkUnchanged(b, g, false);
    // A missing file may stay missing or appear with no bytes. Anything written into it, or any
    // change to a file that was there, fails.
    check((pa == pb || (!pb && pa == Bytes())) && (ia == ib || (!ib && ia == Bytes())),
          "a load leaves the files as they were, creating a missing one empty");

    switch (e.kind) {
    case Expected::none:
        check(shown.size() == 1 && shown[0] == noSave && g.player == b.player && g.items == b.items,
              "with no saved game the load says so and changes nothing");
        note("loads with no saved game");
        break;
    case Expected::damaged:
        // One file missing or empty and the other there: that one is named.
        check(shown.size() == 1 && shown[0].starts_with(loadFailed) &&
                  shown[0].ends_with(!pb || pb->empty()   ? "player.dat is missing."
                                     : !ib || ib->empty() ? "items.dat is missing."
                                                          : " is damaged.") &&
                  g.player == b.player && g.items == b.items,
              "a damaged save is reported and changes nothing");
        note("loads of damaged files");
        break;
    case Expected::fine:
        check(shown.empty(), "a sound save loads without a message");
        check(sameNumbers(g.player, e.player) && g.items == e.items,
              "a load takes the numbers as they stand in the files");
        // Compares letters in the game with bytes in the file, because a byte above 127 may take
        // more than one byte once it is held in memory.
        check(letters(g.player.name) == static_cast<int>(e.name.size()) &&
                  letters(g.player.sparetext) == static_cast<int>(e.sparetext.size()),
              "each byte of a saved text is one letter");
        if (ascii(e.name))
            check(g.player.name == e.name, "a plain saved name loads as it is");
        note("loads");
        if (saved) {
            // Whole records are compared here, texts included. That is stricter than sameNumbers,
            // and a save that cut the name could not pass it.
            check(g.player == saved->first && g.items == saved->second,
                  "a save that succeeded followed by a load changes nothing");
            note("loads of the last save");
        }
        break;
    }
    return e;
}

} // namespace tarvokia::storm
