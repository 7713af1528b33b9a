// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures as the window shows them: whatever lies in a picture's
// place, the window never waits on it and tells a missing picture from one
// that cannot be read; and every way of changing a shown picture on disk
// shows at the next status tick while the game sleeps, with no look at the
// disk once a second. The picture files' own tests, without Qt, are in
// tests/pictures.
#include "fixture.h"

#include "pictures/picturefiles.h"
#include "support/picture_files.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvokia::test {
namespace {

std::string bytesOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QByteArray bitmapBytes(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(img.save(&buffer, "BMP"));
    return bytes;
}

QImage filled(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

void writeBytes(const QString& path, const QByteArray& bytes, int flags = O_TRUNC) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | flags, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::pwrite(fd, bytes.constData(), static_cast<std::size_t>(bytes.size()), 0),
              bytes.size());
    ::close(fd);
}

QColor colourOf(const Bitmap* b) {
    const auto* q = dynamic_cast<const QtBitmap*>(b);
    return q ? q->image().pixelColor(0, 0) : QColor();
}

// The same things in a picture's place, read through the window's cache:
// it makes a picture of what the files give, at once, and no picture of the
// rest.
TEST(PictureCacheInPlace, EachIsReadMissingOrUnreadableAtOnce) {
    for (const InPlace& c : inPlace) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        writePictures(dir.path());
        const std::string folder = bytesOf(dir.path()) + "/bmp";
        c.make(folder + "/yorlf1.bmp", folder);
        PictureCache cache(bytesOf(dir.path()));
        const std::string tail(pics::hero1);
        QElapsedTimer took;
        took.start();
        for (int again = 0; again < 2; ++again) {
            const auto picture = cache.read(tail);
            EXPECT_EQ(picture != nullptr, c.state == PictureState::Read);
            EXPECT_EQ(cache.state(tail), c.state);
        }
        EXPECT_LT(took.elapsed(), 500);
    }
}

// Swaps the hero's bitmap with a FIFO again and again, then stops by
// itself; a reader stuck on the FIFO is let go at the end, so that a window
// that waits on it fails the test instead of hanging it.
class Swapper {
  public:
    Swapper(const QString& file, const QString& fifo)
        : file_(QFile::encodeName(file).toStdString()),
          fifo_(QFile::encodeName(fifo).toStdString()) {
        EXPECT_EQ(::mkfifo(fifo_.c_str(), 0644), 0);
        thread_ = std::thread([this] { run(); });
    }
    ~Swapper() { thread_.join(); }
    Swapper(const Swapper&) = delete;
    Swapper& operator=(const Swapper&) = delete;

    bool done() const { return done_; }
    int swaps() const { return swaps_; }

