// SPDX-License-Identifier: GPL-3.0-or-later
// The real window with its clock asleep and with its clock running free,
// over the same clicks, the same dialogs held open while the timers fall
// due, and the same picture files changed on disk. Both must show the same
// after every step; the sleeping one must sleep between the steps and run
// next to no tick while a dialog is open.
#include "fixture.h"

#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <map>
#include <memory>

namespace tarvokia::test {
namespace {

// What the window shows: every caption and text, every picture (by its
// pixels) and where each picture box lies, the panels and the buttons the
// game switches.
struct Shown {
    std::map<QString, QString> texts;
    std::map<QString, QImage> pictures; // a null image: the box is empty
    std::map<QString, QRect> places;
    std::map<QString, bool> switches;

    friend bool operator==(const Shown&, const Shown&) = default;
};

Shown shownBy(const Main1& w) {
    Shown s;
    for (const QLabel* l : w.findChildren<QLabel*>())
        if (!l->objectName().isEmpty())
            s.texts[l->objectName()] = l->text();
    for (const QLineEdit* e : w.findChildren<QLineEdit*>())
        s.texts[e->objectName()] = e->text();
    for (const PictureBox* b : w.findChildren<PictureBox*>()) {
        const auto* q = dynamic_cast<const QtBitmap*>(b->picture().get());
        s.pictures[b->objectName()] = q ? q->image() : QImage();
        s.places[b->objectName()] = b->geometry();
    }
    for (const char* panel : {"Frame4", "Frame5"})
        s.switches[QString::fromLatin1(panel)] =
            !w.findChild<QWidget*>(QString::fromLatin1(panel))->isHidden();
    for (const char* button : {"Command7", "Command12"})
        s.switches[QString::fromLatin1(button)] =
            w.findChild<QWidget*>(QString::fromLatin1(button))->isEnabled();
    return s;
}

// The first thing the two show differently, in words.
std::string difference(const Shown& a, const Shown& b) {
    for (const auto& [name, text] : a.texts)
        if (b.texts.at(name) != text)
            return name.toStdString() + " shows \"" + text.toStdString() + "\" against \"" +
                   b.texts.at(name).toStdString() + "\"";
    for (const auto& [name, image] : a.pictures)
        if (b.pictures.at(name) != image)
            return name.toStdString() + " shows another picture";
    for (const auto& [name, place] : a.places)
        if (b.places.at(name) != place)
            return name.toStdString() + " lies elsewhere";
    for (const auto& [name, on] : a.switches)
        if (b.switches.at(name) != on)
            return name.toStdString() + (on ? " is on" : " is off") + " against the other";
    return {};
}

QImage heroIn(QColor c) {
    QImage img(25, 39, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

// One run of the window over the script, sleeping or free-running.
class WindowRun : public ShownWindow<> {
  public:
    explicit WindowRun(bool sleeps) : sleeps_(sleeps) {
        open({.sleeps = sleeps,
              .skip = {QStringLiteral("yorlf1.bmp")}, // missing at start-up
              .beforeWindow = [this](AnsweringHost& h) {
                  h.onMessage = [this](const std::string&) { holdDialog(); };
              }});
    }

    // A picture file written anew in place, as an editor would save it.
    void writeHero(QColor c) const {
        EXPECT_TRUE(heroIn(c).save(dir.path() + QStringLiteral("/bmp/yorlf1.bmp"), "BMP"));
    }
    PictureBox* box(const char* name) const {
        return w->findChild<PictureBox*>(QString::fromLatin1(name));
    }
    void press(const char* button) const { w->findChild<QPushButton*>(button)->click(); }
    // The player types into Form1's combo box: its message opens at once.
    void typeInForm1(const QString& text) {
        form1_ = w->form1();
        ASSERT_NE(form1_, nullptr);
        form1_->findChild<QComboBox*>(QStringLiteral("Combo1"))->setEditText(text);
    }

    // The step is over once what it waits for has come (for at most 3 s)
    // and the window has shown the same for a while; the sleeping window has
    // then gone back to sleep.
    void settle(const std::string& step, const std::function<bool()>& until = {}) {
        if (until) {
            EXPECT_TRUE(QTest::qWaitFor(until, 3000))
                << (sleeps_ ? "asleep, " : "free-running, ") << step << ": it never came";
        }
        Shown last = shownBy(*w);
        for (int quiet = 0, waited = 0; quiet < 60 && waited < 3000; waited += 10) {
            QTest::qWait(10);
            Shown now = shownBy(*w);
            quiet = now == last ? quiet + 10 : 0;
            last = std::move(now);
        }
        steps.push_back(step);
        seen.push_back(std::move(last));
        if (sleeps_) {
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    return !w->wakeTimer()->isActive() || w->wakeTimer()->remainingTime() > 1000;
                },
                2000))
                << "asleep after " << step;
        }
    }

