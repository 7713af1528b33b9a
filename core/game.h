// SPDX-License-Identifier: GPL-3.0-or-later
// The whole state of one running game: the records, the game variables, the
// plain screen data the window mirrors, and the host that answers dialogs,
// rolls the dice and reads pictures.
#pragma once

#include "core/numbers.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tarvokia {

// The hero. Fields in their saved order.
struct Player {
    i16 hp = 0;
    i16 attack = 0;
    i16 mp = 0;
    i16 exp = 0;
    i16 gold = 0;
    i16 maxhp = 0;
    i16 lvl = 0;
    i16 maxmp = 0;
    i16 spare = 0;
    std::string name; // UTF-8
    i16 nextexp = 0;
    std::string sparetext; // UTF-8
    i16 aim = 0;

    friend bool operator==(const Player&, const Player&) = default;
};

// The inventory. Fields in their saved order.
struct Items {
    i16 herb = 0;
    i16 tent = 0;
    i16 spareitem = 0;
    i16 antidote = 0;
    i16 elixer = 0;
    i16 either = 0;

    friend bool operator==(const Items&, const Items&) = default;
};

// The current (or last) opponent.
struct Monster {
    std::string monname;
    i16 monhp = 0;
    i16 mondmg = 0;
    i16 mongold = 0;
    i16 monmaxhp = 0;
    i16 monspare = 0;
    i16 monexp = 0;
    std::string monpic;
    i16 monaim = 0;

    friend bool operator==(const Monster&, const Monster&) = default;
};

// The thirteen game variables shared by the rules.
struct GameVars {
    Var mapy;
    Var mapx;
    Var walkframe;
    Var inbattle;
    Var encroll;
    Var hitrange;
    Var damage;
    Var montype;
    Var firstroll;
    Var carryexp;
    Var turn;
    Var hitroll;
    Var poison;

    // As the rules compare: an empty variable equals one that holds 0.
    friend bool operator==(const GameVars&, const GameVars&) = default;
};

// Calls f(name, variable) for each of the thirteen, in their order. Every
// variable by name: one added to GameVars stops the build here until it is
// listed too.
template <class Vars, class F> constexpr void eachVar(Vars& v, F&& f) {
    auto& [mapy, mapx, walkframe, inbattle, encroll, hitrange, damage, montype, firstroll, carryexp,
           turn, hitroll, poison] = v;
    f("mapy", mapy);
    f("mapx", mapx);
    f("walkframe", walkframe);
    f("inbattle", inbattle);
    f("encroll", encroll);
    f("hitrange", hitrange);
    f("damage", damage);
    f("montype", montype);
    f("firstroll", firstroll);
    f("carryexp", carryexp);
    f("turn", turn);
    f("hitroll", hitroll);
    f("poison", poison);
}

// How many game variables there are, as eachVar lists them.
inline constexpr std::size_t varCount = [] {
    std::size_t n = 0;
    const GameVars v;
    eachVar(v, [&](const char*, const Var&) { ++n; });
    return n;
}();

// The name of the first variable that differs, empty from 0 told apart;
// empty when all thirteen are identical.
std::string firstDifference(const GameVars& a, const GameVars& b);
inline bool identical(const GameVars& a, const GameVars& b) {
    return firstDifference(a, b).empty();
}

// A decoded picture, as the host read it from its file. The window's host
// keeps the real image behind this; tests use a stand-in.
class Bitmap {
  public:
    virtual ~Bitmap() = default;
    virtual int width() const = 0;  // pixels
    virtual int height() const = 0; // pixels
};

// What a picture box shows: one load of a picture file. `load` is the load
// number (0: nothing was ever loaded); `bitmap` is empty when the file could
// not be read, and the box then shows nothing. Taking over another box's
// picture copies the whole load, so both show the very same image.
struct Picture {
    std::string tail;
    std::uint64_t load = 0;
    std::shared_ptr<const Bitmap> bitmap;

    // The same load: the same picture, the very same image.
    friend bool operator==(const Picture&, const Picture&) = default;
};

// The hero sprite: a picture box that can be moved. Left and Top are in
// twips from the top-left corner of the world view frame.
struct Sprite {
    Picture picture;
    int left = 2310;
    int top = 1155;

    friend bool operator==(const Sprite&, const Sprite&) = default;
};

struct TimerState {
    int interval = 0; // milliseconds; 0 means it does not tick
    bool running = true;

    friend bool operator==(const TimerState&, const TimerState&) = default;
};

// A one-line text box the rules write into. The player may type into it,
// so every write counts as an event: the window sets the text on each new
// write, even when the value is the same as before.
struct TextBox {
    std::string text;
    std::uint64_t writes = 0;

    void write(std::string t) {
        text = std::move(t);
        ++writes;
    }

    friend bool operator==(const TextBox&, const TextBox&) = default;
};

// Every control that a rule sets or reads, named after the control.
struct Screen {
    // World view (Frame1).
    Picture picture2;
    Sprite Picture1;

