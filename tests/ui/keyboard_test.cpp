// SPDX-License-Identifier: GPL-3.0-or-later
// The window played by keyboard, with keys given to the window as the
// keyboard gives them: Space presses the control that has the focus, and
// only a control the player put the focus on or a panel's opening gave it
// to. A button that the game disables, or a panel it hides, while it has
// the focus passes the focus to no other control, and gets it back when it
// comes back. Tab goes through the controls in the window's reading order.
#include "fixture.h"
#include "ui/readingorder.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

namespace tarvokia::test {
namespace {

class Keyboard : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The timers tick only as a test gives them, in the order a
        // fight takes: so "Atack" is seen disabled for the monster's turn.
        w->holdClock();
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    }
    // A key as the keyboard gives it: to the window that has the focus,
    // which hands it to its control that has the focus.
    static void press(Qt::Key key) {
        QWindow* to = QGuiApplication::focusWindow();
        ASSERT_NE(to, nullptr);
        QTest::keyClick(to, key);
    }
    // The control the next key goes to, by its name; "" for the window.
    std::string focus() const {
        QWidget* f = QApplication::focusWidget();
        EXPECT_NE(f, nullptr);
        return f == w.data() || !f ? std::string() : f->objectName().toStdString();
    }
    // Puts the focus on a control as Tab does.
    void focusOn(const char* control) const {
        find(control)->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(focus(), control);
    }
    // A battle against a Green Slime in which the hero strikes first and
    // every blow on either side hits, the hero's for 9: three blows win it.
    void startBattle() {
        host->draws = {0.1, 0.1};
        host->fallback = 0.99;
        click("Command6");
        ASSERT_FALSE(find("Frame4")->isHidden());
        ASSERT_TRUE(find("Command7")->isEnabled());
    }
    // The timers of a blow: the monster's hit points shown, Atack's state
    // for the turn, the monster's blow.
    void shows() { w->tick(2); }
    void turnShown() { w->tick(4); }
    void monstersTurn() { w->tick(3); }
    // The three blows of that battle by Space alone, from "Atack": the
    // focus waits on the window through the monster's turns, and the last
    // blow wins it.
    void winWithSpace() {
        for (const char* monsterHp : {"13", "4"}) {
            SCOPED_TRACE(monsterHp);
            press(Qt::Key_Space);
            shows();
            EXPECT_EQ(caption("Label21"), monsterHp);
            turnShown();
            ASSERT_FALSE(find("Command7")->isEnabled());
            EXPECT_EQ(focus(), "");
            press(Qt::Key_Space); // presses nothing while the monster's turn lasts
            EXPECT_TRUE(find("Frame5")->isHidden());
            monstersTurn();
            turnShown();
            ASSERT_TRUE(find("Command7")->isEnabled());
            EXPECT_EQ(focus(), "Command7");
        }
        press(Qt::Key_Space);
        EXPECT_TRUE(find("Frame4")->isHidden());
        w->tick(1);                         // the status tick
        EXPECT_EQ(caption("Label17"), "5"); // the slime's experience, won
    }
};

// "Atack" is disabled for the monster's turn and enabled again: the focus
// waits on the window meanwhile and comes back to it, so Space alone fights
// the battle to its end, and never opens the items panel.
TEST_F(Keyboard, ABattleIsFoughtWithSpaceAlone) {
    startBattle();
    focusOn("Command7");
    winWithSpace();
    // The battle panel has gone with the focus: no other control took it.
    EXPECT_EQ(focus(), "");
    press(Qt::Key_Space);
    EXPECT_TRUE(find("Frame5")->isHidden());
    EXPECT_TRUE(find("Frame4")->isHidden());
    // Tab goes on from the window, to a control the player then chooses.
    press(Qt::Key_Tab);
    EXPECT_NE(focus(), "");
}

// A control the player has put the focus on meanwhile keeps it: the focus
// comes back only to a window that still holds it.
TEST_F(Keyboard, TheFocusComesBackOnlyWhereThePlayerLeftItOnTheWindow) {
    startBattle();
    focusOn("Command7");
    press(Qt::Key_Space);
    turnShown();
    ASSERT_FALSE(find("Command7")->isEnabled());
    focusOn("Command9"); // Run
    monstersTurn();
    turnShown();
    ASSERT_TRUE(find("Command7")->isEnabled());
    EXPECT_EQ(focus(), "Command9");
}

