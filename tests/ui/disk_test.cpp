// SPDX-License-Identifier: GPL-3.0-or-later
// The window while the game waits for the disk: it paints, moves and
// closes; after half a second it says which folder it waits for and
// refuses the player's input; no tick fires meanwhile. First on a job that
// blocks until the test lets it go, then on a real slow disk (a FUSE file
// system of the tests' own) where one can be mounted.
#include "persist/records.h"
#include "persist/savefiles.h"
#include "support/slow_disk.h"
#include "ui/diskworker.h"
#include "ui/fixture.h"
#include "ui/screenbinder.h"

#include <QAction>
#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <future>
#include <iostream>
#include <sys/syscall.h>

namespace tarvokia::test {
namespace {

// A job of the disk that does not end until the test lets it go.
struct Blocking {
    std::promise<void> go;
    std::shared_future<void> wait = go.get_future().share();
    std::function<void()> job() {
        return [w = wait] { w.wait(); };
    }
};

// The longest time the window's thread went without answering, measured
// by a timer that asks every 10 ms.
class Answering : public QObject {
  public:
    Answering() {
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] {
            longest = std::max(longest, since_.restart());
            if (onTick)
                onTick();
        });
        since_.start();
        timer_.start(10);
    }
    qint64 longest = 0;
    std::function<void()> onTick;

  private:
    QTimer timer_;
    QElapsedTimer since_;
};

TEST(DiskWorker, RunsItsJobsInOrderOnItsOwnThreadAndLeavesOneThatHangs) {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    Blocking disk;
    bool lastRan = false;
    {
        DiskWorker worker([] {});
        DiskWorker::Ticket t;
        for (int i = 0; i < 5; ++i)
            t = worker.post([&, i] {
                order.push_back(i);
                threads.push_back(std::this_thread::get_id());
            });
        ASSERT_TRUE(worker.waitFor(t, std::chrono::seconds(5)));
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(std::count(threads.begin(), threads.end(), worker.thread()), 5);
        EXPECT_NE(worker.thread(), std::this_thread::get_id());

        // A job that hangs holds up the one behind it, and nobody waits for
        // it when the worker goes.
        const DiskWorker::Ticket hung = worker.post(disk.job());
        worker.post([&] { lastRan = true; });
        EXPECT_FALSE(worker.waitFor(hung, std::chrono::milliseconds(50)));
        EXPECT_EQ(DiskWorker::leftHanging(), 0);
    }
    EXPECT_EQ(DiskWorker::leftHanging(), 1);
    disk.go.set_value();
    EXPECT_TRUE(QTest::qWaitFor([] { return DiskWorker::leftHanging() == 0; }, 2000));
    EXPECT_FALSE(lastRan);
}

// A window whose clock runs free, so that its 1 ms timer ticks all the
// time, unless the game waits.
class DiskWait : public WindowTest {
  protected:
    bool sleeps() const override { return false; }
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(show());
        ASSERT_TRUE(host->settle());
    }
};

TEST_F(DiskWait, TheWindowGoesOnWhileTheGameWaitsAndSaysSoAfterHalfASecond) {
    Blocking disk;
    QWidget* sprite = find("Picture1");
    const QPoint spriteAt = sprite->pos();
    const QPoint windowAt = w->pos();
    PaintCounter paints(w);
    const std::uint64_t ticks = w->clock().fired(5);

    struct Moment {
        bool lineShown = false;
        bool busyPointer = false;
        bool waiting = false;
        std::uint64_t ticks = 0;
        QString line;
    } early, late;
    auto seen = [&](Moment& m) {
        m.lineShown = w->diskWait()->isVisible();
        m.line = w->diskWait()->text();
        m.busyPointer = QApplication::overrideCursor() &&
                        QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        m.waiting = host->waiting();
        m.ticks = w->clock().fired(5);
        // A press reaches no rule, before the line or after.
        click("Command4");
    };
    int paintsBeforeMove = 0;
    QTimer::singleShot(200, w, [&] {
        seen(early);
        paintsBeforeMove = paints.count;
        w->move(windowAt + QPoint(40, 30));
        w->update();
    });
    QString typed;
    QTimer::singleShot(800, w, [&] {
        seen(late);
        // Nor does typing reach a text box, as under a message box.
        auto* text1 = find<QLineEdit>("Text1");
        const QString before = text1->text();
        QTest::keyClicks(text1, QStringLiteral("77"));
        typed = text1->text() == before ? QString() : text1->text();
    });
    QTimer::singleShot(900, [&] { disk.go.set_value(); });

    EXPECT_TRUE(host->fileWork("/far/away", disk.job()));
    // What fell due while it waited fires once, on the next round.
    QCoreApplication::processEvents();
    const std::uint64_t after = w->clock().fired(5);

    EXPECT_TRUE(early.waiting);
    EXPECT_FALSE(early.lineShown);
    EXPECT_FALSE(early.busyPointer);
    EXPECT_TRUE(late.lineShown);
    EXPECT_TRUE(late.busyPointer);
    EXPECT_EQ(typed, QString());
    EXPECT_EQ(late.line, "The game is waiting for the disk: /far/away");
    // No tick of the 1 ms timer while the game waited...
    EXPECT_EQ(early.ticks, ticks);
    EXPECT_EQ(late.ticks, ticks);
    EXPECT_EQ(after, ticks + 1);
    // ...but the window painted and moved.
    EXPECT_GT(paints.count, paintsBeforeMove);
    EXPECT_EQ(w->pos(), windowAt + QPoint(40, 30));
    EXPECT_EQ(sprite->pos(), spriteAt);

    // Once the job is done the line goes, the pointer is the player's again,
    // and the clock goes on.
    EXPECT_FALSE(host->waiting());
    EXPECT_FALSE(w->diskWait()->isVisible());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    click("Command4");
    EXPECT_EQ(sprite->pos(), spriteAt + QPoint(28, 0));
    EXPECT_TRUE(host->messages.empty());
}

