// SPDX-License-Identifier: GPL-3.0-or-later
// The game's data as one value: the game variables compared as the rules
// compare them and as a whole state is compared, and a change to any field
// of the data, however small, seen by the comparison that the sleeping
// clock, its look ahead and the storm's checks all go through.
#include "core/clock.h"
#include "play/controls.h"
#include "support/field_count.h"
#include "support/scripted_host.h"
#include "support/started_game.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvokia {
namespace {

using test::fieldCount;

struct FieldCase {
    std::string field; // what the case changes
    std::string part;  // the part of the data that firstDifference names
    std::function<void(GameData&)> change;
};

// One case for each field of each record, checked against the records'
// own lengths.
std::vector<FieldCase> recordCases() {
    std::vector<FieldCase> c = {
        {"player.hp", "player", [](GameData& d) { ++d.player.hp; }},
        {"player.attack", "player", [](GameData& d) { ++d.player.attack; }},
        {"player.mp", "player", [](GameData& d) { ++d.player.mp; }},
        {"player.exp", "player", [](GameData& d) { ++d.player.exp; }},
        {"player.gold", "player", [](GameData& d) { ++d.player.gold; }},
        {"player.maxhp", "player", [](GameData& d) { ++d.player.maxhp; }},
        {"player.lvl", "player", [](GameData& d) { ++d.player.lvl; }},
        {"player.maxmp", "player", [](GameData& d) { ++d.player.maxmp; }},
        {"player.spare", "player", [](GameData& d) { ++d.player.spare; }},
        {"player.name", "player", [](GameData& d) { d.player.name += 'x'; }},
        {"player.nextexp", "player", [](GameData& d) { ++d.player.nextexp; }},
        {"player.sparetext", "player", [](GameData& d) { d.player.sparetext += 'x'; }},
        {"player.aim", "player", [](GameData& d) { ++d.player.aim; }},
        {"items.herb", "items", [](GameData& d) { ++d.items.herb; }},
        {"items.tent", "items", [](GameData& d) { ++d.items.tent; }},
        {"items.spareitem", "items", [](GameData& d) { ++d.items.spareitem; }},
        {"items.antidote", "items", [](GameData& d) { ++d.items.antidote; }},
        {"items.elixer", "items", [](GameData& d) { ++d.items.elixer; }},
        {"items.either", "items", [](GameData& d) { ++d.items.either; }},
        {"monster.monname", "monster", [](GameData& d) { d.monster.monname += 'x'; }},
        {"monster.monhp", "monster", [](GameData& d) { ++d.monster.monhp; }},
        {"monster.mondmg", "monster", [](GameData& d) { ++d.monster.mondmg; }},
        {"monster.mongold", "monster", [](GameData& d) { ++d.monster.mongold; }},
        {"monster.monmaxhp", "monster", [](GameData& d) { ++d.monster.monmaxhp; }},
        {"monster.monspare", "monster", [](GameData& d) { ++d.monster.monspare; }},
        {"monster.monexp", "monster", [](GameData& d) { ++d.monster.monexp; }},
        {"monster.monpic", "monster", [](GameData& d) { d.monster.monpic += 'x'; }},
        {"monster.monaim", "monster", [](GameData& d) { ++d.monster.monaim; }},
        {"loads", "loads", [](GameData& d) { ++d.loads; }},
        {"savedNameTold", "savedNameTold", [](GameData& d) { d.savedNameTold = !d.savedNameTold; }},
    };
    return c;
}

// Every game variable set to 0 (from empty, which the rules cannot tell
// from 0) and to another number.
std::vector<FieldCase> varCases() {
    std::vector<FieldCase> c;
    GameVars names;
    eachVar(names, [&](const char* name, Var&) {
        const std::string n = name;
        auto at = [n](GameData& d) {
            Var* found = nullptr;
            eachVar(d.vars, [&](const char* m, Var& v) {
                if (n == m)
                    found = &v;
            });
            return found;
        };
        c.push_back({n + " set to 0", n, [at](GameData& d) { *at(d) = 0; }});
        c.push_back({n + " set to another number", n,
                     [at](GameData& d) { *at(d) = at(d)->num() == 5 ? 6 : 5; }});
    });
    return c;
}

// Every field of the screen, through the rows of the wiring table, which
// name them all (tests/play/controls_test.cpp holds them to that).
std::vector<FieldCase> screenCases() {
    std::vector<FieldCase> c;
    auto add = [&](std::string name, const std::function<void(Screen&)>& change) {
        c.push_back({std::move(name), "screen", [change](GameData& d) { change(d.screen); }});
    };
    for (const LabelRow& r : labels)
        add(r.name, [f = r.field](Screen& s) { (s.*f) += 'x'; });
    for (const PanelRow& r : panels)
        add(r.name, [f = r.shown](Screen& s) { s.*f = !(s.*f); });
    for (const ControlRow& r : controls)
        if (r.enabled)
            add(r.name, [f = r.enabled](Screen& s) { s.*f = !(s.*f); });
    for (const PictureRow& r : pictureBoxes) {
        add(std::string(r.name) + " load", [f = r.field](Screen& s) { ++(s.*f).load; });
        add(std::string(r.name) + " image", [f = r.field](Screen& s) {
            (s.*f).bitmap = std::make_shared<test::FakeBitmap>((s.*f).tail);
        });
    }
    for (const SpriteRow& r : sprites) {
        add(std::string(r.name) + " left", [f = r.field](Screen& s) { ++(s.*f).left; });
        add(std::string(r.name) + " top", [f = r.field](Screen& s) { ++(s.*f).top; });
        add(std::string(r.name) + " picture", [f = r.field](Screen& s) { ++(s.*f).picture.load; });
    }
    for (const TextRow& r : textBoxes)
        add(std::string(r.name) + " write", [f = r.field](Screen& s) {
            (s.*f).write((s.*f).text); // the same text, written again
        });
    for (const TimerRow& r : timers) {
        add(std::string(r.name) + " interval", [f = r.field](Screen& s) { ++(s.*f).interval; });
        add(std::string(r.name) + " running",
            [f = r.field](Screen& s) { (s.*f).running = !(s.*f).running; });
    }
    return c;
}

// The rules compare an empty variable as 0; the checks that compare a whole
// state tell the two apart.
TEST(GameVariables, EmptyEqualsZeroForTheRulesButIsNotIdentical) {
    struct Case {
        Var a, b;
        bool equal, same;
    };
    const Case cases[] = {
        {Var(), Var(), true, true},     {Var(), Var(0), true, false},
        {Var(0), Var(0), true, true},   {Var(), Var(1), false, false},
        {Var(-1), Var(), false, false}, {Var(40000), Var(40000), true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::show(c.a) + " and " + test::show(c.b));
        EXPECT_EQ(c.a == c.b, c.equal);
        EXPECT_EQ(c.b == c.a, c.equal);
        EXPECT_EQ(identical(c.a, c.b), c.same);
    }
    EXPECT_TRUE(Var() == 0);
    EXPECT_FALSE(Var() == 1);

    GameVars a, b;
    b.poison = 0;
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(identical(a, b));
    EXPECT_EQ(firstDifference(a, b), "poison");
    b.poison.clear();
    b.mapx = 0;
    b.turn = 0;
    EXPECT_EQ(firstDifference(a, b), "mapx") << "the first in their order";
    EXPECT_TRUE(identical(a, a));
}

TEST(GameData, TheCasesCoverEveryFieldOfTheRecords) {
    static_assert(fieldCount<GameData>() == 7, "a part added to the game's data needs its cases");
    std::size_t player = 0, items = 0, monster = 0;
    for (const FieldCase& c : recordCases()) {
        player += c.part == "player";
        items += c.part == "items";
        monster += c.part == "monster";
    }
    EXPECT_EQ(player, fieldCount<Player>());
    EXPECT_EQ(items, fieldCount<Items>());
    EXPECT_EQ(monster, fieldCount<Monster>());
    EXPECT_EQ(varCases().size(), 2 * fieldCount<GameVars>());
}

TEST(GameData, AChangeToAnyFieldIsSeen) {
    std::vector<FieldCase> cases = recordCases();
    for (std::vector<FieldCase> more : {varCases(), screenCases()})
        cases.insert(cases.end(), more.begin(), more.end());
    test::ScriptedHost host;
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.field);
        Game g(host);
        g.vars.mapx = 5; // one variable that holds a number, the rest empty
        const GameData before = g.data();
        const TickWitness witness(g, 0);
        c.change(g.data());
        EXPECT_TRUE(witness.changed(g, 0));
        EXPECT_EQ(firstDifference(before, g.data()), c.part);
        EXPECT_FALSE(identical(before, g.data()));

        // The look ahead's copy starts from the very same data.
        Game copy(host);
        copy.data() = g.data();
        EXPECT_TRUE(identical(copy.data(), g.data()));
        EXPECT_FALSE(TickWitness(g, 0).changed(copy, 0));
    }
}

TEST(GameData, AnythingAskedOfTheHostIsAChange) {
    test::ScriptedHost host;
    Game g(host);
    const TickWitness witness(g, 3);
    EXPECT_FALSE(witness.changed(g, 3));
    EXPECT_TRUE(witness.changed(g, 4));
}

} // namespace
} // namespace tarvokia