  private:
    void run() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        while (std::chrono::steady_clock::now() < until) {
            ::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, fifo_.c_str(), RENAME_EXCHANGE);
            ++swaps_;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        if (swaps_ % 2 != 0) {
            ::renameat2(AT_FDCWD, file_.c_str(), AT_FDCWD, fifo_.c_str(), RENAME_EXCHANGE);
            ++swaps_;
        }
        done_ = true;
        for (int i = 0; i < 100; ++i) {
            for (const std::string& p : {file_, fifo_}) {
                const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0)
                    ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::string file_, fifo_;
    std::atomic<bool> done_ = false;
    std::atomic<int> swaps_ = 0;
    std::thread thread_;
};

// Whether the game sleeps: no wake-up due within the next second.
bool sleeping(const Main1* w) {
    return !w->wakeTimer()->isActive() || w->wakeTimer()->remainingTime() > 1000;
}

class PicturesOnDisk : public WindowTest {};

TEST_F(PicturesOnDisk, AHeroSwappedWithAFifoNeverHoldsTheWindow) {
    ASSERT_TRUE(show());
    const QString bmp = dir.path() + "/bmp";
    qint64 longest = 0;
    int ticks = 0;
    {
        Swapper swapper(bmp + "/yorlf1.bmp", bmp + "/spare");
        QElapsedTimer gap;
        gap.start();
        while (!swapper.done()) {
            w->tick(1); // the status tick reads the hero's picture
            QCoreApplication::processEvents();
            longest = std::max(longest, gap.restart());
            ++ticks;
        }
        EXPECT_GT(swapper.swaps(), 100);
    }
    EXPECT_LT(longest, 200) << "the window waited " << longest << " ms";
    EXPECT_GT(ticks, 100);
    // The bitmap is back in its place, and shows.
    w->tick(1);
    EXPECT_NE(box("Picture1")->picture(), nullptr);
    EXPECT_EQ(box("Picture1")->picture().get(), picture(pics::hero1));
}

// The mount table signals every mount of the machine; one that covers no
// step of a picture's way leaves the game asleep, the worker too: each
// change is taken in once, by the window's thread, from the table itself.
TEST_F(PicturesOnDisk, AMountElsewhereLeavesTheGameAsleep) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "a mount needs the superuser";
    ASSERT_TRUE(show());
    auto asleep = [this] { return sleeping(w); };
    ASSERT_TRUE(QTest::qWaitFor(asleep, 3000));
    // The start-up report that the first status tick posted, and what the
    // clock reads when its message closes, are over before the mounts.
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor(asleep, 3000));
    ASSERT_TRUE(host->settle());
    QTemporaryDir elsewhere;
    const QByteArray target = QFile::encodeName(elsewhere.path() + "/target");
    writeBytes(elsewhere.path() + "/target", "a file");
    writeBytes(elsewhere.path() + "/source", "another");
    const std::uint64_t ticks = w->clock().fired(1);
    const std::uint64_t jobs = host->diskJobs();
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(::mount(QFile::encodeName(elsewhere.path() + "/source").constData(),
                          target.constData(), nullptr, MS_BIND, nullptr),
                  0)
            << std::strerror(errno);
        QTest::qWait(10);
        ::umount2(target.constData(), MNT_DETACH);
        QTest::qWait(10);
    }
    QTest::qWait(50);
    EXPECT_EQ(w->clock().fired(1), ticks);
    EXPECT_EQ(host->diskJobs(), jobs) << "the worker woke for a mount that covers no picture";
}

// A change to the hero's picture on disk, and what the window must show
// after it.
struct Change {
    const char* name;
    // Made before the window starts, in the game's folder (bmp/ inside it)
    // and a folder elsewhere.
    std::function<void(const QString& game, const QString& elsewhere)> before;
    std::function<void(const QString& game, const QString& elsewhere)> change;
    QColor shows; // invalid: no picture; black: another load of the same
    bool root = false;
};

