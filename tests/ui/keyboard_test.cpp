// SPDX-License-Identifier: GPL-3.0-or-later
// The window played by keyboard: Space presses the control that has the
// focus, and only a control the player put the focus on. A button that the
// game disables, or a panel it hides, while it has the focus passes the
// focus to no other control, and gets it back when it comes back.
#include "fixture.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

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
    // A key as the keyboard gives it: to whatever has the focus.
    static void press(Qt::Key key) { QTest::keyClick(static_cast<QWidget*>(nullptr), key); }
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
};

// "Atack" is disabled for the monster's turn and enabled again: the focus
// waits on the window meanwhile and comes back to it, so Space alone fights
// the battle to its end, and never opens the items panel.
TEST_F(Keyboard, ABattleIsFoughtWithSpaceAlone) {
    startBattle();
    focusOn("Command7");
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

// The items panel closed by Back from the keyboard: the focus passes to no
// control under it, and opened again from the keyboard the focus stays on
// the Items button the player pressed, not on Back.
TEST_F(Keyboard, BackClosesTheItemsPanelAndNoControlBelowTakesTheFocus) {
    focusOn("Command8_1");
    press(Qt::Key_Space);
    ASSERT_FALSE(find("Frame5")->isHidden());
    focusOn("Command16");
    press(Qt::Key_Space);
    EXPECT_TRUE(find("Frame5")->isHidden());
    EXPECT_EQ(focus(), "");
    press(Qt::Key_Space);
    EXPECT_TRUE(find("Frame5")->isHidden());

    focusOn("Command8_1");
    press(Qt::Key_Space);
    EXPECT_FALSE(find("Frame5")->isHidden());
    EXPECT_EQ(focus(), "Command8_1");
}

} // namespace
} // namespace tarvokia::test