TEST_F(DiskWait, ClosingEndsTheGameAtOnceWhileAJobHangs) {
    Blocking disk;
    QElapsedTimer sinceClose;
    QTimer::singleShot(700, w, [&] {
        sinceClose.start();
        w->close();
    });
    EXPECT_FALSE(host->fileWork("/far/away", disk.job()));
    EXPECT_LT(sinceClose.elapsed(), 1000);
    flushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    disk.go.set_value();
    EXPECT_TRUE(host->settle());
}

// The window over a slow disk: its pictures in bmp/ and its saves in saves/
// of one FUSE file system that answers late or holds its answers.
class SlowDiskWindow : public testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = SlowDisk::unavailable(); !why.empty())
            GTEST_SKIP() << why;
        ASSERT_TRUE(base.isValid());
        for (const char* d : {"src/saves", "mnt", "ctl"})
            ASSERT_TRUE(QDir(base.path()).mkpath(QString::fromLatin1(d)));
        writePictures(base.path() + "/src");
        disk = std::make_unique<SlowDisk>(path("src"), path("mnt"), path("ctl"));
        ASSERT_TRUE(disk->mounted());
        old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(path("mnt/saves"))));
    }
    void TearDown() override {
        if (!disk)
            return;
        if (disk)
            disk->release();
        if (w)
            delete w.data();
        flushDeletes();
        QDir::setCurrent(old);
        host.reset();
        disk.reset();
    }
    std::string path(const char* in) const {
        return (base.path() + "/" + QString::fromLatin1(in)).toStdString();
    }
    void start() {
        host = std::make_shared<AnsweringHost>(QString::fromStdString(path("mnt")));
        w = new Main1(true, host);
        w->show();
    }
    QAction* menu(const char* name) const { return wiredWidget<QAction>(*w, name); }
    // The saved pair as it is on the disk beneath the slow one.
    std::pair<std::optional<Player>, std::optional<Items>> saved() const {
        auto read = [&](const char* file) {
            QFile f(QString::fromStdString(path("src/saves/") + file));
            f.open(QIODevice::ReadOnly);
            return f.readAll().toStdString();
        };
        return {decodePlayer(read(playerFile)), decodeItems(read(itemsFile))};
    }

    QTemporaryDir base;
    std::unique_ptr<SlowDisk> disk;
    QString old;
    std::shared_ptr<AnsweringHost> host;
    QPointer<Main1> w;
};

TEST_F(SlowDiskWindow, AnswersThroughASaveAndALoadWhoseEveryRequestIsASecondLate) {
    start();
    ASSERT_TRUE(host->settle());
    Game& g = w->game();
    g.player.gold = 1234;
    g.items.herb = 7;
    const Player hero = g.player;
    const Items items = g.items;

    for (const int delay : {0, 1000}) {
        SCOPED_TRACE(delay);
        disk->only("/saves");
        disk->setDelay(delay);
        for (const char* command : {"SaveGame", "LoadGame"}) {
            SCOPED_TRACE(command);
            if (std::string(command) == "LoadGame") {
                g.player.gold = 1;
                g.items.herb = 0;
            }
            Answering answering;
            bool lineShown = false;
            answering.onTick = [&] { lineShown = lineShown || w->diskWait()->isVisible(); };
            QElapsedTimer took;
            took.start();
            menu(command)->trigger();
            const qint64 ms = took.elapsed();
            QCoreApplication::processEvents();
            std::cout << "figure: " << command << " with every request " << delay
                      << " ms late took " << ms << " ms; the window's longest silence "
                      << answering.longest << " ms\n";
            EXPECT_LT(answering.longest, 100);
            if (delay > 0) {
                EXPECT_TRUE(lineShown);
            }
            EXPECT_TRUE(host->messages.empty()) << host->messages.front();
            EXPECT_EQ(g.player, hero);
            EXPECT_EQ(g.items, items);
        }
        const auto [savedHero, savedItems] = saved();
        EXPECT_EQ(savedHero, hero);
        EXPECT_EQ(savedItems, items);
    }
}