const Change changes[] = {
    {"overwritten",
     {},
     [](const QString& game, const QString&) {
         ASSERT_TRUE(filled(25, 39, Qt::red).save(game + "/bmp/yorlf1.bmp", "BMP"));
     },
     Qt::red},
    {"replaced by a rename",
     [](const QString& game, const QString&) {
         ASSERT_TRUE(filled(25, 39, Qt::red).save(game + "/bmp/new.bmp", "BMP"));
     },
     [](const QString& game, const QString&) {
         ASSERT_EQ(::rename(QFile::encodeName(game + "/bmp/new.bmp").constData(),
                            QFile::encodeName(game + "/bmp/yorlf1.bmp").constData()),
                   0);
     },
     Qt::red},
    {"deleted",
     {},
     [](const QString& game, const QString&) {
         ASSERT_TRUE(QFile::remove(game + "/bmp/yorlf1.bmp"));
     },
     QColor()},
    {"made readable by its owner only",
     {},
     [](const QString& game, const QString&) {
         ASSERT_EQ(::chmod(QFile::encodeName(game + "/bmp/yorlf1.bmp").constData(), 0600), 0);
     },
     Qt::black},
    {"a second name elsewhere, through which it is changed in place",
     [](const QString& game, const QString& elsewhere) {
         ASSERT_EQ(::link(QFile::encodeName(game + "/bmp/yorlf1.bmp").constData(),
                          QFile::encodeName(elsewhere + "/other.bmp").constData()),
                   0);
     },
     [](const QString&, const QString& elsewhere) {
         writeBytes(elsewhere + "/other.bmp", bitmapBytes(filled(25, 39, Qt::red)), 0);
     },
     Qt::red},
    {"unreadable, mended in place through a second name elsewhere",
     [](const QString& game, const QString& elsewhere) {
         writeBytes(game + "/bmp/yorlf1.bmp", "BM, but no bitmap");
         ASSERT_EQ(::link(QFile::encodeName(game + "/bmp/yorlf1.bmp").constData(),
                          QFile::encodeName(elsewhere + "/other.bmp").constData()),
                   0);
     },
     [](const QString&, const QString& elsewhere) {
         writeBytes(elsewhere + "/other.bmp", bitmapBytes(filled(25, 39, Qt::red)));
     },
     Qt::red},
    {"the bmp folder a link, switched to another folder",
     [](const QString& game, const QString& elsewhere) {
         ASSERT_EQ(::rename(QFile::encodeName(game + "/bmp").constData(),
                            QFile::encodeName(elsewhere + "/first").constData()),
                   0);
         writePictures(elsewhere + "/second");
         ASSERT_TRUE(filled(25, 39, Qt::red).save(elsewhere + "/second/bmp/yorlf1.bmp", "BMP"));
         ASSERT_TRUE(QFile::link(elsewhere + "/first", game + "/bmp"));
         ASSERT_TRUE(QFile::link(elsewhere + "/second/bmp", game + "/next"));
     },
     [](const QString& game, const QString&) {
         ASSERT_EQ(::rename(QFile::encodeName(game + "/next").constData(),
                            QFile::encodeName(game + "/bmp").constData()),
                   0);
     },
     Qt::red},
    {"another file mounted over it",
     [](const QString&, const QString& elsewhere) {
         ASSERT_TRUE(filled(25, 39, Qt::red).save(elsewhere + "/mounted.bmp", "BMP"));
     },
     [](const QString& game, const QString& elsewhere) {
         ASSERT_EQ(::mount(QFile::encodeName(elsewhere + "/mounted.bmp").constData(),
                           QFile::encodeName(game + "/bmp/yorlf1.bmp").constData(), nullptr,
                           MS_BIND, nullptr),
                   0)
             << std::strerror(errno);
     },
     Qt::red, true},
};

void PrintTo(const Change& c, std::ostream* out) {
    *out << c.name;
}

class PictureChanges : public WindowTest, public testing::WithParamInterface<Change> {
  protected:
    void SetUp() override {
        if (GetParam().root && ::geteuid() != 0)
            GTEST_SKIP() << "a mount needs the superuser";
        ASSERT_TRUE(elsewhere.isValid());
        WindowTest::SetUp();
    }
    void breakPictures(const QString& folder) override {
        if (GetParam().before)
            GetParam().before(QFileInfo(folder).path(), elsewhere.path());
    }
    void TearDown() override {
        WindowTest::TearDown();
        ::umount2(QFile::encodeName(dir.path() + "/bmp/yorlf1.bmp").constData(), MNT_DETACH);
    }
    QTemporaryDir elsewhere;

    // Makes the change and waits for the hero's box to show what it must;
    // how long that took, in ms.
    qint64 changeAndWait() {
        const std::shared_ptr<const Bitmap> before = box("Picture1")->picture();
        GetParam().change(dir.path(), elsewhere.path());
        QElapsedTimer took;
        took.start();
        auto shown = [&] {
            const std::shared_ptr<const Bitmap> now = box("Picture1")->picture();
            if (now == before)
                return false;
            const QColor want = GetParam().shows;
            if (!want.isValid())
                return now == nullptr;
            if (want == Qt::black) // the same pixels, read anew
                return now && before && colourOf(now.get()) == colourOf(before.get());
            return colourOf(now.get()) == want;
        };
        QTimer guard;
        guard.start(1000);
        while (!shown() && took.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 ms = took.elapsed();
        EXPECT_TRUE(shown()) << "not shown after " << ms << " ms";
        return ms;
    }
};

// The status tick comes every 2 ms; the change must show within one of
// them and 10 ms more, though the game slept when it was made.
TEST_P(PictureChanges, ShowAtTheNextStatusTickWhileTheGameSleeps) {
    ASSERT_TRUE(show());
    // Asleep: no wake-up set, or only the poison tick's first one, seconds
    // away.
    auto asleep = [this] { return sleeping(w); };
    ASSERT_TRUE(QTest::qWaitFor(asleep, 3000)) << "asleep at rest";
    // The clock can be asleep before the start-up report that the first
    // status tick posted has run; the message it shows (the unreadable
    // picture's) wakes the clock when it closes. Let it pass, then sleep.
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor(asleep, 3000)) << "asleep after the start-up report";
    const std::uint64_t ticks = w->clock().fired(1);
    QTest::qWait(50);
    ASSERT_EQ(w->clock().fired(1), ticks) << "no status tick while nothing changes";
    EXPECT_FALSE(host->looksAgain()) << "no look at the disk once a second";