    // Battle panel (Frame4).
    bool Frame4 = false; // shown
    Picture Picture7;
    Picture Picture5;
    Picture Picture6;
    std::string Label18 = "$Monster$Name$";
    std::string Label21 = "$HP";
    std::string Label22 = "$HP";
    bool Command7 = true; // enabled

    // Items panel (Frame5).
    bool Frame5 = false;   // shown
    bool Command12 = true; // enabled
    std::string Label26 = "$amount";
    std::string Label27 = "$amount";
    std::string Label28 = "$amount";
    std::string Label32 = "$amount";
    std::string Label33 = "$amount";

    // Status panel (Frame3).
    std::string Label5 = "$HP$";
    std::string Label6 = "$MP$";
    std::string Label8 = "$HP$";
    std::string Label9 = "$MP$";
    std::string Label13 = "$L";
    std::string Label11 = "$name$";
    std::string Label15 = "$";
    std::string Label17 = "$exp";

    // Map position boxes.
    TextBox Text1;
    TextBox Text2;

    // The six timers as the window creates them: all running, four of them
    // without an interval until start-up gives them one.
    TimerState Timer1{0, true};
    TimerState Timer2{0, true};
    TimerState Timer3{0, true};
    TimerState Timer4{0, true};
    TimerState Timer5{1, true};
    TimerState Timer6{9000, true};

    // Exact: every control in the same state, each picture the same load.
    friend bool operator==(const Screen&, const Screen&) = default;
};

// The six timers' fields, Timer1 to Timer6: the order they fire in when due
// together.
inline constexpr std::array timerFields = {
    &Screen::Timer1, &Screen::Timer2, &Screen::Timer3,
    &Screen::Timer4, &Screen::Timer5, &Screen::Timer6,
};
// How many timers there are, numbered 1 to timerCount.
inline constexpr int timerCount = static_cast<int>(timerFields.size());

// Whether the timer ticks: running, with an interval.
inline bool ticking(const TimerState& t) {
    return t.running && t.interval > 0;
}

// What the rules ask of the world outside while they wait for the answer.
class Host {
  public:
    virtual ~Host() = default;

    // A modal message box captioned "Tarvokia" with one OK button.
    virtual void message(const std::string& text) = 0;
    // A modal input prompt captioned "Tarvokia": the text as typed on OK,
    // empty text on Cancel or close.
    virtual std::string input(const std::string& prompt) = 0;

    // Re-seed the random generator from the time of day.
    virtual void reseed() = 0;
    // Draw r uniformly from [0, 1).
    virtual double draw() = 0;

    // Read the picture named by a tail such as "\bmp\n.bmp" from the
    // program's folder. Empty when it cannot be read.
    virtual std::shared_ptr<const Bitmap> readPicture(const std::string& tail) = 0;

    // Close the main window.
    virtual void closeMain() = 0;

    // Does the file work of a menu command, such as writing the saved
    // game, and returns when it is done: the game waits for it as for a
    // dialog. `folder` names where it works, for the player ("" for the
    // current folder). The work may run on another thread, so it must own
    // everything it uses. False when the game ended before the work was
    // done; the command then goes no further. Here it runs at once. (Taken
    // by value: the window's host moves it onto its worker.)
    // NOLINTNEXTLINE(performance-unnecessary-value-param)
    virtual bool fileWork(const std::string& folder, std::function<void()> work) {
        (void)folder;
        work();
        return true;
    }
};

// Everything the rules change, in one value: the records, the game
// variables, the screen data, the load numbers handed out and what a save
// has told the player. A copy is
// the whole game at one moment, so telling whether a tick changed anything
// is one copy before it and one comparison after.
struct GameData {
    Player player;
    Items items;
    Monster monster;
    GameVars vars;
    Screen screen;
    std::uint64_t loads = 0; // load numbers handed out so far
    // A save has said how it keeps the name entered last, which was too
    // long for a saved game; New Game clears it with the next name.
    bool savedNameTold = false;
};

// The first part of the data that differs between a and b: "player",
// "items", "monster", the name of a game variable (empty told from 0),
// "screen", "loads" or "savedNameTold"; empty when they are identical.
std::string firstDifference(const GameData& a, const GameData& b);
inline bool identical(const GameData& a, const GameData& b) {
    return firstDifference(a, b).empty();
}

// A running game: its data and the host it asks.
struct Game : GameData {
    explicit Game(Host& h) : host(h) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    GameData& data() { return *this; }
    const GameData& data() const { return *this; }

    Host& host;
};

// Load a picture file into a picture box: a fresh load with a new number,
// unless the box already shows this file as it is now on disk (the host
// gives the same image), which is the same load. Returns the load number.
std::uint64_t loadPicture(Game& g, Picture& box, const std::string& tail);

// A roll of 1..n from one draw: floor(n * r) + 1.
long long roll(Game& g, long long n);

} // namespace tarvokia