    // The messages shown, the picture folder named as FOLDER.
    std::vector<std::string> messages() const {
        std::vector<std::string> all;
        for (const std::string& m : host->messages)
            all.push_back(QString::fromStdString(m)
                              .replace(dir.path(), QStringLiteral("FOLDER"))
                              .toStdString());
        return all;
    }

    // What happens while the next dialog is open.
    std::function<void()> whileOpen;
    std::vector<std::string> steps;
    std::vector<Shown> seen;
    // The ticks run while each dialog was open.
    std::vector<std::uint64_t> dialogTicks;

  private:
    std::uint64_t ticks() const {
        std::uint64_t all = 0;
        for (int n = 1; n <= 6; ++n)
            all += w->clock().fired(n);
        return all;
    }
    // Each dialog stays open 100 ms in an event loop of its own, as a
    // message box does, while the timers keep falling due.
    static void openFor(int ms) {
        QEventLoop open;
        QTimer::singleShot(ms, Qt::PreciseTimer, &open, &QEventLoop::quit);
        open.exec();
    }
    void holdDialog() {
        const std::uint64_t before = ticks();
        openFor(40);
        if (auto f = std::exchange(whileOpen, nullptr))
            f();
        openFor(60);
        dialogTicks.push_back(ticks() - before);
    }

    bool sleeps_;
    QPointer<Form1> form1_;
};

// The same clicks, dialogs and file changes on a window.
void play(WindowRun& r) {
    // The hero's first frame is missing: the start-up message says so, and
    // the file comes while it is open; the next status tick shows it.
    r.whileOpen = [&] { r.writeHero(Qt::green); };
    ASSERT_TRUE(r.show());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !r.host->messages.empty(); }, 3000));
    r.settle("start-up, the missing picture put back during its message",
             [&] { return r.box("Picture1")->picture() != nullptr; });

    r.press("Command18");
    r.settle("the save-slot dialog opened");

    // The hero strikes first, against a Green Slime; then every blow on
    // either side hits.
    r.host->draws = {0.1, 0.1};
    r.host->fallback = 0.99;
    r.press("Command6");
    r.settle("a battle, its message held open");

    // The monster's turn falls due while a message of the save-slot dialog
    // is open: it comes once the message closes. After each blow the hero's
    // turn comes again, or the battle is over.
    auto heroesTurn = [&] {
        return r.w->findChild<QWidget*>(QStringLiteral("Command7"))->isEnabled() ||
               r.w->findChild<QWidget*>(QStringLiteral("Frame4"))->isHidden();
    };
    r.press("Command7");
    r.typeInForm1(QStringLiteral("x"));
    r.settle("the hero's blow, the monster's answer over a save-slot message", heroesTurn);
    for (int blow = 2; blow <= 3; ++blow) {
        r.press("Command7");
        r.settle("blow " + std::to_string(blow), heroesTurn);
    }

    r.writeHero(Qt::red);
    r.settle("the hero's picture changed at rest");

    r.press("Command8_1");
    r.whileOpen = [&] { r.writeHero(Qt::blue); };
    r.press("Command13");
    r.settle("an antidote refused, the picture changed while its message is open");
    r.press("Command16");
    r.settle("the items panel closed");
}

TEST(SleepingWindow, ShowsWhatTheFreeRunningOneShowsAndSleepsThroughDialogs) {
    WindowRun asleep(true);
    play(asleep);
    WindowRun free(false);
    play(free);
    if (testing::Test::HasFatalFailure())
        return;

    ASSERT_EQ(asleep.seen.size(), free.seen.size());
    for (std::size_t i = 0; i < asleep.seen.size(); ++i)
        EXPECT_TRUE(asleep.seen[i] == free.seen[i])
            << "after " << asleep.steps[i]
            << ", the sleeping window: " << difference(asleep.seen[i], free.seen[i]);
    EXPECT_EQ(asleep.messages(), free.messages());
    EXPECT_EQ(asleep.host->prompts, free.host->prompts);

    // The script did what it says: the picture put back at start-up shows,
    // the monster struck back, and the last picture is the one shown.
    ASSERT_FALSE(free.seen[0].pictures.at("Picture1").isNull());
    EXPECT_EQ(free.seen[0].pictures.at("Picture1").pixelColor(0, 0), QColor(Qt::green));
    EXPECT_NE(free.seen[3].texts.at("Label5"), free.seen[2].texts.at("Label5"));
    ASSERT_FALSE(free.seen.back().pictures.at("Picture1").isNull());
    EXPECT_EQ(free.seen.back().pictures.at("Picture1").pixelColor(0, 0), QColor(Qt::blue));

    // While a dialog is open every tick is dropped and changes nothing, so
    // the sleeping clock settles at once: each timer ticks once, and once
    // more after a picture changed, where the free-running ones tick on.
    ASSERT_EQ(asleep.dialogTicks.size(), free.dialogTicks.size());
    for (std::size_t i = 0; i < asleep.dialogTicks.size(); ++i) {
        EXPECT_LE(asleep.dialogTicks[i], 12u) << "dialog " << i + 1 << " of the sleeping window";
        EXPECT_GT(free.dialogTicks[i], 24u) << "dialog " << i + 1 << " of the free-running one";
    }
}

