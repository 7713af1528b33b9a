// SPDX-License-Identifier: GPL-3.0-or-later
// The real window played at random for a while, its timers really running:
// clicks on the buttons a player can reach, the menu commands but Quit, text
// typed into every text box, and every dialog answered as it opens. It must
// not crash, and its memory must not grow once the game has settled.
#include "ui/form1.h"
#include "ui/main1.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define SOAK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SOAK_ASAN 1
#endif
#endif
#ifdef SOAK_ASAN
// From the sanitizer's allocator: the bytes the program has allocated and
// not yet freed.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace tarvokia {
namespace {

namespace fs = std::filesystem;

// Resident memory, from /proc/self/statm. Under AddressSanitizer freed
// memory sits in quarantine and counts as resident, so there the live heap
// is measured instead.
std::size_t memoryInUse() {
#ifdef SOAK_ASAN
    return __sanitizer_get_current_allocated_bytes();
#else
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

// Types text as key presses, letter by letter; letters that have no key of
// their own come as the text of a key press, as an input method sends them.
void type(QWidget* w, const QString& text) {
    for (char32_t c : text.toUcs4()) {
        const QString letter = QString::fromUcs4(&c, 1);
        if (c < 0x80) {
            QTest::keyClicks(w, letter);
        } else {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, letter);
            QApplication::sendEvent(w, &press);
            QApplication::sendEvent(w, &release);
        }
    }
}

class Player {
  public:
    explicit Player(std::uint64_t seed) : rng_(seed) { open(); }

    // One thing a player might do, when no dialog is in the way.
    void act() {
        if (QApplication::activeModalWidget())
            return;
        if (!main_ || !main_->isVisible())
            open();
        const int what = uniform(0, 99);
        if (what < 70)
            clickButton();
        else if (what < 80)
            typeInto(main_->findChild<QLineEdit*>(chance(2) ? "Text1" : "Text2"));
        else if (what < 86)
            menu();
        else
            useForm1();
    }

    // Closes whichever dialog is open: the prompt gets a name, typed or
    // pasted, and either button; a message box is closed one way or another.
    void answer() {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        if (auto* prompt = qobject_cast<QInputDialog*>(w)) {
            ++counts_["prompts answered"];
            const QString name = randomName();
            if (name.size() < 12) {
                if (auto* edit = prompt->findChild<QLineEdit*>())
                    type(edit, name);
            } else {
                prompt->setTextValue(name);
            }
            if (chance(4))
                prompt->reject();
            else
                prompt->accept();
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            ++counts_["messages closed"];
            if (chance(2))
                box->accept();
            else
                box->reject();
        } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
            dialog->reject();
        } else {
            w->close();
        }
    }

    Main1* main() const { return main_; }
    const std::map<std::string, long long>& counts() const { return counts_; }

    void close() {
        if (Form1* f = main_ ? main_->form1() : nullptr)
            f->close();
        delete main_;
    }

  private:
    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int in) { return uniform(1, in) == 1; }

    void open() {
        delete main_;
        main_ = new Main1(true);
        main_->show();
        ++counts_["windows opened"];
    }

    // A button the mouse can reach: shown, enabled, and not covered by a
    // panel above it. "Exit" would end the game, so it is left alone.
    void clickButton() {
        std::vector<QPushButton*> reachable;
        for (QPushButton* b : main_->findChildren<QPushButton*>()) {
            if (!b->isVisible() || !b->isEnabled() || b->objectName() == "Command5")
                continue;
            const QPoint at = b->mapTo(main_, b->rect().center());
            QWidget* top = main_->childAt(at);
            if (top == b || b->isAncestorOf(top))
                reachable.push_back(b);
        }
        if (reachable.empty())
            return;
        QPushButton* b =
            reachable[static_cast<std::size_t>(uniform(0, static_cast<int>(reachable.size()) - 1))];
        ++counts_["clicks on " + b->objectName().toStdString()];
        QTest::mouseClick(b, Qt::LeftButton);
    }

    void menu() {
        static const char* const commands[] = {"newgame", "newgame", "SaveGame", "LoadGame"};
        const char* name = commands[uniform(0, 3)];
        if (auto* a = main_->findChild<QAction*>(name)) {
            ++counts_[name];
            a->trigger();
        }
    }

    void useForm1() {
        Form1* f = main_->form1();
        if (!f || !f->isVisible())
            return;
        switch (uniform(0, 3)) {
        case 0:
            typeInto(f->text1());
            break;
        case 1:
        case 2:
            if (QLineEdit* edit = f->combo1()->lineEdit()) {
                ++counts_["slot texts typed"];
                typeInto(edit);
            }
            break;
        default:
            ++counts_["Form1 closed"];
            f->close();
        }
    }

    void typeInto(QLineEdit* edit) {
        if (!edit)
            return;
        if (chance(3))
            edit->clear();
        type(edit, randomName().left(8));
    }

    QString randomName() {
        static const QStringList pieces = {
            "a",      "Zo",         "Hero", "\u00e9", "\u20ac", "\u00df", "\u0416\u0438",
            "\u52c7", "\U0001F409", " ",    "-",      "7",
        };
        QString s;
        if (chance(8))
            return s;
        if (chance(10))
            return QString(uniform(100, 3000), QLatin1Char('w'));
        for (int i = uniform(1, 4); i > 0; --i)
            s += pieces[uniform(0, static_cast<int>(pieces.size()) - 1)];
        return s;
    }

    std::mt19937_64 rng_;
    QPointer<Main1> main_;
    std::map<std::string, long long> counts_;
};

