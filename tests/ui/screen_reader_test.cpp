// SPDX-License-Identifier: GPL-3.0-or-later
// The window as a screen reader reads it: through AT-SPI, from a reader
// of its own process (atspi_read.py), while the window goes on answering.
// On the start view, in a battle, with the items panel open and with a
// message box up, every value is read with what it is, every picture by
// what it shows, and what a panel covers is not showing.
#include "ui/fixture.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <iostream>

namespace tarvokia::test {
namespace {

// One object as the reader reads it.
struct Read {
    int depth = 0;
    std::string role;
    std::string name;
    std::string description;
    bool showing = false;
};

// Everything the reader reads of this program's windows now.
std::vector<Read> readAloud() {
    QProcess reader;
    reader.start(QStringLiteral("/usr/bin/python3"), {qEnvironmentVariable("TARVOKIA_ATSPI_READER"),
                                                      QCoreApplication::applicationName()});
    // The window answers the reader's questions meanwhile, each at once.
    QEventLoop answering;
    QObject::connect(&reader, &QProcess::finished, &answering, &QEventLoop::quit);
    QTimer::singleShot(30000, &answering, &QEventLoop::quit);
    if (reader.state() != QProcess::NotRunning)
        answering.exec();
    EXPECT_EQ(reader.state(), QProcess::NotRunning) << "the reader took more than 30 s";
    EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    std::vector<Read> all;
    for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> f = line.split('\t');
        if (f.size() != 5)
            continue;
        all.push_back({f[0].toInt(), f[1].toStdString(), f[2].toStdString(), f[3].toStdString(),
                       f[4] == "showing"});
    }
    return all;
}

// How the reader finds an object: "showing" or "hidden", or "absent".
std::string stateOf(const std::vector<Read>& all, const std::string& role,
                    const std::string& name) {
    for (const Read& r : all)
        if (r.role == role && r.name == name)
            return r.showing ? "showing" : "hidden";
    return "absent";
}

// The objects inside the first one of that role and name.
std::vector<Read> inside(const std::vector<Read>& all, const std::string& role,
                         const std::string& name) {
    for (auto r = all.begin(); r != all.end(); ++r) {
        if (r->role != role || r->name != name)
            continue;
        auto end =
            std::find_if(r + 1, all.end(), [&](const Read& o) { return o.depth <= r->depth; });
        return {r + 1, end};
    }
    return {};
}

struct Expect {
    const char* role;
    const char* name;
    const char* state;
};

void expectRead(const std::vector<Read>& all, std::initializer_list<Expect> wanted) {
    for (const Expect& e : wanted)
        EXPECT_EQ(stateOf(all, e.role, e.name), e.state) << e.role << " \"" << e.name << "\"";
}

class ScreenReader : public WindowTest {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("TARVOKIA_ATSPI_READER"))
            GTEST_SKIP() << "not on an accessibility bus (screen_reader.sh runs these)";
        WindowTest::SetUp();
        ASSERT_TRUE(show());
        w->holdClock();
        w->tick(1); // the status tick shows the hero's values
    }
};

TEST_F(ScreenReader, TheStartViewReadsEachValueWithWhatItIs) {
    const std::vector<Read> all = readAloud();
    ASSERT_FALSE(all.empty());
    expectRead(all, {
                        {"label", "Level 1", "showing"},
                        {"label", "HP 40", "showing"},
                        {"label", "most HP 40", "showing"},
                        {"label", "MP 20", "showing"},
                        {"label", "most MP 20", "showing"},
                        {"label", "Exp 0", "showing"},
                        {"label", "Gold 100", "showing"},
                        {"image", "the world, row 1, column 1", "showing"},
                        {"image", "the hero", "showing"},
                        {"text", "a", "showing"},
                        {"text", "b", "showing"},
                        {"panel", "World View", "showing"},
                        {"panel", "Battle Sequence", "hidden"},
                        {"panel", "Items", "hidden"},
                        {"push button", "Atack", "hidden"},
                    });
    EXPECT_EQ(stateOf(all, "label", "40"), "absent") << "no bare number";
    // What a value label is, it also says in words.
    for (const Read& r : all) {
        if (r.name == "HP 40") {
            EXPECT_EQ(r.description, "the hero's hit points");
        }
    }
}

TEST_F(ScreenReader, ABattleReadsTheMonsterAndHidesTheWorldUnderIt) {
    host->draws = {0.1, 0.1}; // the hero strikes first, against a Green Slime
    click("Command6");
    w->tick(2); // the monster's name and hit points
    const std::vector<Read> all = readAloud();
    expectRead(all, {
                        {"label", "Monster Green Slime", "showing"},
                        {"label", "monster's HP 22", "showing"},
                        {"label", "monster's most HP 22", "showing"},
                        {"label", "monster's MP, none", "showing"},
                        {"image", "Green Slime", "showing"},
                        {"image", "the battle's backdrop: the world, row 1, column 1", "showing"},
                        {"push button", "Atack", "showing"},
                        {"panel", "World View", "hidden"},
                        {"image", "the world, row 1, column 1", "hidden"},
                        {"label", "HP 40", "showing"},
                    });
}

TEST_F(ScreenReader, TheItemsPanelReadsEachCountWithItsItemAndCoversWhatIsUnder) {
    host->draws = {0.1, 0.1};
    click("Command6");
    click("Command8_0");
    w->tick(5); // the item counts
    const std::vector<Read> all = readAloud();
    expectRead(all, {
                        {"label", "Healing Herb 2", "showing"},
                        {"label", "Antidote 1", "showing"},
                        {"label", "Tent 1", "showing"},
                        {"label", "Elixer 1", "showing"},
                        {"label", "Either 0", "showing"},
                        {"push button", "Back", "showing"},
                        {"panel", "Items", "showing"},
                        {"panel", "Battle Sequence", "hidden"},
                        {"push button", "Atack", "hidden"},
                        {"panel", "World View", "hidden"},
                    });
}

TEST_F(ScreenReader, AMessageBoxReadsItsTextFirst) {
    host->realBoxes = true;
    std::vector<Read> box;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget(); }, 5000));
        box = inside(readAloud(), "dialog", "Tarvokia");
        if (box.empty())
            box = inside(readAloud(), "alert", "Tarvokia");
        QApplication::activeModalWidget()->close();
    });
    host->message("You are  being atacked!");
    std::vector<Read> shown;
    std::copy_if(box.begin(), box.end(), std::back_inserter(shown),
                 [](const Read& r) { return r.showing; });
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().role, "label");
    EXPECT_EQ(shown.front().name, "You are  being atacked!");
}

} // namespace
} // namespace tarvokia::test
