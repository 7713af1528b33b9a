// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at play: clicks run the rules, the widgets follow the
// game, a tick that changes nothing repaints nothing, and closing ends the
// window but not an open save-slot dialog.
#include "fixture.h"

#include "play/controls.h"
#include "world/map.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include <map>

namespace tarvokia::test {
namespace {

using Window = WindowTest;

TEST_F(Window, DirectionPadMovesTheSpriteOneStep) {
    struct Case {
        const char* button;
        QPoint by;
    };
    const Case cases[] = {{"Command1", {0, -28}},
                          {"Command2", {0, 28}},
                          {"Command3", {-28, 0}},
                          {"Command4", {28, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        QWidget* sprite = find("Picture1");
        const QPoint before = sprite->pos();
        click(c.button);
        EXPECT_EQ(sprite->pos(), before + c.by);
        // The step is undone by the opposite press, so each case starts in
        // the middle of the first screen.
        w->game().screen.Picture1.left = 2310;
        w->game().screen.Picture1.top = 1155;
        w->showScreen();
        EXPECT_EQ(sprite->pos(), QPoint(154, 77));
    }
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(Window, SteppingPastTheTopShowsTheNextScreen) {
    for (int i = 0; i < 3; ++i)
        click("Command1");
    EXPECT_EQ(w->game().vars.mapy, 2);
    EXPECT_EQ(box("picture2")->picture().get(), picture(screenTail(2, 1)));
    EXPECT_NE(box("picture2")->picture().get(), picture(screenTail(1, 1)));
    EXPECT_EQ(find("Picture1")->pos(), QPoint(154, 2730 / 15));
    EXPECT_EQ(find<QLineEdit>("Text1")->text(), "2");
    EXPECT_EQ(find<QLineEdit>("Text2")->text(), "1");
}

TEST_F(Window, EveryStepOverwritesWhatWasTypedInThePositionBoxes) {
    click("Command4");
    auto* text1 = find<QLineEdit>("Text1");
    auto* text2 = find<QLineEdit>("Text2");
    EXPECT_EQ(text1->text(), "1");
    EXPECT_EQ(text2->text(), "1");
    QTest::keyClicks(text1, "zz");
    QTest::keyClicks(text2, "9");
    EXPECT_EQ(text1->text(), "1zz");
    // Same position as before, and still the boxes are written again.
    click("Command1");
    EXPECT_EQ(text1->text(), "1");
    EXPECT_EQ(text2->text(), "1");
}

TEST_F(Window, TheWindowShowsTheGameWhenAMessageOpens) {
    // Three steps south from the middle pass the southern edge: the sprite
    // is already at the top when the edge's message is shown.
    QPoint spriteAtMessage;
    host->onMessage = [&](const std::string&) { spriteAtMessage = find("Picture1")->pos(); };
    for (int i = 0; i < 4; ++i)
        click("Command2");
    ASSERT_EQ(host->messages, std::vector<std::string>{"You can go no further south!"});
    EXPECT_EQ(spriteAtMessage, QPoint(154, 210 / 15));
}

TEST_F(Window, ExpPlusThreeTimesGivesALevelAtTheNextStatusTick) {
    w->tick(1);
    EXPECT_EQ(caption("Label13"), "1");
    click("Command10");
    click("Command10");
    w->tick(1);
    EXPECT_EQ(caption("Label13"), "1");
    EXPECT_EQ(caption("Label17"), "98");
    click("Command10");
    EXPECT_EQ(caption("Label13"), "1"); // labels follow the ticks only
    w->tick(1);
    EXPECT_EQ(caption("Label13"), "2");
    EXPECT_EQ(caption("Label17"), "47");
}

TEST_F(Window, HpPlusAtFullHealthFallsBackToMaxAtTheNextTick) {
    w->tick(1);
    EXPECT_EQ(caption("Label5"), "40");
    click("Command17");
    EXPECT_EQ(w->game().player.hp, 60);
    w->tick(1);
    EXPECT_EQ(caption("Label5"), "40");
    EXPECT_EQ(caption("Label8"), "40");
}

TEST_F(Window, BothItemsButtonsOpenTheItemsPanelAndBackClosesIt) {
    for (const char* items : {"Command8_1", "Command8_0"}) {
        SCOPED_TRACE(items);
        if (std::string(items) == "Command8_0") {
            click("Command6"); // a battle, so that its Items button shows
            ASSERT_FALSE(find("Frame4")->isHidden());
        }
        QTest::mouseClick(find<QAbstractButton>(items), Qt::LeftButton);
        EXPECT_FALSE(find("Frame5")->isHidden());
        w->tick(5);
        EXPECT_EQ(caption("Label26"), "2");
        EXPECT_EQ(caption("Label27"), "1");
        EXPECT_EQ(caption("Label28"), "1");
        EXPECT_EQ(caption("Label32"), "1");
        EXPECT_EQ(caption("Label33"), "0");
        click("Command16");
        EXPECT_TRUE(find("Frame5")->isHidden());
        EXPECT_FALSE(w->clock().active(5));
    }
    // During the battle the Tent is withheld; the battle panel is back.
    EXPECT_FALSE(find("Command12")->isEnabled());
    EXPECT_FALSE(find("Frame4")->isHidden());
}

TEST_F(Window, ABattleFoughtWithTheButtonsAndTheTimers) {
    ASSERT_TRUE(show());
    // The hero strikes first, against a Green Slime; then every blow on
    // either side hits, the hero's for 9.
    host->draws = {0.1, 0.1};
    host->fallback = 0.99;
    click("Command6");
    ASSERT_EQ(host->messages, std::vector<std::string>{"You are  being atacked!"});
    EXPECT_FALSE(find("Frame4")->isHidden());
    EXPECT_TRUE(w->clock().active(2));
    EXPECT_TRUE(w->clock().active(3));
    EXPECT_TRUE(find("Command7")->isEnabled());
    // The backdrop is the very picture of the world view.
    EXPECT_EQ(box("Picture7")->picture(), box("picture2")->picture());

    auto shows = [this](const char* label, const char* text) {
        return QTest::qWaitFor([&] { return caption(label) == text; }, 2000);
    };
    auto atackEnabled = [this] {
        return QTest::qWaitFor([&] { return find("Command7")->isEnabled(); }, 2000);
    };
    EXPECT_TRUE(shows("Label18", "Green Slime"));
    EXPECT_EQ(caption("Label21"), "22");
    EXPECT_EQ(caption("Label22"), "22");
    EXPECT_EQ(box("Picture6")->picture().get(), picture(pics::greenSlime));
    EXPECT_EQ(box("Picture5")->picture(), box("Picture1")->picture());
    EXPECT_EQ(box("Picture6")->size(), QSize(57, 57));

    // Blow for blow: the slime's hit points on the panel, the hero's in the
    // status panel once the slime has struck back on its timer.
    const std::pair<const char*, const char*> rounds[] = {{"13", "35"}, {"4", "30"}};
    for (auto [monsterHp, heroHp] : rounds) {
        SCOPED_TRACE(monsterHp);
        ASSERT_TRUE(atackEnabled());
        click("Command7");
        EXPECT_TRUE(shows("Label21", monsterHp));
        EXPECT_TRUE(shows("Label5", heroHp));
    }
    ASSERT_TRUE(atackEnabled());
    click("Command7");
    EXPECT_TRUE(find("Frame4")->isHidden());
    EXPECT_FALSE(w->clock().active(2));
    EXPECT_FALSE(w->clock().active(3));
    EXPECT_FALSE(w->clock().active(4));
    // The slime's 5 experience and 4 gold won.
    EXPECT_TRUE(shows("Label17", "5"));
    EXPECT_TRUE(shows("Label15", "104"));
    EXPECT_EQ(caption("Label5"), "30");
    EXPECT_EQ(host->messages.size(), 1u);
}

TEST_F(Window, FightNowWithTheItemsPanelOpenLeavesItOnTop) {
    click("Command8_1");
    click("Command6");
    EXPECT_FALSE(find("Frame4")->isHidden());
    EXPECT_FALSE(find("Frame5")->isHidden());
    EXPECT_GT(w->centralWidget()->children().indexOf(find("Frame5")),
              w->centralWidget()->children().indexOf(find("Frame4")));
}

TEST_F(Window, ATickThatChangesNothingRepaintsNothing) {
    ASSERT_TRUE(show());
    w->holdClock(); // the test gives every tick itself
    for (int n : {1, 4, 5})
        w->tick(n);
    QCoreApplication::processEvents();
    QWidget* watched[] = {find("picture2"), find("Picture1"), find("Label5"), find("Label13"),
                          find("Frame3")};
    std::vector<PaintCounter*> counters;
    for (QWidget* c : watched)
        counters.push_back(new PaintCounter(c));

    for (int i = 0; i < 200; ++i) {
        for (int n : {1, 4, 5, 6})
            w->tick(n);
        QCoreApplication::processEvents();
    }
    for (std::size_t i = 0; i < counters.size(); ++i)
        EXPECT_EQ(counters[i]->count, 0) << watched[i]->objectName().toStdString();

    // A step does repaint: the counters see paints when there are some.
    click("Command1");
    w->tick(1);
    QCoreApplication::processEvents();
    EXPECT_GT(counters[0]->count, 0);
    EXPECT_GT(counters[1]->count, 0);
}

// The window is wired from the game's one table: every control of it is in
// the window, every button and menu item of the window is in it, its panels
// and enabled buttons follow their fields, every label it names shows its
// screen field, and no other label follows the screen data.
TEST_F(Window, IsWiredFromTheOneTable) {
    std::set<QString> inTable;
    for (const ControlRow& c : controls) {
        const QString name = QString::fromUtf8(c.name);
        inTable.insert(name);
        if (c.menu) {
            EXPECT_NE(w->findChild<QAction*>(name), nullptr) << c.name;
        } else {
            EXPECT_NE(w->findChild<QPushButton*>(name), nullptr) << c.name;
        }
    }
    for (QPushButton* b : w->findChildren<QPushButton*>())
        EXPECT_TRUE(inTable.contains(b->objectName())) << b->objectName().toStdString();
    for (QAction* a : find<QMenu>("File")->actions()) {
        EXPECT_TRUE(a->isSeparator() || inTable.contains(a->objectName()))
            << a->objectName().toStdString();
    }

    // Each enabling field of the table reaches its button.
    Screen& s = w->game().screen;
    w->holdClock();
    for (const ControlRow& c : controls) {
        if (c.enabled) {
            s.*c.enabled = false;
            w->showScreen();
            EXPECT_FALSE(find<QPushButton>(c.name)->isEnabled()) << c.name;
            s.*c.enabled = true;
            w->showScreen();
            EXPECT_TRUE(find<QPushButton>(c.name)->isEnabled()) << c.name;
        }
    }

    // Each panel of the table is shown and hidden by its field.
    for (const PanelRow& p : panels) {
        s.*p.shown = true;
        w->showScreen();
        EXPECT_FALSE(find(p.name)->isHidden()) << p.name;
        s.*p.shown = false;
        w->showScreen();
        EXPECT_TRUE(find(p.name)->isHidden()) << p.name;
    }

    std::map<QString, QString> before;
    for (QLabel* l : w->findChildren<QLabel*>())
        before[l->objectName()] = l->text();
    for (const LabelRow& l : labels)
        s.*l.field = std::string("shown by ") + l.name;
    w->showScreen();
    for (QLabel* l : w->findChildren<QLabel*>()) {
        const QString name = l->objectName();
        bool mirrored = false;
        for (const LabelRow& row : labels)
            mirrored = mirrored || name == QString::fromUtf8(row.name);
        if (mirrored) {
            EXPECT_EQ(l->text(), QStringLiteral("shown by ") + name);
        } else {
            EXPECT_EQ(l->text(), before[name]) << name.toStdString() << " follows no field";
        }
    }
}

TEST_F(Window, ATimerTicksOnlyWhileRunningWithAnInterval) {
    Screen& s = w->game().screen;
    s.Timer5.interval = 0; // running, but without an interval
    w->retime();
    EXPECT_FALSE(w->clock().active(5));
    s.Timer5.interval = 7;
    w->retime();
    EXPECT_TRUE(w->clock().active(5));
    EXPECT_EQ(w->clock().interval(5), 7);
    s.Timer5.running = false;
    w->retime();
    EXPECT_FALSE(w->clock().active(5));
}

TEST_F(Window, ClosingEndsTheWindowAndItsTimersWhateverTheWay) {
    struct Case {
        const char* way;
        std::function<void(Main1*)> close;
    };
    const Case cases[] = {
        {"Exit", [this](Main1*) { click("Command5"); }},
        {"Quit", [](Main1* m) { m->findChild<QAction*>("Quit")->trigger(); }},
        {"close box", [](Main1* m) { m->close(); }},
        {"close box in a battle",
         [this](Main1* m) {
             click("Command6");
             m->close();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        if (!w)
            w = new Main1(true, host);
        w->show();
        const std::size_t messages = host->messages.size();
        QTimer* clock = w->wakeTimer();
        c.close(w);
        EXPECT_FALSE(w->isVisible());
        EXPECT_FALSE(clock->isActive()) << "no tick comes any more";
        // Nothing asked, then the window and its game are gone.
        EXPECT_LE(host->messages.size(), messages + 1);
        EXPECT_TRUE(host->prompts.empty());
        flushDeletes();
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(host->window(), nullptr);
    }
}

TEST_F(Window, NewGameAsksForTheName) {
    host->answers = {"Yorl"};
    w->findChild<QAction*>("newgame")->trigger();
    EXPECT_EQ(host->prompts, std::vector<std::string>{"Enter your players name now."});
    w->tick(1);
    EXPECT_EQ(caption("Label11"), "Yorl");
}

// At rest the game sleeps; a picture file changed on disk wakes it, and the
// next status tick shows the new picture.
TEST_F(Window, AtRestItSleepsAndAChangedPictureWakesIt) {
    ASSERT_TRUE(show());
    // Asleep: no wake-up set, or only the poison tick's first one, seconds away.
    auto asleep = [&] {
        return !w->wakeTimer()->isActive() || w->wakeTimer()->remainingTime() > 1000;
    };
    ASSERT_TRUE(QTest::qWaitFor(asleep, 2000));
    const std::uint64_t ticks = w->clock().fired(1);
    QTest::qWait(100);
    EXPECT_EQ(w->clock().fired(1), ticks) << "no status tick while nothing changes";

    const auto* before = box("Picture1")->picture().get();
    QImage other(25, 39, QImage::Format_RGB32);
    other.fill(Qt::red);
    ASSERT_TRUE(other.save(dir.path() + "/bmp/yorlf1.bmp", "BMP"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return box("Picture1")->picture().get() != before; }, 3000));
    ASSERT_NE(box("Picture1")->picture(), nullptr);
    EXPECT_EQ(dynamic_cast<const QtBitmap&>(*box("Picture1")->picture()).image().pixelColor(0, 0),
              QColor(Qt::red));
    EXPECT_TRUE(QTest::qWaitFor(asleep, 2000)) << "and it goes back to sleep";
}

TEST_F(Window, APictureGoneFromDiskEmptiesItsBoxWhichKeepsItsSize) {
    QWidget* sprite = find("Picture1");
    ASSERT_NE(box("Picture1")->picture(), nullptr);
    ASSERT_TRUE(QFile::remove(dir.path() + "/bmp/yorlf1.bmp"));
    w->tick(1);
    EXPECT_EQ(box("Picture1")->picture(), nullptr);
    EXPECT_EQ(sprite->size(), QSize(25, 39));
}

// Start-up with some of the pictures missing or not pictures at all.
struct StartUp {
    const char* name;
    std::set<QString> missing;
    std::set<QString> folders; // a folder in the picture's place
    std::set<QString> garbled; // a file that is no bitmap
    const char* message;       // "%1" is the picture folder; nullptr: none
};

class StartUpPictures : public WindowTest, public testing::WithParamInterface<StartUp> {
  protected:
    std::set<QString> skip() const override {
        std::set<QString> all = GetParam().missing;
        all.insert(GetParam().folders.begin(), GetParam().folders.end());
        all.insert(GetParam().garbled.begin(), GetParam().garbled.end());
        return all;
    }
    void breakPictures(const QString& folder) override {
        for (const QString& f : GetParam().folders)
            ASSERT_TRUE(QDir(folder).mkdir(f));
        for (const QString& f : GetParam().garbled) {
            QFile file(folder + "/" + f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("BM, but no bitmap");
        }
    }
};

TEST_P(StartUpPictures, OneMessageNamesThemOnceTheWindowShowsTheGame) {
    // What the status panel shows when the message opens.
    QStringList status;
    host->onMessage = [&](const std::string&) {
        for (const char* l :
             {"Label5", "Label6", "Label8", "Label9", "Label13", "Label11", "Label15", "Label17"})
            status << caption(l);
    };
    EXPECT_TRUE(host->messages.empty()); // nothing before the window shows
    ASSERT_TRUE(show());
    if (!GetParam().message) {
        QTest::qWait(50);
        EXPECT_TRUE(host->messages.empty());
        return;
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->messages.empty(); }, 5000));
    QString expected = QString::fromUtf8(GetParam().message);
    expected.replace("%1", dir.path() + "/bmp");
    EXPECT_EQ(host->messages, std::vector<std::string>{expected.toStdString()});
    // The first status tick has run: the values, not the first captions.
    EXPECT_EQ(status, QStringList({"40", "20", "40", "20", "1", "", "100", "0"}));
    if (GetParam().missing.contains("n.bmp")) {
        EXPECT_EQ(box("picture2")->picture(), nullptr);
        EXPECT_EQ(find("picture2")->size(), QSize(302, 204));
    }
    // Showing the window again says nothing more.
    w->hide();
    w->show();
    QTest::qWait(50);
    EXPECT_EQ(host->messages.size(), 1u);
}

const StartUp startUps[] = {
    {"all_there", {}, {}, {}, nullptr},
    {"first_screen_missing",
     {"n.bmp"},
     {},
     {},
     "Some pictures of the game are missing from %1: n.bmp. The game goes on without them."},
    {"three_missing",
     {"rrougef1.bmp", "e.bmp", "yorlf2.bmp"},
     {},
     {},
     "Some pictures of the game are missing from %1: e.bmp, yorlf2.bmp, rrougef1.bmp. The game "
     "goes on without them."},
    {"missing_and_unreadable",
     {"n.bmp"},
     {"gg.bmp"},
     {"w.bmp"},
     "Some pictures of the game are missing from %1: n.bmp. These cannot be read: gg.bmp, w.bmp. "
     "The game goes on without them."},
    {"unreadable_only",
     {},
     {},
     {"yorlf1.bmp"},
     "These cannot be read: yorlf1.bmp. The game goes on without them."},
};

std::string startUpName(const testing::TestParamInfo<StartUp>& p) {
    return p.param.name;
}

INSTANTIATE_TEST_SUITE_P(Window, StartUpPictures, testing::ValuesIn(startUps), startUpName);

// A word for the player at start-up (why the game saves where it does)
// waits, as the pictures' message does, until the window shows the game's
// values, and comes after that message; one told later comes at once.
class StartUpWords : public WindowTest {
    std::set<QString> skip() const override { return {QStringLiteral("n.bmp")}; }
};

TEST_F(StartUpWords, ComeAfterThePicturesOnceTheWindowShowsTheGame) {
    QStringList hp;
    host->onMessage = [&](const std::string&) { hp << caption("Label5"); };
    w->tellAtStart(QStringLiteral("first word"));
    w->tellAtStart(QStringLiteral("second word"));
    ASSERT_TRUE(show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->messages.size() == 3; }, 5000));
    EXPECT_TRUE(host->messages[0].starts_with("Some pictures of the game are missing"));
    EXPECT_EQ(host->messages[1], "first word");
    EXPECT_EQ(host->messages[2], "second word");
    EXPECT_EQ(hp, QStringList({"40", "40", "40"})); // never the first caption

    w->tellAtStart(QStringLiteral("later word"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->messages.size() == 4; }, 5000));
    EXPECT_EQ(host->messages[3], "later word");
    QTest::qWait(50);
    EXPECT_EQ(host->messages.size(), 4u); // the pictures are not named again
}

TEST(Program, EndsWhenTheLastOfItsWindowsCloses) {
    ShownWindow<> shown({.sleeps = true});
    const QPointer<Main1>& main = shown.w;
    const std::shared_ptr<AnsweringHost>& host = shown.host;
    main->show();
    QTest::mouseClick(main->findChild<QAbstractButton*>("Command18"), Qt::LeftButton);
    QPointer<Form1> form = main->form1();
    ASSERT_NE(form, nullptr);

    bool formOpenAfterMainClosed = false;
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, [&] {
        main->close();
        QTimer::singleShot(20, [&] {
            formOpenAfterMainClosed = (!main || !main->isVisible()) && form && form->isVisible();
            if (form) {
                // The dialog still answers through the game's host.
                form->combo1()->setCurrentIndex(3);
                form->close();
            }
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    const int rc = QApplication::exec();
    guard.stop();
    QApplication::setQuitOnLastWindowClosed(false);
    flushDeletes();

    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(formOpenAfterMainClosed);
    EXPECT_TRUE(main.isNull());
    EXPECT_EQ(host->messages, std::vector<std::string>{"Slot - 4"});
    EXPECT_TRUE(form.isNull());
}

} // namespace
} // namespace tarvokia::test