// A message box that opens and closes meanwhile gives the keyboard back to
// the window's own focus, which is the window: not the first control, as a
// window whose focus had been taken from it would give it.
TEST_F(Keyboard, AMessageClosedMeanwhileLeavesTheFocusWhereItWas) {
    startBattle();
    focusOn("Command7");
    press(Qt::Key_Space);
    turnShown();
    ASSERT_FALSE(find("Command7")->isEnabled());
    {
        QMessageBox box(w);
        QTimer::singleShot(0, &box, &QMessageBox::accept);
        box.exec();
    }
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(w->focusWidget(), w.data());
    monstersTurn();
    turnShown();
    EXPECT_EQ(w->focusWidget(), find("Command7"));
}

// A panel that opens takes the keyboard to its first control that can be
// pressed, and Back gives it back to where it was; the battle panel, which
// the items panel covers, gets it back on Back when it opened meanwhile.
TEST_F(Keyboard, APanelThatOpensTakesTheKeyboardAndBackGivesItBack) {
    struct Case {
        const char* what;
        bool inBattle;
        const char* opener;  // the Items button the player presses
        bool fightMeanwhile; // "fight now" while the items panel is open
        const char* afterBack;
    };
    const Case cases[] = {
        {"on the world view", false, "Command8_1", false, "Command8_1"},
        {"in a battle", true, "Command8_0", false, "Command8_0"},
        {"a battle begun under the items panel", false, "Command8_1", true, "Command7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        if (c.inBattle) {
            startBattle();
            EXPECT_EQ(focus(), "Command7");
        }
        focusOn(c.opener);
        press(Qt::Key_Space);
        ASSERT_FALSE(find("Frame5")->isHidden());
        EXPECT_EQ(focus(), "Command11"); // Healing Herb, the first of the items
        if (c.fightMeanwhile) {
            host->draws = {0.1, 0.1};
            find<QPushButton>("Command6")->click();
            EXPECT_EQ(focus(), "Command11");
        }
        focusOn("Command16");
        press(Qt::Key_Space);
        EXPECT_TRUE(find("Frame5")->isHidden());
        EXPECT_EQ(focus(), c.afterBack);
    }
}

// Tab goes through the window's controls as they are read, from the top
// down and left to right, each panel's controls before what lies below it:
// from the battle panel's buttons to the direction pad, then the controls
// along the foot of the window.
TEST_F(Keyboard, TabFollowsTheWindowsReadingOrder) {
    const std::vector<std::string> below = {"Command1",   "Command3", "Command4",  "Command2",
                                            "Command8_1", "Command6", "Command5",  "Command18",
                                            "Text1",      "Text2",    "Command10", "Command17"};
    struct Case {
        const char* what;
        bool inBattle;
        std::vector<std::string> first;
    };
    const Case cases[] = {
        {"on the world view", false, {}},
        {"in a battle", true, {"Command7", "Command8_0", "Command9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.inBattle)
            startBattle();
        std::vector<std::string> want = c.first;
        want.insert(want.end(), below.begin(), below.end());
        focusOn(want.front().c_str());
        std::vector<std::string> seen = {focus()};
        for (std::size_t i = 0; i < want.size(); ++i) {
            press(Qt::Key_Tab);
            seen.push_back(focus());
        }
        want.push_back(want.front()); // and round again
        EXPECT_EQ(seen, want);
    }
}

// The whole way by keyboard: Space on a direction button walks until a
// monster comes, Enter closes its message, and Space alone wins the fight
// from the "Atack" the opening battle panel gave the keyboard to.
TEST_F(Keyboard, WalkUntilABattleAndWinItWithSpaceAlone) {
    host->realBoxes = true;
    // Two steps meet no monster, the third meets a Green Slime; the hero
    // strikes first and every blow hits, the hero's for 9.
    host->draws = {0.0, 0.0, 0.86, 0.1, 0.1};
    host->fallback = 0.99;
    focusOn("Command4"); // E
    QTimer answer;
    int answered = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->windowHandle() || QGuiApplication::focusWindow() != box->windowHandle())
            return;
        ++answered;
        QTest::keyClick(box->windowHandle(), Qt::Key_Return);
    });
    answer.start(10);
    for (int step = 0; step < 3; ++step)
        press(Qt::Key_Space);
    answer.stop();
    ASSERT_EQ(host->messages, std::vector<std::string>{"You are  being atacked!"});
    EXPECT_EQ(answered, 1);
    ASSERT_FALSE(find("Frame4")->isHidden());
    // The offscreen screen has no window manager to give the window back
    // its activation once the message has gone.
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    EXPECT_EQ(focus(), "Command7");
    winWithSpace();
    EXPECT_EQ(host->messages.size(), 1u) << "no second monster met meanwhile";
}

} // namespace
} // namespace tarvokia::test