    const qint64 ms = changeAndWait();
    EXPECT_LE(ms, 2 + 10) << "shown after " << ms << " ms";
    EXPECT_GT(w->clock().fired(1), ticks);
    EXPECT_TRUE(QTest::qWaitFor(asleep, 3000)) << "and asleep again";
    EXPECT_FALSE(host->looksAgain());
}

// A clock round looks at one picture after another. Where the hero's file
// changes after his look and before the next picture's, that look takes in
// the notice; the clock must still hear of it, and the hero show anew at
// the next status tick, though nothing else wakes the game.
TEST_F(PicturesOnDisk, AChangeBetweenTwoLooksOfOneRoundStillShows) {
    ASSERT_TRUE(show());
    auto asleep = [this] { return sleeping(w); };
    ASSERT_TRUE(QTest::qWaitFor(asleep, 3000));
    QCoreApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor(asleep, 3000));
    const std::shared_ptr<const Bitmap> before = box("Picture1")->picture();
    ASSERT_NE(before, nullptr);

    ASSERT_TRUE(filled(25, 39, Qt::red).save(dir.path() + "/bmp/yorlf1.bmp", "BMP"));
    (void)picture(pics::greenSlime); // the next look of the round, before any event
    QElapsedTimer took;
    took.start();
    auto shown = [&] { return colourOf(box("Picture1")->picture().get()) == QColor(Qt::red); };
    QTimer guard;
    guard.start(1000);
    while (!shown() && took.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    EXPECT_TRUE(shown()) << "still the old hero after " << took.elapsed() << " ms";
    EXPECT_LE(took.elapsed(), 2 + 10);
}

// A status tick whose pictures no notice, mount or look can have changed
// since their last read is answered by the window itself, and the worker
// sleeps on; once the hero's file changes, the next read goes to the disk.
TEST_F(PicturesOnDisk, ReadsThatNothingCanHaveChangedLeaveTheWorkerAsleep) {
    ASSERT_TRUE(show());
    w->holdClock(); // the test gives every tick itself
    w->tick(1);
    ASSERT_TRUE(host->settle());
    const std::uint64_t jobs = host->diskJobs();
    const std::shared_ptr<const Bitmap> before = box("Picture1")->picture();
    ASSERT_NE(before, nullptr);
    for (int i = 0; i < 20; ++i)
        w->tick(1);
    EXPECT_EQ(host->diskJobs(), jobs) << "a read that nothing can have changed went to the disk";
    EXPECT_EQ(box("Picture1")->picture(), before);

    ASSERT_TRUE(filled(25, 39, Qt::red).save(dir.path() + "/bmp/yorlf1.bmp", "BMP"));
    auto shown = [&] {
        w->tick(1);
        return colourOf(box("Picture1")->picture().get()) == QColor(Qt::red);
    };
    EXPECT_TRUE(QTest::qWaitFor(shown, 2000));
    EXPECT_GT(host->diskJobs(), jobs);
}

// The same with six timers that run free, as the game's clock must match.
TEST_P(PictureChanges, ShowAtTheNextStatusTickWithTheTimersRunningFree) {
    reopen(false);
    ASSERT_TRUE(show());
    QTest::qWait(50);
    const qint64 ms = changeAndWait();
    EXPECT_LE(ms, 2 + 10) << "shown after " << ms << " ms";
}

std::string changeName(const testing::TestParamInfo<Change>& p) {
    std::string name;
    for (const char* c = p.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Hero, PictureChanges, testing::ValuesIn(changes), changeName);

} // namespace
} // namespace tarvokia::test
