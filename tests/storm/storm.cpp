/*
 * Drives the game through a long seeded stream of window events and checks its rules after each
 * one. The free function run builds a Storm, which draws an event by weight among those the screen
 * allows, copies the state, sends the event and compares the new state, the messages and the files
 * with what the rules demand. A broken rule is thrown as a Failure, even from inside an open
 * message box, and ends the storm with a report that names the seed and the event count to repeat
 * it. Facts that outlast one event, such as the last good save, must be dropped by whatever event
 * makes them stale.
 */
#include "storm/storm.h"

#include "battle/combat.h"
#include "battle/encounters.h"
#include "battle/monsters.h"
#include "core/devcontrols.h"
#include "core/newgame.h"
#include "core/pictures.h"
#include "core/startup.h"
#include "core/statustick.h"
#include "items/items.h"
#include "persist/saveload.h"
#include "support/new_game_values.h"
#include "support/scripted_host.h"
#include "world/walking.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string_view>
#include <vector>

namespace tarvokia::storm {

namespace fs = std::filesystem;

namespace {

// These texts are compared with what the game shows, so they must match it to the letter, down to
// the double space. saveRefused and loadFailed are only the beginnings of messages, and the reason
// follows them.
constexpr std::string_view attacked = "You are  being atacked!";
constexpr std::string_view notEnough = "You do not have enough!";
constexpr std::string_view saveRefused = "The game could not be saved: ";
constexpr std::string_view loadFailed = "The saved game could not be loaded: ";
constexpr std::string_view noSave = "There is no saved game to load.";
constexpr std::string_view namePrompt = "Enter your players name now.";

// Every event the window can send, and the hand-damaging of the save files
// between events.
enum class Ev {
    // The order must be that of the `events` table, since the value of an event is its index
    // there. `count` stays last because it gives the table and the sums in pick their size.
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

// The name is also the key under which Result::counts adds up the event, so two events sharing a
// name would be counted together. That is why the two item buttons are spelled differently.
struct EvInfo {
    const char* name;
    int weight; // -1: the file weight of the options
};

// Weights roughly follow how often the window sends each event: the fast
// timers most, the menu least.
constexpr std::array<EvInfo, static_cast<std::size_t>(Ev::count)> events = {{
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

// Plain indexing without a range check: Ev::count is not an event and must not be passed.
const EvInfo& info(Ev e) {
    return events[static_cast<std::size_t>(e)];
}

bool isPad(Ev e) {
    return e == Ev::North || e == Ev::South || e == Ev::West || e == Ev::East;
}

// Thrown by Storm::fail and caught only in Storm::run. It is not derived from std::exception, so a
// handler for that type would not stop it on its way through the game's code.
struct Failure {
    std::string what;
};

using Bytes = std::string;

// Keeps a missing file (nullopt) apart from an empty one. Storm::load needs the difference,
// because a load may create a missing file empty but must not change one that exists.
std::optional<Bytes> readBytes(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Truncates first, so a shorter record leaves no tail of the former file behind. Binary mode on
// both sides keeps line-end bytes as they are, which the byte-for-byte comparisons rely on.
void writeBytes(const fs::path& p, const Bytes& b) {
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
}

// Masking works for negative numbers too: -1 is stored as ff ff, and a length of 0xffff gives the
// same two bytes. get16 reads either as -1.
void put16(Bytes& b, long long v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Puts the two bytes together as an unsigned number and only then turns it into a signed one, so
// 00 80 gives -32768. There is no bounds check; judge compares sizes and lengths before each read.
i16 get16(const Bytes& b, std::size_t at) {
    const auto lo = static_cast<unsigned char>(b[at]);
    const auto hi = static_cast<unsigned char>(b[at + 1]);
    return static_cast<i16>(static_cast<std::uint16_t>(lo | (hi << 8)));
}

// Letters of a UTF-8 text: one per code point.
int letters(const std::string& s) {
    int n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// A text of bytes below 0x80 is the same in UTF-8 and in the save file, so only for such names can
// save and load compare the raw bytes with the record directly.
bool ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// What a load of the two files must do, judged from their bytes.
struct Expected {
    // `none` is the default, so judge can return at once when there is nothing to load. The other
    // fields have meaning only when kind is `fine`.
    enum Kind { none, damaged, fine } kind = none;
    Player player; // the numbers only, for `fine`
    Items items;
    Bytes name, sparetext; // raw bytes, for `fine`
};

// Works out from the bytes alone what a load must do, as a second opinion on the game's loader. It
// is used both to foresee a load and to read back what a save has just written.
Expected judge(const std::optional<Bytes>& pf, const std::optional<Bytes>& itf) {
    Expected e;
    const bool pEmpty = !pf || pf->empty();
    const bool iEmpty = !itf || itf->empty();
    if (pEmpty && iEmpty)
        return e;
    e.kind = Expected::damaged;
    // Bytes beyond 30 and 12 are allowed and ignored, since more records may follow the first.
    // With these sizes known, the reads at fixed places below stay in range.
    if (pEmpty || iEmpty || pf->size() < 30 || itf->size() < 12)
        return e;
    const Bytes& b = *pf;
    // A length is a signed 16-bit number, so bytes such as ff ff give -1 and are refused by the
    // sign test and not by the size test.
    const long long n = get16(b, 18);
    if (n < 0 || 20 + n + 4 > 30)
        return e;
    const long long m = get16(b, static_cast<std::size_t>(22 + n));
    // The whole record takes 26 bytes besides its two texts, which leaves four for both together:
    // n = 3 with m = 1 gives exactly 30, while m = 2 gives 31 and is damaged.
    if (m < 0 || 26 + n + m > 30)
        return e;
    e.kind = Expected::fine;
    Player& p = e.player;
    p.hp = get16(b, 0);
    p.attack = get16(b, 2);
    p.mp = get16(b, 4);
    p.exp = get16(b, 6);
    p.gold = get16(b, 8);
    p.maxhp = get16(b, 10);
    p.lvl = get16(b, 12);
    p.maxmp = get16(b, 14);
    p.spare = get16(b, 16);
    e.name = b.substr(20, static_cast<std::size_t>(n));
    // From here on each place depends on the texts before it. With n = 2 and m = 1, nextexp is at
    // 22, the second length at 24, its text at 26 and aim at 27.
    p.nextexp = get16(b, static_cast<std::size_t>(20 + n));
    e.sparetext = b.substr(static_cast<std::size_t>(24 + n), static_cast<std::size_t>(m));
    p.aim = get16(b, static_cast<std::size_t>(24 + n + m));
    const Bytes& ib = *itf;
    e.items = {get16(ib, 0), get16(ib, 2), get16(ib, 4), get16(ib, 6), get16(ib, 8), get16(ib, 10)};
    return e;
}

// Leaves out name and sparetext on purpose: a file holds them as one byte per letter and the game
// holds them as UTF-8, so save and load compare the texts by other means.
bool sameNumbers(const Player& a, const Player& b) {
    return a.hp == b.hp && a.attack == b.attack && a.mp == b.mp && a.exp == b.exp &&
           a.gold == b.gold && a.maxhp == b.maxhp && a.lvl == b.lvl && a.maxmp == b.maxmp &&
           a.spare == b.spare && a.nextexp == b.nextexp && a.aim == b.aim;
}

// Compares field by field, so a variable added to GameVars goes unnoticed by the unchanged checks
// until it is added here as well.
bool sameVars(const GameVars& a, const GameVars& b) {
    return a.mapy == b.mapy && a.mapx == b.mapx && a.walkframe == b.walkframe &&
           a.inbattle == b.inbattle && a.encroll == b.encroll && a.hitrange == b.hitrange &&
           a.damage == b.damage && a.montype == b.montype && a.firstroll == b.firstroll &&
           a.carryexp == b.carryexp && a.turn == b.turn && a.hitroll == b.hitroll &&
           a.poison == b.poison;
}

bool samePicture(const Picture& a, const Picture& b) {
    return a.tail == b.tail && a.load == b.load && a.bitmap == b.bitmap;
}

bool sameTimer(const TimerState& a, const TimerState& b) {
    return a.interval == b.interval && a.running == b.running;
}

// The first control whose state differs, or empty.
std::string screenDiff(const Screen& a, const Screen& b) {
    if (!samePicture(a.picture2, b.picture2))
        return "picture2";
    // The sprite's picture and its place are told apart, so a failure says whether the hero was
    // redrawn or moved.
    if (!samePicture(a.Picture1.picture, b.Picture1.picture))
        return "Picture1";
    if (a.Picture1.left != b.Picture1.left || a.Picture1.top != b.Picture1.top)
        return "Picture1 place";
    if (a.Frame4 != b.Frame4)
        return "Frame4";
    if (!samePicture(a.Picture7, b.Picture7))
        return "Picture7";
    if (!samePicture(a.Picture5, b.Picture5))
        return "Picture5";
    if (!samePicture(a.Picture6, b.Picture6))
        return "Picture6";
    if (a.Command7 != b.Command7)
        return "Command7";
    if (a.Frame5 != b.Frame5)
        return "Frame5";
    if (a.Command12 != b.Command12)
        return "Command12";
    // Holds pointers to the labels, so no text is copied for a comparison that runs after many
    // events. The name stands beside each pair so that the report can say which label changed.
    const std::array<std::pair<const char*, std::pair<const std::string*, const std::string*>>, 16>
        labels = {{
            {"Label18", {&a.Label18, &b.Label18}},
            {"Label21", {&a.Label21, &b.Label21}},
            {"Label22", {&a.Label22, &b.Label22}},
            {"Label26", {&a.Label26, &b.Label26}},
            {"Label27", {&a.Label27, &b.Label27}},
            {"Label28", {&a.Label28, &b.Label28}},
            {"Label32", {&a.Label32, &b.Label32}},
            {"Label33", {&a.Label33, &b.Label33}},
            {"Label5", {&a.Label5, &b.Label5}},
            {"Label6", {&a.Label6, &b.Label6}},
            {"Label8", {&a.Label8, &b.Label8}},
            {"Label9", {&a.Label9, &b.Label9}},
            {"Label13", {&a.Label13, &b.Label13}},
            {"Label11", {&a.Label11, &b.Label11}},
            {"Label15", {&a.Label15, &b.Label15}},
            {"Label17", {&a.Label17, &b.Label17}},
        }};
    for (const auto& [name, pair] : labels)
        if (*pair.first != *pair.second)
            return name;
    // The count of writes is compared along with the text, which also catches a box that was
    // written again with the same words.
    if (a.Text1.text != b.Text1.text || a.Text1.writes != b.Text1.writes)
        return "Text1";
    if (a.Text2.text != b.Text2.text || a.Text2.writes != b.Text2.writes)
        return "Text2";
    const std::array<std::pair<const TimerState*, const TimerState*>, 6> timers = {{
        {&a.Timer1, &b.Timer1},
        {&a.Timer2, &b.Timer2},
        {&a.Timer3, &b.Timer3},
        {&a.Timer4, &b.Timer4},
        {&a.Timer5, &b.Timer5},
        {&a.Timer6, &b.Timer6},
    }};
    for (std::size_t i = 0; i < timers.size(); ++i)
        if (!sameTimer(*timers[i].first, *timers[i].second))
            return "Timer" + std::to_string(i + 1);
    return {};
}

// An empty variable is shown as a word, so that a report does not mix it up with one that holds 0.
std::string show(const Var& v) {
    return v.empty() ? std::string("empty") : dec(v.num());
}

// A name for the prompt, and what a save must make of it.
struct Name {
    std::string text;
    // Starts as true and is cleared once a foreign letter is drawn. An empty name from a cancelled
    // prompt therefore counts as one that a save can hold.
    bool holdable = true; // every letter is in the save file's code page
};

class Storm;

// The scripted host, answering the name prompt at random and looking at the
// game while each message box is open.
class StormHost : public test::ScriptedHost {
  public:
    // Only the reference is kept. It is bound while the Storm is still being built, so nothing may
    // be called through it here.
    explicit StormHost(Storm& s) : storm_(s) {}
    void message(const std::string& text) override;
    std::string input(const std::string& prompt) override;

  private:
    Storm& storm_;
};

class Storm {
  public:
    // The dice get a seed worked out from the same option, so one seed fixes both the stream of
    // events and the rolls inside the game.
    explicit Storm(const Options& o) : opt_(o), rng_(o.seed), host_(*this), g_(host_) {
        host_.dice = Dice(o.seed * 0x9e3779b97f4a7c15ULL + 1);
    }

    Result run();
    void inMessage(const std::string& text);
    std::string answerPrompt(const std::string& prompt);

  private:
    // A full copy of the game taken before an event. The checks compare whole records with it, so
    // a change to a field that the event has no business with is found too.
    struct State {
        Player player;
        Items items;
        Monster monster;
        GameVars vars;
        Screen screen;
        // For the host's logs their lengths are enough, because entries are only added while an
        // event runs. What lies past the old length belongs to the event.
        std::size_t messages;
        std::size_t prompts;
        int closes;
    };

    State capture() const {
        return {g_.player,
                g_.items,
                g_.monster,
                g_.vars,
                g_.screen,
                host_.messages.size(),
                host_.prompts.size(),
                host_.closes};
    }

    // Throws instead of returning, so a check can stop in the middle of a click handler that is
    // waiting for its message box. Failures whose text is put together at run time call this
    // directly.
    [[noreturn]] void fail(const std::string& what) const { throw Failure{what}; }
    // Takes a plain C string so that the great many checks that hold build no std::string.
    void check(bool ok, const char* what) const {
        if (!ok)
            fail(what);
    }

    // Every random choice of the storm draws from this one generator, so one more or one fewer
    // draw shifts all the later events of a seed. The standard fixes the numbers of mt19937_64 but
    // not those of the distribution, so a seed may play out differently with another standard
    // library.
    long long uniform(long long lo, long long hi) {
        return std::uniform_int_distribution<long long>(lo, hi)(rng_);
    }
    // True once in `in` times on average: chance(3) holds for one draw out of three. `in` must be
    // at least 1.
    bool chance(int in) { return uniform(1, in) == 1; }
    template <class C> const typename C::value_type& any(const C& c) {
        // The container must not be empty, or the upper bound would be -1 and lie below the lower
        // one.
        return c[static_cast<std::size_t>(uniform(0, static_cast<long long>(c.size()) - 1))];
    }

    bool available(Ev e) const;
    Ev pick();
    void send(Ev e);
    // Valid only as long as the log has not been cleared or cut since b was taken, which is why
    // run clears it before the capture and not after it.
    std::vector<std::string> shownSince(const State& b) const {
        return {host_.messages.begin() + static_cast<std::ptrdiff_t>(b.messages),
                host_.messages.end()};
    }

    // Whether a level-up may have run during the event. At the top level a
    // level-up leaves lvl as it is but still spends experience.
    bool leveled(const State& b) const {
        // At level 32767 the level cannot show that a level-up happened, so each event there
        // counts as a possible one. The exact checks on experience are skipped in that case.
        return g_.player.lvl != b.player.lvl || b.player.lvl == 32767;
    }
    // Counts how often a notable state was met. The totals go into the result and show whether a
    // run that passed got to the rare cases at all.
    void note(const char* what) { ++reached_[what]; }

    void checkAlways(const State& b, Ev e, const std::vector<std::string>& shown);
    void checkSprite(const State& b, Ev e);
    void checkRecords(const State& b, Ev e);
    void checkMessages(Ev e, const std::vector<std::string>& shown);
    void checkEvent(const State& b, Ev e, const std::vector<std::string>& shown);
    void checkBattleStart(const State& b);
    void checkUnchanged(const State& b, bool recordsToo);

    void save();
    void load();
    void damageFiles();
    Bytes craftedPlayer();
    Bytes craftedItems();
    i16 anyNumber();
    std::string dump() const;

    Options opt_;
    std::mt19937_64 rng_;
    // Must be declared before g_, which is built from it, since members are built in the order of
    // their declaration. The host points back to this Storm, so a copied or moved Storm would have
    // a host that reports to the old one.
    StormHost host_;
    Game g_;

    // The position, the event and the recent names are members and not locals of the loop, so the
    // handler in run can still report them after a failure.
    long long index_ = 0;
    Ev current_ = Ev::Timer1;
    std::deque<std::string> recent_;
    std::map<std::string, long long> reached_;

    // The sprite's Top has reached the seven places of a screen entered
    // from north or south; it never leaves them again.
    bool topOnEntrySet_ = false;
    // Remembers for the rest of the storm that Timer6 was once seen stopped. No event clears it,
    // not even a new game.
    bool timer6Stopped_ = false;

    // What the name prompt answered last.
    std::optional<Name> answer_;
    // Whether the name now in the record fits the save file's code page.
    bool nameHoldable_ = true;

    // The records as last saved, while the files still hold that save.
    std::optional<std::pair<Player, Items>> saved_;
    // Raw bytes of the texts of the last load, while the record keeps them.
    std::optional<std::pair<Bytes, Bytes>> loadedTexts_;
};

// Logs the message first and then looks at the game, so the text is already in the log if the look
// throws.
void StormHost::message(const std::string& text) {
    ScriptedHost::message(text);
    storm_.inMessage(text);
}

// Does not pass the prompt on to ScriptedHost, so it has to log it here itself; the check of a new
// game counts these entries.
std::string StormHost::input(const std::string& prompt) {
    prompts.push_back(prompt);
    return storm_.answerPrompt(prompt);
}

void Storm::inMessage(const std::string&) {
    // No message box ever opens with the hero off the world.
    const GameVars& v = g_.vars;
    // Runs in the middle of a handler, before it has finished. This catches a position that leaves
    // 1..8 for a moment and is put right before the event ends, which checkAlways could not see.
    check(v.mapy.num() >= 1 && v.mapy.num() <= 8 && v.mapx.num() >= 1 && v.mapx.num() <= 8,
          "the position is inside the world while a message box is open");
}

std::string Storm::answerPrompt(const std::string&) {
    static const std::vector<std::string> plain = {
        "a", "b", "k", "z", "A", "Q", "0", "7", " ", "-", "'", "x", "R", "e",
    };
    static const std::vector<std::string> latin = {
        "\u00e9", "\u00fc", "\u00df", "\u00f1", "\u00c6", "\u00ff", "\u20ac",
        "\u201e", "\u2030", "\u0178", "\u0153", "\u2122", "\u00a0", "\u0081",
    };
    static const std::vector<std::string> foreign = {
        "\u0416", "\u03a9", "\u0142", "\u52c7", "\u8005", "\U0001F409", "\u0e01", "\u05d0",
    };
    Name n;
    switch (uniform(0, 9)) {
    case 0: // Cancel
        break;
    case 1:
    case 2:
    case 3: // a short plain name that a save can hold
        // At most four letters, the most that the two texts of a record can share. It can still be
        // too long when sparetext takes up some of that room, and save allows for this.
        for (long long i = uniform(1, 4); i > 0; --i)
            n.text += any(plain);
        break;
    case 4: // letters of the code page beyond plain ones
        // The pool is drawn anew for each letter, so most of these names mix one-byte and longer
        // UTF-8 letters. That tells counting letters from counting bytes.
        for (long long i = uniform(1, 5); i > 0; --i)
            n.text += any(chance(2) ? latin : plain);
        break;
    case 5: // long
        for (long long i = uniform(5, 80); i > 0; --i)
            n.text += any(plain);
        break;
    case 6: // very long
        // Thousands of the same letter test the length rule alone, as each of them could be saved.
        n.text.assign(static_cast<std::size_t>(uniform(1000, 5000)), 'w');
        break;
    case 7:
    case 8: // letters that no saved game can hold
        for (long long i = uniform(1, 6); i > 0; --i)
            n.text += any(foreign);
        n.holdable = false;
        break;
    default: // a mixture
        for (long long i = uniform(1, 4); i > 0; --i) {
            const long long pool = uniform(0, 2);
            // One foreign letter is enough to make the whole name unfit for a save, wherever it
            // stands, so the flag is cleared and never set again within the loop.
            const auto& from = pool == 0 ? plain : pool == 1 ? latin : foreign;
            n.text += any(from);
            if (pool == 2)
                n.holdable = false;
        }
        break;
    }
    // Kept before returning, because the game may already use the text when the checks need to
    // know what was typed. A cancelled prompt is kept as well, as an empty text.
    answer_ = n;
    return n.text;
}

// Tells whether a player could cause the event now, judging from the screen alone. Sending a click
// on a hidden button would break rules that the game need not keep.
bool Storm::available(Ev e) const {
    const Screen& s = g_.screen;
    // The items panel lies over the battle panel, so the battle buttons are
    // covered while it is shown.
    const bool battlePanel = s.Frame4 && !s.Frame5;
    // A running timer with an interval of 0 does not tick, so both parts are needed.
    auto ticks = [](const TimerState& t) { return t.running && t.interval > 0; };
    switch (e) {
    case Ev::Timer1:
        return ticks(s.Timer1);
    case Ev::Timer2:
        return ticks(s.Timer2);
    case Ev::Timer3:
        return ticks(s.Timer3);
    case Ev::Timer4:
        return ticks(s.Timer4);
    case Ev::Timer5:
        return ticks(s.Timer5);
    case Ev::Timer6:
        return ticks(s.Timer6);
    case Ev::Atack:
        return battlePanel && s.Command7;
    case Ev::BattleItems:
    case Ev::Run:
        return battlePanel;
    case Ev::Herb:
    case Ev::Antidote:
    case Ev::Elixer:
    case Ev::Either:
    case Ev::Back:
        return s.Frame5;
    // The Tent needs its own button enabled besides the open panel, as it is withheld during a
    // battle.
    case Ev::Tent:
        return s.Frame5 && s.Command12;
    default:
        // The pad, the menu and the remaining buttons are always within reach, also during a
        // battle. They keep the total in pick above zero whatever the timers and panels do.
        return true;
    }
}

// Draws an event with a chance in proportion to its weight. upTo holds running sums, and the first
// sum above the drawn number wins.
Ev Storm::pick() {
    std::array<long long, static_cast<std::size_t>(Ev::count)> upTo{};
    long long total = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        const Ev e = static_cast<Ev>(i);
        const int w = events[i].weight < 0 ? opt_.fileWeight : events[i].weight;
        if (available(e))
            total += w;
        // An event that is not available repeats the sum before it and so can never be the first
        // above r. If Timer1 ends at 2000 and Timer2 is stopped, both hold 2000; a draw of 2000
        // passes both and falls to the next event that is available.
        upTo[i] = total;
    }
    const long long r = uniform(0, total - 1);
    for (std::size_t i = 0; i < events.size(); ++i)
        if (r < upTo[i])
            return static_cast<Ev>(i);
    // Not reached in practice, since r is below the total and the last sum is the total.
    return Ev::Timer1;
}

void Storm::send(Ev e) {
    Game& g = g_;
    switch (e) {
    case Ev::Timer1:
        Timer1_Timer(g);
        break;
    case Ev::Timer2:
        Timer2_Timer(g);
        break;
    case Ev::Timer3:
        Timer3_Timer(g);
        break;
    case Ev::Timer4:
        Timer4_Timer(g);
        break;
    case Ev::Timer5:
        Timer5_Timer(g);
        break;
    case Ev::Timer6:
        Timer6_Timer(g);
        break;
    case Ev::North:
        Command1_Click(g);
        break;
    case Ev::South:
        Command2_Click(g);
        break;
    case Ev::West:
        Command3_Click(g);
        break;
    case Ev::East:
        Command4_Click(g);
        break;
    case Ev::FightNow:
        Command6_Click(g);
        break;
    case Ev::Atack:
        Command7_Click(g);
        break;
    case Ev::BattleItems:
        // The same handler serves both item buttons; the index tells the one on the battle panel
        // (0) from the other (1).
        Command8_Click(g, 0);
        break;
    case Ev::Run:
        Command9_Click(g);
        break;
    case Ev::Items:
        Command8_Click(g, 1);
        break;
    case Ev::Herb:
        Command11_Click(g);
        break;
    case Ev::Antidote:
        Command13_Click(g);
        break;
    case Ev::Elixer:
        Command14_Click(g);
        break;
    case Ev::Either:
        Command15_Click(g);
        break;
    case Ev::Tent:
        Command12_Click(g);
        break;
    case Ev::Back:
        Command16_Click(g);
        break;
    case Ev::ExpUp:
        Command10_Click(g);
        break;
    case Ev::HpUp:
        Command17_Click(g);
        break;
    case Ev::Command18: // opens the save-slot dialog, which belongs to the window alone
        break;
    case Ev::Exit:
        Command5_Click(g);
        break;
    case Ev::NewGame:
        // Forgets the former answer first, so checkEvent can tell that this new game really asked
        // and did not find an old name.
        answer_.reset();
        newgame_Click(g);
        break;
    case Ev::Save:
        // The file events take their own copy of the state and do their own checks, since they
        // must also read the files before and after. run therefore sends them without the usual
        // checks around them.
        save();
        return;
    case Ev::Load:
        load();
        return;
    case Ev::Quit:
        Quit_Click(g);
        break;
    case Ev::DamageFiles:
        damageFiles();
        return;
    case Ev::count:
        break;
    }
}

// Checks the place of the sprite and how it got there. Steps are 420 wide, and a step over the
// border puts the sprite at the far side instead.
void Storm::checkSprite(const State& b, Ev e) {
    const Sprite& now = g_.screen.Picture1;
    const Sprite& was = b.screen.Picture1;
    const int top = now.top;
    const int left = now.left;
    // The two sets are 105 apart and share no value: 315, 735 up to 2415 for the start, and 210,
    // 630 up to 2730 after an entry from north or south.
    const bool topStart = top >= 315 && top <= 2415 && (top - 315) % 420 == 0;
    const bool topEntry = top >= 210 && top <= 2730 && (top - 210) % 420 == 0;
    check(topStart || topEntry, "the sprite's Top is one of its reachable places");
    if (topEntry)
        topOnEntrySet_ = true;
    // A step of 420 never leads from one set to the other; only crossing the upper or lower border
    // does, and it always lands on 210 or 2730. So the change happens once and in one direction.
    check(!topStart || !topOnEntrySet_,
          "once on the places of a north or south entry, Top stays on them");
    const bool leftEast = left >= 210 && left <= 3990 && (left - 210) % 420 == 0;
    const bool leftWest = left >= 315 && left <= 4095 && (left - 315) % 420 == 0;
    check(leftEast || leftWest, "the sprite's Left is one of its reachable places");

    switch (e) {
    case Ev::North:
        // From 630 a step gives 210, which is still inside. From 210 or 315 it would fall below
        // 210, so the sprite must land on 2730. A plain step off the screen does not slip through,
        // as its place was already refused above.
        check(left == was.left && (top == was.top - 420 || (was.top - 420 < 210 && top == 2730)),
              "a press north moves the sprite one step up or onto the bottom entry");
        break;
    case Ev::South:
        // From 2310 the step to 2730 is allowed, while 2415 would give 2835 and 2730 would give
        // 3150, both beyond 2800, so the sprite comes in again at 210.
        check(left == was.left && (top == was.top + 420 || (was.top + 420 > 2800 && top == 210)),
              "a press south moves the sprite one step down or onto the top entry");
        break;
    case Ev::West:
        // The sprite comes in from the east at 4095 and from the west at 210, which belong to
        // different sets of Left. Unlike Top, Left can therefore change between its sets again and
        // again.
        check(top == was.top && (left == was.left - 420 || (was.left - 420 < 210 && left == 4095)),
              "a press west moves the sprite one step left or onto the east entry");
        break;
    case Ev::East:
        check(top == was.top && (left == was.left + 420 || (was.left + 420 > 4095 && left == 210)),
              "a press east moves the sprite one step right or onto the west entry");
        break;
    default:
        check(left == was.left && top == was.top, "only the direction pad moves the sprite");
    }
}

// Record fields that only grow must never wrap at the end of the 16-bit
// range; counts only fall by one use at a time, from above zero.
void Storm::checkRecords(const State& b, Ev e) {
    const Player& p = g_.player;
    const Player& was = b.player;
    // These two events replace the records as a whole, so no comparison with the old values holds.
    // checkEvent and load check them in their own way.
    if (e == Ev::NewGame || e == Ev::Load)
        return;
    check(p.lvl >= was.lvl, "the level never falls (or wraps)");
    check(p.attack >= was.attack, "attack never falls (or wraps)");
    check(p.aim >= was.aim, "aim never falls (or wraps)");
    check(p.gold >= was.gold, "gold never falls (or wraps)");
    // A loaded record may hold a negative maximum, and then growth runs downwards: 40 may become
    // 45 and -40 may become -45. A sum that wrapped round would turn up on the wrong side.
    auto growsAway = [](i16 now, i16 before) {
        return before >= 0 ? now >= before : now <= before;
    };
    check(growsAway(p.maxhp, was.maxhp), "maxhp only grows away from zero (never wraps)");
    check(growsAway(p.maxmp, was.maxmp), "maxmp only grows away from zero (never wraps)");
    check(p.spare == was.spare && p.nextexp == was.nextexp && p.sparetext == was.sparetext &&
              p.name == was.name,
          "spare, nextexp, sparetext and name change only with a new game or a load");
    // A level-up spends experience, so exp may fall then and only then.
    if (!leveled(b))
        check(p.exp >= was.exp, "without a level-up, experience only grows");

    const std::array<std::pair<i16, i16>, 6> counts = {{
        {g_.items.herb, b.items.herb},
        {g_.items.tent, b.items.tent},
        {g_.items.spareitem, b.items.spareitem},
        {g_.items.antidote, b.items.antidote},
        {g_.items.elixer, b.items.elixer},
        {g_.items.either, b.items.either},
    }};
    int used = 0;
    for (const auto& [now, before] : counts) {
        // Counts from a damaged file can be zero or negative; these must stay as they are, since
        // only a count above zero can be used up.
        check(now == before || (before > 0 && now == before - 1),
              "an item count falls by one use at a time, and only from above zero");
        used += now != before;
    }
    const bool itemEvent =
        e == Ev::Herb || e == Ev::Antidote || e == Ev::Elixer || e == Ev::Either || e == Ev::Tent;
    // An item event that is refused spends nothing, so zero is right for every event. Two counts
    // falling at once is wrong even for an item.
    check(used == 0 || (itemEvent && used == 1), "only the use of an item spends one");
}

void Storm::checkMessages(Ev e, const std::vector<std::string>& shown) {
    auto isEdge = [](const std::string& m) {
        return m == "You can go no further north!" || m == "You can go no further south!" ||
               m == "You can go no further east!" || m == "You can go no further west!";
    };
    // Stays 0 for an event that has no messages of its own. The cases set it inside the loop, so
    // it matters only once there is a message to judge.
    std::size_t allowed = 0;
    for (const std::string& m : shown) {
        bool ok = false;
        switch (e) {
        case Ev::North:
        case Ev::South:
        case Ev::West:
        case Ev::East:
            ok = isEdge(m) || m == attacked;
            // One press can be refused at the edge of the world and still run into a monster,
            // which makes two messages.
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
            // Without any antidote the game says so and then goes on to say that the hero is not
            // poisoned.
            allowed = 2;
            break;
        case Ev::Elixer:
        case Ev::Either:
        case Ev::Tent:
            ok = m == notEnough;
            allowed = 1;
            break;
        case Ev::Save:
            ok = m.starts_with(saveRefused);
            allowed = 1;
            break;
        case Ev::Load:
            ok = m == noSave || m.starts_with(loadFailed);
            allowed = 1;
            break;
        default:
            break;
        }
        if (!ok)
            fail("an event shows only its own messages; \"" + m.substr(0, 200) + "\" is not one");
    }
    check(shown.size() <= allowed, "an event shows no more messages than its rules have");
}

// recordsToo is false after a load, which may replace the hero and the items but nothing else.
void Storm::checkUnchanged(const State& b, bool recordsToo) {
    if (recordsToo) {
        check(g_.player == b.player, "the hero record is unchanged");
        check(g_.items == b.items, "the items are unchanged");
    }
    check(g_.monster == b.monster, "the monster is unchanged");
    check(sameVars(g_.vars, b.vars), "the game variables are unchanged");
    const std::string diff = screenDiff(g_.screen, b.screen);
    if (!diff.empty())
        fail("the screen is unchanged, but " + diff + " changed");
}

// Holds for every kind of event, the damaging of files included. It runs before the checks of the
// single event, which can then rely on the messages being of the allowed kinds.
void Storm::checkAlways(const State& b, Ev e, const std::vector<std::string>& shown) {
    const GameVars& v = g_.vars;
    const Screen& s = g_.screen;

    check(v.mapy.num() >= 1 && v.mapy.num() <= 8 && v.mapx.num() >= 1 && v.mapx.num() <= 8,
          "mapy and mapx are in 1..8");
    checkSprite(b, e);

    // The implication goes one way only: inbattle may be 1 with the panel hidden, as after a first
    // blow that fells the hero.
    check(!s.Frame4 || v.inbattle == 1, "the battle panel is shown only while inbattle is 1");
    check(s.Frame4 == s.Timer2.running && s.Frame4 == s.Timer3.running,
          "Timer2 and Timer3 run exactly while the battle panel is shown");
    check(!s.Frame4 || s.Timer4.running, "Timer4 runs while the battle panel is shown");
    check(!s.Frame5 || s.Timer5.running, "Timer5 runs while the items panel is shown");
    check(s.Timer1.running, "the status tick never stops");
    check(s.Timer1.interval == 2 && s.Timer2.interval == 10 && s.Timer3.interval == 5 &&
              s.Timer4.interval == 1 && s.Timer5.interval == 5 && s.Timer6.interval == 9000,
          "the timers keep their intervals");
    // The flag is set from the state now and tested against later ones, so the check can fail only
    // at an event after the one that stopped the timer.
    if (!s.Timer6.running)
        timer6Stopped_ = true;
    check(!(timer6Stopped_ && s.Timer6.running), "nothing starts the poison tick again");

    // An empty variable passes, since some of them get no value until the first battle.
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

    if (!isPad(e) && e != Ev::NewGame)
        check(v.mapy == b.vars.mapy && v.mapx == b.vars.mapx,
              "only the pad and a new game change the position");

    // The announcement is the sign that a battle was set up. Without it everything about the
    // monster but its hit points must be as before, so monhp is copied over and the records are
    // compared whole.
    const bool newMonster = std::find(shown.begin(), shown.end(), attacked) != shown.end();
    if (!newMonster) {
        Monster m = g_.monster;
        m.monhp = b.monster.monhp;
        check(m == b.monster, "the monster changes only when a battle starts, but for monhp");
    }
    checkRecords(b, e);
    checkMessages(e, shown);
}

// A battle has just been set up by `battle`.
void Storm::checkBattleStart(const State& b) {
    const Screen& s = g_.screen;
    const GameVars& v = g_.vars;
    const Monster& m = g_.monster;
    check(v.inbattle == 1, "a battle sets inbattle to 1");
    check(samePicture(s.Picture7, s.picture2), "the backdrop is the world screen itself");
    const MonsterKind& k = monsterKind(v.montype.num());
    check(m.monname == k.name && m.monmaxhp == k.hp && m.mondmg == k.dmg && m.monaim == k.aim &&
              m.monexp == k.exp && m.mongold == k.gold && m.monspare == k.spare,
          "the monster is filled from its row of the table");
    check(!m.monpic.empty() && m.monpic.find_first_not_of("0123456789") == std::string::npos,
          "monpic is the decimal load number of the monster's picture");
    check(s.Command7 == (v.firstroll == 1), "Atack is enabled exactly when the hero strikes first");
    if (v.firstroll == 1) {
        check(m.monhp == m.monmaxhp && s.Frame4 && v.turn == 1,
              "when the hero strikes first the panel waits for the hero");
        note("battles");
        return;
    }
    check(v.hitrange == m.monaim && v.damage == m.mondmg,
          "when the monster strikes first it attacks inside the encounter");
    // A roll of 3 or more hits, and 1 or 2 misses. The hero's attack is judged by the same limit.
    const bool hit = v.hitroll.num() > 2;
    check(g_.player.hp ==
              (hit ? sat16(b.player.hp - static_cast<long long>(m.mondmg)) : b.player.hp),
          "the monster's first blow takes exactly mondmg, saturated, or misses");
    note("battles");
    // With 10 hit points and a blow of 20 the hero is left at -10, so the panel must already be
    // closed. The turn stays at 2 until the next status tick, whose check expects it back at 1.
    if (g_.player.hp > 0)
        check(s.Frame4 && v.turn == 1, "after the first blow the turn is the hero's");
    else
        check(!s.Frame4 && v.turn == 2,
              "a first blow that fells the hero closes the battle with turn left at 2");
}

// Checks what this one kind of event must have done, comparing with the copy taken before it. The
// kinds that run checks elsewhere, Save, Load and DamageFiles, do not come here.
void Storm::checkEvent(const State& b, Ev e, const std::vector<std::string>& shown) {
    const Player& p = g_.player;
    const Player& was = b.player;
    const Screen& s = g_.screen;
    const GameVars& v = g_.vars;
    const Monster& m = g_.monster;
    const Items& it = g_.items;
    const Items& had = b.items;
    auto only = [&](std::string_view msg) { return shown.size() == 1 && shown[0] == msg; };

    switch (e) {
    case Ev::Timer1:
        check(p.hp <= p.maxhp, "after a status tick hp is at most maxhp");
        check(s.Label5 == dec(p.hp) && s.Label6 == dec(p.mp) && s.Label8 == dec(p.maxhp) &&
                  s.Label9 == dec(p.maxmp) && s.Label13 == dec(p.lvl) && s.Label11 == p.name &&
                  s.Label15 == dec(p.gold) && s.Label17 == dec(p.exp),
              "after a status tick the status labels show the values");
        check(s.Picture1.picture.tail == std::string(v.walkframe == 1 ? pics::hero1 : pics::hero2),
              "the status tick shows the walking picture of walkframe");
        // The sum is made in a wider type and cut back to the range, so at level 32767 the level
        // may stay but cannot rise.
        check(p.lvl <= sat16(was.lvl + 1LL), "one status tick raises at most one level");
        // Looks at the hit points from before the tick: a hero who was already down must be out of
        // the battle when it ends.
        if (was.hp <= 0)
            check(!s.Frame4 && v.turn == 1, "a status tick with hp at 0 or below ends the battle");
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
        // Asks for the turn to change only when both are still standing. A fallen hero is dealt
        // with by the check above.
        if (b.vars.turn == 2 && p.hp > 0 && m.monhp > 0)
            check(v.turn == 1, "the monster's turn passes back to the hero");
        break;
    case Ev::Timer4:
        check(s.Command7 == (v.turn == 1), "Timer4 enables Atack exactly on the hero's turn");
        check(samePicture(s.Picture5, s.Picture1.picture),
              "the hero's battle picture is the sprite's very picture");
        // No picture is expected for a name that has none, so this is skipped for such a monster.
        if (!monsterPicture(m.monname).empty())
            check(s.Picture6.tail == std::string(monsterPicture(m.monname)),
                  "Timer4 shows the monster's picture");
        break;
    case Ev::Timer5:
        check(s.Label26 == dec(it.herb) && s.Label27 == dec(it.antidote) &&
                  s.Label28 == dec(it.tent) && s.Label32 == dec(it.elixer) &&
                  s.Label33 == dec(it.either),
              "Timer5 shows the item counts");
        break;
    case Ev::Timer6:
        check(p.hp == (v.poison == 1 ? sat16(was.hp - 2LL) : was.hp),
              "the poison tick takes 2 hit points only from a poisoned hero");
        break;
    case Ev::North:
    case Ev::South:
    case Ev::West:
    case Ev::East: {
        check(v.walkframe == (b.vars.walkframe == 1 ? 2 : 1), "each press flips walkframe");
        check(s.Text1.text == dec(v.mapy.num()) && s.Text2.text == dec(v.mapx.num()) &&
                  s.Text1.writes == b.screen.Text1.writes + 1 &&
                  s.Text2.writes == b.screen.Text2.writes + 1,
              "each press writes the position into Text1 and Text2 once");
        const bool vertical = e == Ev::North || e == Ev::South;
        const Var& moved = vertical ? v.mapy : v.mapx;
        const Var& still = vertical ? v.mapx : v.mapy;
        const Var& movedWas = vertical ? b.vars.mapy : b.vars.mapx;
        const Var& stillWas = vertical ? b.vars.mapx : b.vars.mapy;
        // North and east count upwards, south and west downwards. So north of row 8 is off the
        // world, and so is south of row 1.
        const long long by = (e == Ev::North || e == Ev::East) ? 1 : -1;
        check(still == stillWas && (moved == movedWas || moved == movedWas.num() + by),
              "a press moves the position by at most one screen along its axis");
        // The edge message comes first when there are two, and checkMessages has let through only
        // edge messages and the attack, so looking at the first one is enough.
        const bool edge = !shown.empty() && shown[0] != attacked;
        if (edge)
            note("steps refused at the edge");
        else if (moved != movedWas)
            note("screen changes");
        if (edge)
            check(moved == movedWas && (movedWas == (by > 0 ? 8 : 1)),
                  "an edge message comes only at the edge of the world, which keeps the hero");
        const bool fight = std::find(shown.begin(), shown.end(), attacked) != shown.end();
        // The roll is judged on every press, also on one refused at the edge, in both directions:
        // no fight without a 22 and no 22 without a fight.
        check(fight == (v.encroll == 22), "a press starts a battle exactly on a roll of 22");
        if (fight)
            checkBattleStart(b);
        break;
    }
    case Ev::FightNow:
        check(only(attacked), "fight now announces the attack once");
        checkBattleStart(b);
        break;
    case Ev::Atack:
        check(v.hitrange == was.aim, "the hero's hit range is aim");
        // With an attack of 5 the damage lies in 5..9. For zero or a negative attack, which a file
        // can hold, the bounds make no sense and are not checked.
        if (was.attack > 0)
            check(v.damage.num() >= was.attack && v.damage.num() <= 2LL * was.attack - 1,
                  "the hero deals attack to 2 x attack - 1");
        check(m.monhp ==
                  (v.hitroll.num() > 2 ? sat16(b.monster.monhp - v.damage.num()) : b.monster.monhp),
              "a hit takes the damage from monhp, saturated; a miss takes nothing");
        // The branch follows the hit points left, not the roll, so a miss on a monster that is
        // already at 0 counts as a victory too.
        if (m.monhp <= 0) {
            check(v.inbattle == 2 && v.turn == 1 && !s.Frame4 && !s.Timer4.running,
                  "a victory closes the battle with fightover");
            check(p.gold == sat16(was.gold + static_cast<long long>(m.mongold)),
                  "a victory adds mongold, saturated");
            note("victories");
            // Looks at the sum before it is cut to the range, so this is noted only when
            // saturation really took something away.
            if (was.gold + static_cast<long long>(m.mongold) > 32767)
                note("victories with gold at the top");
            // A level-up in the same event spends some of the experience, so the exact sum can be
            // checked only without one.
            if (!leveled(b))
                check(p.exp == sat16(was.exp + static_cast<long long>(m.monexp)),
                      "a victory adds monexp, saturated");
        } else {
            check(v.turn == 2, "an attack that leaves the monster alive passes the turn");
            check(p.gold == was.gold, "no gold without a victory");
        }
        break;
    case Ev::Run:
        // The game leaves the outcome of the flight in walkframe: above 2 the hero gets away,
        // otherwise not.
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
        check(s.Frame5 && s.Timer5.running && s.Command12 == !(v.inbattle == 1),
              "opening the items panel withholds the Tent exactly while inbattle is 1");
        break;
    case Ev::Herb:
        // The test is for more than maxhp, so a hero at exactly 40 of 40 still uses a herb and has
        // 60. The next status tick brings that back to 40.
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
        // Two messages without an antidote and one with, the last being the same in both cases.
        check(shown.size() == (had.antidote <= 0 ? 2u : 1u) &&
                  shown.back() == "You are not poisoned",
              "the antidote tells a healthy hero so");
        break;
    case Ev::Elixer:
        if (had.elixer > 0)
            check(shown.empty() && p.mp == sat16(was.mp + 20LL) && it.elixer == had.elixer - 1,
                  "an elixer gives 20 magic points, saturated");
        else
            check(only(notEnough) && p == was, "no elixer without elixers");
        break;
    case Ev::Either:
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
        // Starting from a copy of the old record and changing one field makes the comparison cover
        // all the others as well.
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
        checkUnchanged(b, true);
        check(host_.closes == b.closes + (e == Ev::Command18 ? 0 : 1),
              "Exit and Quit close the window once");
        break;
    case Ev::NewGame: {
        // Exactly one prompt must have been added, so asking again after a cancel or an empty name
        // would fail here.
        check(host_.prompts.size() == b.prompts + 1 && host_.prompts.back() == namePrompt,
              "a new game asks for the name once");
        check(answer_.has_value(), "the prompt was answered");
        // Every field but the two texts is set anew; sparetext stays.
        Player expect = test::newGamePlayer();
        expect.sparetext = was.sparetext;
        // The answer is taken untouched: an empty, a very long or a foreign name is accepted here,
        // and only a save may refuse it.
        expect.name = answer_->text;
        check(p == expect, "a new game restores the defaults and takes the name as typed");
        check(it == test::newGameItems(), "a new game restores the item counts");
        check(v.mapy == 1 && v.mapx == 1 && s.picture2.tail == "\\bmp\\n.bmp",
              "a new game returns to the first screen");
        // Puts the old position into a copy, so that one comparison shows that all the other
        // variables were left alone.
        GameVars rest = v;
        rest.mapy = b.vars.mapy;
        rest.mapx = b.vars.mapx;
        check(sameVars(rest, b.vars), "a new game resets no other game variable");
        check(s.Frame4 == b.screen.Frame4 && s.Frame5 == b.screen.Frame5 &&
                  sameTimer(s.Timer2, b.screen.Timer2) && sameTimer(s.Timer4, b.screen.Timer4),
              "a new game touches no panel and no timer");
        // The name now comes from the prompt, so its fitness for a save is that of the answer, and
        // the raw bytes of an earlier load no longer describe it.
        nameHoldable_ = answer_->holdable;
        loadedTexts_.reset();
        break;
    }
    default:
        break;
    }
}

// Sends the save and judges it by the message and the bytes of both files. The bytes must be read
// before the click, or there would be nothing to compare a refused save with.
void Storm::save() {
    const State b = capture();
    const auto pb = readBytes("player.dat");
    const auto ib = readBytes("items.dat");
    SaveGame_Click(g_);
    const auto shown = shownSince(b);
    checkAlways(b, Ev::Save, shown);
    checkUnchanged(b, true);
    const auto pa = readBytes("player.dat");
    const auto ia = readBytes("items.dat");

    const Player& p = g_.player;
    // The four bytes are shared with sparetext, which the player never sees but which a load can
    // bring in. With one letter there, the name may have three.
    const int room = 4 - letters(p.sparetext);
    const bool fits = letters(p.name) <= room;
    const std::string tooLong =
        std::string(saveRefused) + "a saved name can hold at most " + dec(room) + " letters.";
    const std::string unholdable =
        std::string(saveRefused) + "the name has letters that a saved game cannot hold.";
    if (!nameHoldable_) {
        // A name can be both too long and unfit, and then either refusal will do. Which one the
        // game looks for first is not laid down here.
        check(shown.size() == 1 && (shown[0] == unholdable || (!fits && shown[0] == tooLong)),
              "a name with letters outside the code page is refused");
    } else if (!fits) {
        check(shown.size() == 1 && shown[0] == tooLong, "a name that does not fit is refused");
    } else {
        check(shown.empty(), "a name that fits is saved");
    }

    if (!shown.empty()) {
        // saved_ is left alone on this path: the files still hold the earlier save, so a later
        // load must still give it back.
        check(pa == pb && ia == ib, "a refused save leaves both files as they were");
        note("saves refused");
        return;
    }
    note("saves");
    check(pa && ia && pa->size() >= 30 && ia->size() >= 12, "a save writes both whole records");
    // Only the first 30 bytes belong to the save. A file of 75 bytes must still have 75, with the
    // last 45 untouched, while a shorter or missing one must come out at exactly 30.
    check(pb && pb->size() > 30 ? pa->size() == pb->size() && pa->substr(30) == pb->substr(30)
                                : pa->size() == 30,
          "a save keeps the later bytes of player.dat and never grows it");
    check(ib && ib->size() > 12 ? ia->size() == ib->size() && ia->substr(12) == ib->substr(12)
                                : ia->size() == 12,
          "a save keeps the later bytes of items.dat and never grows it");
    const Expected e = judge(pa, ia);
    check(e.kind == Expected::fine && sameNumbers(e.player, p) && e.items == g_.items,
          "the saved records hold the hero's numbers and the counts");
    // A load and the save after it must give the same bytes even for those that are not plain
    // letters, so turning the text into UTF-8 and back may lose nothing.
    if (loadedTexts_)
        check(e.name == loadedTexts_->first && e.sparetext == loadedTexts_->second,
              "texts read from a file are written back byte for byte");
    if (ascii(p.name))
        check(e.name == p.name, "a plain name is saved as it is");
    // Set only after all checks have passed, so it holds records that the files are known to
    // contain.
    saved_ = std::make_pair(g_.player, g_.items);
}

void Storm::load() {
    const State b = capture();
    const auto pb = readBytes("player.dat");
    const auto ib = readBytes("items.dat");
    // Judged from the bytes read before the click, since the load itself may create a missing
    // file.
    const Expected e = judge(pb, ib);
    LoadGame_Click(g_);
    const auto shown = shownSince(b);
    checkAlways(b, Ev::Load, shown);
    checkUnchanged(b, false);

    const auto pa = readBytes("player.dat");
    const auto ia = readBytes("items.dat");
    check((pa == pb || (!pb && pa == Bytes())) && (ia == ib || (!ib && ia == Bytes())),
          "a load leaves the files as they were, creating a missing one empty");

    switch (e.kind) {
    case Expected::none:
        // Here one message is expected, with nothing changed. A load that emptied the records
        // because it found empty files would be caught.
        check(shown.size() == 1 && shown[0] == noSave && g_.player == b.player &&
                  g_.items == b.items,
              "with no saved game the load says so and changes nothing");
        note("loads with no saved game");
        break;
    case Expected::damaged:
        check(shown.size() == 1 && shown[0].starts_with(loadFailed) &&
                  shown[0].ends_with(" is damaged.") && g_.player == b.player &&
                  g_.items == b.items,
              "a damaged save is reported and changes nothing");
        note("loads of damaged files");
        break;
    case Expected::fine:
        check(shown.empty(), "a sound save loads without a message");
        check(sameNumbers(g_.player, e.player) && g_.items == e.items,
              "a load takes the numbers as they stand in the files");
        // A byte from 0x80 up takes more than one byte in UTF-8 but is still one letter, so the
        // letters of the record are compared with the bytes of the file.
        check(letters(g_.player.name) == static_cast<int>(e.name.size()) &&
                  letters(g_.player.sparetext) == static_cast<int>(e.sparetext.size()),
              "each byte of a saved text is one letter");
        if (ascii(e.name))
            check(g_.player.name == e.name, "a plain saved name loads as it is");
        note("loads");
        // Holds also when other events came between the save and the load, as the loaded records
        // are compared with those kept at the save. Damage to the files drops saved_, so the test
        // is then left out.
        if (saved_) {
            check(g_.player == saved_->first && g_.items == saved_->second,
                  "a save that succeeded followed by a load changes nothing");
            note("loads of the last save");
        }
        // Whatever was loaded came from the file's own bytes, so it can be written back.
        nameHoldable_ = true;
        loadedTexts_ = std::make_pair(e.name, e.sparetext);
        break;
    }
}

// Two draws out of three take a value at or near a limit, where sums saturate and signs change; an
// even draw over the whole range would seldom hit one.
i16 Storm::anyNumber() {
    static const std::array<i16, 12> edges = {-32768, -32767, -1000, -1,    0,     1,
                                              2,      40,     100,   32000, 32766, 32767};
    if (chance(3))
        return static_cast<i16>(uniform(-32768, 32767));
    return any(edges);
}

Bytes Storm::craftedPlayer() {
    Bytes b;
    // A hero at the top of the range half the time, so the saturating sums
    // are reached often; any numbers otherwise.
    const bool top = chance(2);
    auto high = [&] { return static_cast<i16>(uniform(32700, 32767)); };
    // Even a hero at the top gets few hit points, 1 to 200, so that battles can still fell him
    // while his other numbers are near 32767.
    put16(b, top ? uniform(1, 200) : anyNumber()); // hp
    for (int i = 0; i < 8; ++i)                    // attack .. spare
        put16(b, top && i != 1 ? high() : anyNumber());
    const long long n = uniform(0, 4);
    // Drawn from what the first text leaves over, so the crafted record is always one that judge
    // accepts.
    const long long m = uniform(0, 4 - n);
    auto text = [&](long long len) {
        Bytes t;
        for (long long i = 0; i < len; ++i)
            t.push_back(static_cast<char>(chance(2) ? uniform('a', 'z') : uniform(0x20, 0xff)));
        return t;
    };
    put16(b, n);
    b += text(n);
    put16(b, chance(2) ? 100 : anyNumber());
    put16(b, m);
    b += text(m);
    put16(b, anyNumber());
    // The texts are often shorter than the room, so the rest is filled with noise: n = 2 and m = 1
    // make 29 bytes and one is added. A loader must not depend on these bytes.
    while (b.size() < 30)
        b.push_back(static_cast<char>(uniform(0, 255)));
    return b;
}

Bytes Storm::craftedItems() {
    Bytes b;
    for (int i = 0; i < 6; ++i)
        put16(b, chance(2) ? uniform(-2, 3) : anyNumber());
    return b;
}

// Leaves the files in one of several states for a later load to find. The game itself takes no
// part, so nothing in it may change.
void Storm::damageFiles() {
    const State b = capture();
    auto randomBytes = [&](std::size_t n) {
        Bytes r;
        for (std::size_t i = 0; i < n; ++i)
            r.push_back(static_cast<char>(uniform(0, 255)));
        return r;
    };
    auto later = [&](Bytes rec) {
        // Sometimes more records follow the first one.
        if (chance(3))
            rec += randomBytes(static_cast<std::size_t>(uniform(1, 70)));
        return rec;
    };
    switch (uniform(0, 8)) {
    case 0: // player.dat cut short
        writeBytes("player.dat",
                   craftedPlayer().substr(0, static_cast<std::size_t>(uniform(0, 29))));
        break;
    case 1: // items.dat cut short
        writeBytes("items.dat", craftedItems().substr(0, static_cast<std::size_t>(uniform(0, 11))));
        break;
    case 2: // noise
        writeBytes("player.dat", later(randomBytes(30)));
        writeBytes("items.dat", later(randomBytes(12)));
        break;
    case 3:
    case 4: { // text lengths that run past the record
        Bytes p = craftedPlayer();
        static const std::array<long long, 8> huge = {5,      7,      30,     1000,
                                                      0x7fff, 0x8000, 0xfffe, 0xffff};
        const long long len = any(huge);
        // Hits the first length or the second. The second lies behind the first text, at 24 when
        // that text has two letters, and the crafted length of 0 to 4 keeps this inside the
        // record.
        const std::size_t at = chance(2) ? 18 : 22 + static_cast<std::size_t>(get16(p, 18));
        p[at] = static_cast<char>(len & 0xff);
        p[at + 1] = static_cast<char>(len >> 8);
        writeBytes("player.dat", later(p));
        writeBytes("items.dat", craftedItems());
        break;
    }
    case 5: // no saved game
        fs::remove("player.dat");
        fs::remove("items.dat");
        // Half the time an empty player.dat is left in place of a missing one, and both must count
        // as no saved game.
        if (chance(2))
            writeBytes("player.dat", "");
        break;
    default: // a sound save with values at the ends of the range
        writeBytes("player.dat", later(craftedPlayer()));
        writeBytes("items.dat", later(craftedItems()));
        break;
    }
    // The files may no longer hold the last save, so a load must not be compared with it any more.
    saved_.reset();
    checkAlways(b, Ev::DamageFiles, shownSince(b));
    checkUnchanged(b, true);
}

std::string Storm::dump() const {
    const Player& p = g_.player;
    const GameVars& v = g_.vars;
    const Screen& s = g_.screen;
    std::ostringstream o;
    o << "  hero: hp " << p.hp << "/" << p.maxhp << " mp " << p.mp << "/" << p.maxmp << " lvl "
      << p.lvl << " exp " << p.exp << "/" << p.nextexp << " gold " << p.gold << " attack "
      << p.attack << " aim " << p.aim << " name of " << p.name.size() << " bytes\n"
      << "  monster: " << g_.monster.monname << " " << g_.monster.monhp << "/"
      << g_.monster.monmaxhp << "\n"
      << "  map " << show(v.mapy) << "," << show(v.mapx) << " sprite " << s.Picture1.left << ","
      << s.Picture1.top << " inbattle " << show(v.inbattle) << " turn " << show(v.turn)
      << " walkframe " << show(v.walkframe) << " Frame4 " << s.Frame4 << " Frame5 " << s.Frame5
      << " Command7 " << s.Command7 << "\n";
    return o.str();
}

// Plays the whole storm and returns a result in either case; a Failure does not leave this
// function. The working folder is changed for the whole process meanwhile, so nothing else may
// rely on it.
Result Storm::run() {
    Result r;
    const fs::path before = fs::current_path();
    fs::create_directories(opt_.folder);
    fs::current_path(opt_.folder);
    // Files left by an earlier run would make the same seed play out differently.
    fs::remove("player.dat");
    fs::remove("items.dat");
    try {
        // Must come before the first pick, which goes by the timers and panels of the screen.
        Main1_Load(g_);
        for (index_ = 0; index_ < opt_.events; ++index_) {
            // Kept in the member before the event is sent, together with its name, so a failure
            // inside the handler is reported under the right event.
            current_ = pick();
            recent_.push_back(info(current_).name);
            if (recent_.size() > 24)
                recent_.pop_front();
            ++r.counts[info(current_).name];
            // The clock moves in small random steps and sometimes not at all, so two events can
            // fall on the same reading.
            host_.clock += static_cast<std::uint64_t>(uniform(0, 3));
            // Each event is judged by what it shows itself: the host's logs
            // start afresh, so a run of millions of events keeps its size.
            host_.messages.clear();
            host_.prompts.clear();
            host_.reads.clear();

            // These three make their own copy and run checkAlways themselves, so copying here as
            // well would only cost time.
            if (current_ == Ev::Save || current_ == Ev::Load || current_ == Ev::DamageFiles) {
                send(current_);
            } else {
                const State b = capture();
                send(current_);
                const auto shown = shownSince(b);
                checkAlways(b, current_, shown);
                checkEvent(b, current_, shown);
            }
            if (opt_.progressEvery > 0 && (index_ + 1) % opt_.progressEvery == 0)
                std::cerr << "storm: " << index_ + 1 << " events, level " << g_.player.lvl
                          << ", gold " << g_.player.gold << "\n";
            if (host_.messages.size() > 4096)
                host_.messages.erase(host_.messages.begin(), host_.messages.end() - 16);
            if (host_.prompts.size() > 4096)
                host_.prompts.erase(host_.prompts.begin(), host_.prompts.end() - 16);
        }
        r.events = opt_.events;
        r.reached = reached_;
    } catch (const Failure& f) {
        r.ok = false;
        // index_ counts from zero and the failing event is included. A rerun with this count and
        // seed ends on the same event, provided the file weight is the same too, since it changes
        // what pick draws.
        r.events = index_ + 1;
        std::ostringstream o;
        o << "event " << index_ + 1 << " (" << info(current_).name << ") of the storm with seed "
          << opt_.seed << " broke: " << f.what << "\n"
          << dump() << "  the last events:";
        for (const std::string& name : recent_)
            o << " " << name << ";";
        o << "\n  rerun with STORM_SEED=" << opt_.seed << " STORM_EVENTS=" << index_ + 1 << "\n";
        r.failure = o.str();
    }
    // Reached after a Failure as well, because the handler above does not throw it on.
    fs::current_path(before);
    return r;
}

} // namespace

std::vector<std::string> eventNames() {
    std::vector<std::string> names;
    for (const EvInfo& e : events)
        names.emplace_back(e.name);
    return names;
}

Result run(const Options& options) {
    // The Storm and its host refer to each other, so it is built in place on the heap and stays
    // there until the run is over.
    auto storm = std::make_unique<Storm>(options);
    return storm->run();
}

// Takes the options by value and changes only what the environment sets. Text that is not a number
// reads as 0, which for STORM_EVENTS means a storm without any event.
Options fromEnvironment(Options o) {
    if (const char* e = std::getenv("STORM_EVENTS"))
        o.events = std::atoll(e);
    if (const char* s = std::getenv("STORM_SEED"))
        o.seed = std::strtoull(s, nullptr, 10);
    return o;
}

} // namespace tarvokia::storm