TEST_F(SlowDiskWindow, StartUpShowsTheWindowWithinASecondWhileBmpHangs) {
    {
        // The same start-up on the same disk when nothing waits, to compare.
        QElapsedTimer since;
        since.start();
        start();
        const qint64 built = since.elapsed();
        ASSERT_TRUE(host->settle());
        std::cout << "figure: with nothing late the window was built in " << built
                  << " ms and had read its pictures at " << since.elapsed() << " ms\n";
        delete w.data();
        host.reset();
        flushDeletes();
    }
    // The hero's first frame is missing: start-up cannot know it before
    // the disk answers, and the report must wait for that answer.
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path("src/bmp/yorlf1.bmp"))));
    disk->only("/bmp");
    disk->hold();
    QElapsedTimer since;
    since.start();
    qint64 firstPaint = -1;
    bool emptyMeanwhile = false;
    bool lineShown = false;
    QTimer::singleShot(1500, [&] {
        const auto* shown = dynamic_cast<const QtBitmap*>(
            w->findChild<PictureBox*>(QStringLiteral("picture2"))->picture().get());
        emptyMeanwhile = shown && shown->image().isNull();
        lineShown = w->diskWait()->isVisible() && w->diskWait()->text().contains("bmp");
        disk->release();
    });
    start();
    const qint64 built = since.elapsed();
    struct FirstPaint : QObject {
        std::function<void()> seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint && seen) {
                seen();
                seen = nullptr;
            }
            return false;
        }
    } painted;
    painted.seen = [&] { firstPaint = since.elapsed(); };
    w->installEventFilter(&painted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstPaint >= 0; }, 3000));
    std::cout << "figure: with bmp/ hanging the window was built in " << built
              << " ms and painted at " << firstPaint << " ms\n";
    EXPECT_LT(built, 1000);
    EXPECT_LT(firstPaint, 1000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !disk->mounted() || since.elapsed() > 1600; }, 3000));
    ASSERT_TRUE(host->settle());
    w->removeEventFilter(&painted);
    EXPECT_TRUE(emptyMeanwhile);
    EXPECT_TRUE(lineShown);
    // Once read, the pictures show, and the one missing is reported.
    const auto* screen = dynamic_cast<const QtBitmap*>(
        w->findChild<PictureBox*>(QStringLiteral("picture2"))->picture().get());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->image().width(), 298);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->diskWait()->isVisible(); }, 2000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host->messages.empty(); }, 2000));
    EXPECT_EQ(host->messages.size(), 1u);
    EXPECT_TRUE(host->messages.front().starts_with("Some pictures of the game are missing from"))
        << host->messages.front();
    EXPECT_TRUE(host->messages.front().find(": yorlf1.bmp.") != std::string::npos)
        << host->messages.front();
}

TEST_F(SlowDiskWindow, ClosesWithinASecondWhileARequestHangsAndTheSaveStaysWhole) {
    start();
    ASSERT_TRUE(host->settle());
    Game& g = w->game();
    g.player.gold = 10;
    menu("SaveGame")->trigger();
    g.player.gold = 20;
    const Player hero = g.player;

    disk->only("/saves");
    disk->hold();
    QElapsedTimer sinceClose;
    QTimer::singleShot(700, w, [&] {
        sinceClose.start();
        w->close();
    });
    menu("SaveGame")->trigger();
    const qint64 closing = sinceClose.elapsed();
    std::cout << "figure: closed while a request hung, the game ended in " << closing << " ms\n";
    EXPECT_LT(closing, 1000);
    flushDeletes();
    EXPECT_TRUE(w.isNull());

    // The save that was under way ends by itself once the disk answers,
    // with both records of the one save.
    disk->release();
    ASSERT_TRUE(host->settle(60000));
    const auto [savedHero, savedItems] = saved();
    ASSERT_TRUE(savedHero);
    EXPECT_EQ(savedHero->gold, hero.gold);
    EXPECT_TRUE(savedItems);
}

TEST_F(SlowDiskWindow, TheWindowsThreadMakesNoCallOnTheGamesFiles) {
    // Every request the file system gets from here on names the thread that
    // asked: the window's thread is this one.
    disk->startLog();
    start();
    ASSERT_TRUE(host->settle());
    for (const char* step : {"Command1", "Command1", "Command1", "Command4", "Command4"}) {
        QTest::mouseClick(wiredWidget<QPushButton>(*w, step), Qt::LeftButton);
        ASSERT_TRUE(host->settle());
    }
    menu("SaveGame")->trigger();
    menu("LoadGame")->trigger();
    // A picture changed beneath the file system, which gives no notice of
    // it: the look once a second sees it.
    writePictures(QString::fromStdString(path("src")));
    QTest::qWait(1500);
    ASSERT_TRUE(host->settle());
    EXPECT_TRUE(host->messages.empty()) << host->messages.front();

    const long window = ::syscall(SYS_gettid);
    std::istringstream log(disk->log());
    int requests = 0, fromWindow = 0;
    std::string line, first;
    while (std::getline(log, line)) {
        ++requests;
        if (std::stol(line) == window && fromWindow++ == 0)
            first = line;
    }
    std::cout << "figure: " << requests << " requests, " << fromWindow
              << " from the window's thread\n";
    EXPECT_GT(requests, 50);
    EXPECT_EQ(fromWindow, 0) << first;
}

} // namespace
} // namespace tarvokia::test