double seconds() {
    if (const char* s = std::getenv("SOAK_SECONDS"))
        return std::atof(s);
    return 60;
}

TEST(Soak, TheWindowPlayedAtRandomHoldsAndKeepsItsMemory) {
    // Saves land in a scratch folder.
    std::string folder = (fs::temp_directory_path() / "tarvokia-soak-XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const fs::path before = fs::current_path();
    fs::current_path(folder);

    const double total = seconds();
    const char* seedText = std::getenv("SOAK_SEED");
    const std::uint64_t seed = seedText ? std::strtoull(seedText, nullptr, 10) : 17;
    Player player(seed);
    QTimer clicker, answerer;
    QObject::connect(&clicker, &QTimer::timeout, [&] { player.act(); });
    QObject::connect(&answerer, &QTimer::timeout, [&] { player.answer(); });
    clicker.start(4);
    answerer.start(3);

    // Memory is read every 100 ms. What the game holds at one moment depends
    // on which pictures happen to be on screen (one world screen or two, a
    // monster or none), so the reading after settling is the most of the two
    // seconds up to the tenth, and the reading at the end the least of the
    // last two seconds: what stays between them is growth.
    const double settleAt = std::min(10.0, total / 2);
    std::size_t settled = 0;
    std::size_t lastWindow = SIZE_MAX;
    QElapsedTimer clock;
    clock.start();
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const double t = static_cast<double>(clock.elapsed()) / 1000.0;
        const std::size_t now = memoryInUse();
        if (t > settleAt - 2 && t <= settleAt)
            settled = std::max(settled, now);
        if (t > total - 2)
            lastWindow = std::min(lastWindow, now);
    });
    sampler.start(100);
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(total * 1000), &loop, &QEventLoop::quit);
    loop.exec();
    sampler.stop();
    clicker.stop();
    answerer.stop();
    // A dialog may still be open at the end; close it before looking.
    while (QApplication::activeModalWidget()) {
        player.answer();
        QApplication::processEvents();
    }
    QApplication::processEvents();
    const std::size_t end = std::min(lastWindow, memoryInUse());

    Main1* main = player.main();
    ASSERT_NE(main, nullptr);
    const Game& g = main->game();
    EXPECT_GE(g.vars.mapy.num(), 1);
    EXPECT_LE(g.vars.mapy.num(), 8);
    EXPECT_GE(g.vars.mapx.num(), 1);
    EXPECT_LE(g.vars.mapx.num(), 8);
    EXPECT_TRUE(!g.screen.Frame4 || g.vars.inbattle == 1);

    std::string summary;
    for (const auto& [what, n] : player.counts())
        summary += "  " + what + ": " + std::to_string(n) + "\n";
    std::printf("soak of %.0f s, seed %llu; memory %zu KiB after settling, %zu KiB at the end\n%s",
                total, static_cast<unsigned long long>(seed), settled / 1024, end / 1024,
                summary.c_str());
    EXPECT_GT(player.counts().count("clicks on Command6"), 0u) << summary;
    EXPECT_GT(player.counts().count("messages closed"), 0u) << summary;
    ASSERT_GT(settled, 0u);
    EXPECT_LE(static_cast<double>(end), 1.05 * static_cast<double>(settled))
        << "memory grew from " << settled << " to " << end << " bytes";

    player.close();
    fs::current_path(before);
    fs::remove_all(folder);
}

} // namespace
} // namespace tarvokia
