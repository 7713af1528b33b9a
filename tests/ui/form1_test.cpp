// SPDX-License-Identifier: GPL-3.0-or-later
// The save-slot dialog: its layout, at most one of it, what was typed kept
// while it is open, and the message on each change of the slot text.
#include "fixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

namespace tarvokia::test {
namespace {

using SaveSlots = WindowTest;

QStringList entries(QComboBox* c) {
    QStringList l;
    for (int i = 0; i < c->count(); ++i)
        l << c->itemText(i);
    return l;
}

const QStringList slotNames = {"Slot - 1", "Slot - 2", "Slot - 3", "Slot - 4",
                               "Slot - 5", "Slot - 6", "Slot - 7", "Slot - 8"};

TEST_F(SaveSlots, Layout) {
    click("Command18");
    Form1* f = w->form1();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_FALSE(f->isModal());
    EXPECT_EQ(f->parent(), nullptr); // a window of its own, not part of Main1
    EXPECT_EQ(f->windowTitle(), "Save Game");
    EXPECT_EQ(f->size(), QSize(4950 / 15, 1800 / 15));
    EXPECT_EQ(f->minimumSize(), f->maximumSize());
    EXPECT_EQ(f->pos(), QPoint(2340 / 15, 3030 / 15));

    struct Row {
        QWidget* control;
        int left, top, width, height;
    };
    const Row rows[] = {{f->label1(), 105, 105, 1065, 225},
                        {f->text1(), 105, 420, 3060, 330},
                        {f->combo1(), 105, 1050, 1485, 315}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control->objectName().toStdString());
        EXPECT_EQ(r.control->parent(), f);
        EXPECT_EQ(r.control->geometry(),
                  QRect(r.left / 15, r.top / 15, r.width / 15, r.height / 15));
    }
    EXPECT_EQ(f->label1()->text(), "Discription:");
    EXPECT_EQ(f->text1()->text(), "Text1");
    QComboBox* c = f->combo1();
    EXPECT_TRUE(c->isEditable());
    EXPECT_EQ(c->currentText(), "Save Slot");
    EXPECT_EQ(entries(c), slotNames);
    EXPECT_EQ(c->insertPolicy(), QComboBox::NoInsert);
    EXPECT_EQ(c->completer(), nullptr);
    // Making the dialog is no change of the player's.
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(SaveSlots, OneDialogThatKeepsWhatWasTypedUntilItIsClosed) {
    click("Command18");
    QPointer<Form1> first = w->form1();
    ASSERT_NE(first, nullptr);
    first->text1()->clear();
    QTest::keyClicks(first->text1(), "my game");
    click("Command18");
    EXPECT_EQ(w->form1(), first.data());
    EXPECT_EQ(openForms().size(), 1u);
    EXPECT_EQ(first->text1()->text(), "my game");
    // The game handles no keys of its own: Esc, in either box, closes nothing.
    QTest::keyClick(first->text1(), Qt::Key_Escape);
    QTest::keyClick(first->combo1(), Qt::Key_Escape);
    flushDeletes();
    ASSERT_FALSE(first.isNull());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->text1()->text(), "my game");
    // The game never sees the dialog's text box.
    EXPECT_TRUE(w->game().screen.Text1.text.empty());

    first->close();
    flushDeletes();
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(w->form1(), nullptr);
    EXPECT_TRUE(openForms().empty());

    click("Command18");
    ASSERT_NE(w->form1(), nullptr);
    EXPECT_EQ(w->form1()->text1()->text(), "Text1");
    EXPECT_EQ(w->form1()->combo1()->currentText(), "Save Slot");
    EXPECT_EQ(openForms().size(), 1u);
}

// The slot selected is the list entry that the text matches exactly, letter
// for letter; any other text selects "Slot - 1".
TEST_F(SaveSlots, EachChangeOfTheSlotTextShowsTheEntryItMatchesExactly) {
    click("Command18");
    QComboBox* c = w->form1()->combo1();
    struct Case {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"one letter typed", [c] { QTest::keyClicks(c->lineEdit(), "x"); }, {"Slot - 1"}},
        {"picked from the list", [c] { c->setCurrentIndex(2); }, {"Slot - 3"}},
        {"a letter typed after the pick",
         [c] {
             c->lineEdit()->end(false);
             QTest::keyClicks(c->lineEdit(), "x");
         },
         {"Slot - 1"}},
        {"the letter taken back",
         [c] { QTest::keyClick(c->lineEdit(), Qt::Key_Backspace); },
         {"Slot - 3"}},
        {"typed to an entry's very text",
         [c] {
             c->lineEdit()->selectAll();
             QTest::keyClicks(c->lineEdit(), "Slot - 6");
         },
         {"Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1",
          "Slot - 6"}},
        {"an entry's text in other letters",
         [c] {
             c->lineEdit()->selectAll();
             QTest::keyClicks(c->lineEdit(), "SLOT - 2");
         },
         {"Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1", "Slot - 1",
          "Slot - 1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        host->messages.clear();
        k.change();
        EXPECT_EQ(host->messages, k.messages);
    }
    // Enter on typed text adds no entry.
    c->lineEdit()->selectAll();
    QTest::keyClicks(c->lineEdit(), "Slot - 9");
    QTest::keyClick(c->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(entries(c), slotNames);
}

} // namespace
} // namespace tarvokia::test