// A poisoned hero in the sleeping window and in the free-running one, side
// by side on one event loop: each takes 2 hit points at every poison tick
// and shows them, the sleeping one as often as the free-running one, and
// between two poison ticks it wakes only for the status tick that shows
// the loss. The poison ticks every 100 ms here, not every 9 s, so that the
// test need not wait; nothing in the rules reads the interval. Then an
// antidote cures both, and the sleeping window goes back to sleep.
TEST(SleepingWindow, TakesThePoisonedHerosHitPointsAsTheFreeRunningOneDoes) {
    struct Poisoned : ShownWindow<> {
        explicit Poisoned(bool sleeps) : ShownWindow({.sleeps = sleeps}) {
            Game& g = w->game();
            g.vars.poison = 1;
            g.items.antidote = 1;
            g.screen.Timer6.interval = 100;
        }

        int hp() const { return static_cast<int>(w->game().player.hp); }
        QString shown() const { return w->findChild<QLabel*>(QStringLiteral("Label5"))->text(); }
        std::uint64_t fired(int n) const { return w->clock().fired(n); }
    };
    Poisoned asleep(true);
    Poisoned free(false);
    for (Poisoned* p : {&asleep, &free}) {
        ASSERT_TRUE(p->show());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return free.hp() <= 40 - 2 * 3; }, 3000));
    const std::uint64_t statusTicks = asleep.fired(1);
    const std::uint64_t poisonTicks = asleep.fired(6);
    const std::uint64_t pictureTicks = asleep.fired(4);
    // Every wake-up of the sleeping window runs a tick: none comes before
    // its tick is due, to spin until it is.
    auto allFired = [&] {
        std::uint64_t all = 0;
        for (int n = 1; n <= 6; ++n)
            all += asleep.fired(n);
        return all;
    };
    std::uint64_t wakeups = 0, idle = 0, seen = allFired();
    {
        QObject counting;
        QObject::connect(asleep.w->wakeTimer(), &QTimer::timeout, &counting, [&] {
            ++wakeups;
            const std::uint64_t now = allFired();
            if (now == seen)
                ++idle;
            seen = now;
        });
        QTest::qWait(1000);
    }
    EXPECT_GT(wakeups, 0u);
    // (One may come while a read waits for the disk: its round runs after.)
    EXPECT_LE(idle, wakeups / 10 + 1)
        << "of " << wakeups << " wake-ups, " << idle << " ran no tick";
    const std::uint64_t poisonedFor = asleep.fired(6) - poisonTicks;
    EXPECT_GE(poisonedFor, 5u) << "the sleeping window's poison ticks in a second";
    EXPECT_LE(asleep.fired(1) - statusTicks, poisonedFor + 1)
        << "one status tick for each poison tick";
    EXPECT_LE(asleep.fired(4) - pictureTicks, poisonedFor + 1)
        << "the picture tick, every millisecond running free, once for each poison tick";

    // The items panel and the antidote, in both at once: from then on
    // neither loses anything, though a poison tick may still come before
    // the status tick that stops it.
    std::map<const Poisoned*, std::pair<int, std::uint64_t>> cured; // hit points, poison ticks
    for (Poisoned* p : {&asleep, &free}) {
        cured[p] = {p->hp(), p->fired(6)};
        p->w->findChild<QPushButton*>("Command8_1")->click();
        p->w->findChild<QPushButton*>("Command13")->click();
        EXPECT_EQ(p->w->game().vars.poison, 2);
    }
    for (Poisoned* p : {&asleep, &free}) {
        const int hp = cured[p].first; // a plain name, for the lambda below to capture
        const std::uint64_t ticks = cured[p].second;
        EXPECT_EQ(hp, 40 - 2 * static_cast<int>(ticks)) << "2 hit points at each poison tick";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !p->w->game().screen.Timer6.running; }, 1000))
            << "the status tick stops the poison";
        EXPECT_TRUE(QTest::qWaitFor([&] { return p->shown() == QString::number(hp); }, 1000))
            << "the status panel shows the hit points, and nothing more is lost";
        EXPECT_EQ(p->hp(), hp);
    }
    // Both were poisoned for the same time, their poison ticks a few
    // milliseconds apart: the same ticks, but for one that fell between
    // the two clicks and one that one of them, held up, ran late.
    const std::uint64_t a = cured[&asleep].second;
    const std::uint64_t b = cured[&free].second;
    EXPECT_LE(std::max(a, b) - std::min(a, b), 2u)
        << a << " poison ticks asleep, " << b << " running free";
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !asleep.w->wakeTimer()->isActive() ||
                   asleep.w->wakeTimer()->remainingTime() > 1000;
        },
        2000))
        << "asleep once cured";
}

} // namespace
} // namespace tarvokia::test
