// SPDX-License-Identifier: GPL-3.0-or-later
// The main window at the scale factors of high-density screens, on a light
// and on a dark desktop: each runs the real window in a child process (Qt
// reads the factor and the desktop's theme once, at start), which grabs it
// and checks that the pictures stay crisp, that the window keeps its
// proportions, that no caption is cut off, that every text stands out from
// what it is drawn on, and that each frame's border runs through its caption
// and clear of the controls in it. With TARVOKIA_SCREENSHOTS set to a
// folder, each child leaves its grab there.
#include "support/contrast.h"
#include "ui/captionlabel.h"
#include "ui/form1.h"
#include "ui/main1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvokia {
namespace {

// ---- The child: the window at one factor, checked from inside. ----------

// Collects what went wrong; the child prints it and fails when any did.
struct Report {
    std::ostringstream out;
    int faults = 0;

    std::ostream& fault() {
        ++faults;
        return out;
    }
};

QString pictureFile(const std::string& tail) {
    QString rel = QString::fromStdString(tail);
    rel.replace('\\', '/');
    return QCoreApplication::applicationDirPath() + rel;
}

std::set<QRgb> coloursOf(const QImage& img) {
    std::set<QRgb> colours;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            colours.insert(img.pixel(x, y) | 0xff000000u);
        }
    }
    return colours;
}

// The device pixels that lie wholly inside a rectangle of logical pixels.
QRect devicePixelsInside(const QRect& logical, double f) {
    int x0 = static_cast<int>(std::ceil(logical.left() * f));
    int y0 = static_cast<int>(std::ceil(logical.top() * f));
    int x1 = static_cast<int>(std::floor((logical.left() + logical.width()) * f));
    int y1 = static_cast<int>(std::floor((logical.top() + logical.height()) * f));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// The device pixels that a rectangle of logical pixels touches at all.
QRect devicePixelsTouching(const QRect& logical, double f) {
    int x0 = static_cast<int>(std::floor(logical.left() * f));
    int y0 = static_cast<int>(std::floor(logical.top() * f));
    int x1 = static_cast<int>(std::ceil((logical.left() + logical.width()) * f));
    int y1 = static_cast<int>(std::ceil((logical.top() + logical.height()) * f));
    return QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1));
}

// A picture drawn at `origin` (logical pixels in the grab) is crisp when
// every device pixel over it has one of the allowed colours, and the device
// pixel at the centre of each source pixel has that pixel's very colour.
// Pixels of `skip` (a picture lying above) are left to their own check;
// source pixels of colour `clear` are see-through and not compared.
void checkCrisp(Report& r, const char* what, const QImage& grab, double f, const QImage& source,
                QPoint origin, QSize shown, const std::set<QRgb>& allowed, QRect skip = {},
                std::optional<QRgb> clear = std::nullopt) {
    QRect area(origin, shown);
    QRect device = devicePixelsInside(area, f) & grab.rect();
    QRect skipDevice = skip.isNull() ? QRect() : devicePixelsTouching(skip, f);
    int stray = 0;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            if (skipDevice.contains(x, y)) {
                continue;
            }
            QRgb c = grab.pixel(x, y) | 0xff000000u;
            if (!allowed.contains(c) && stray++ < 5) {
                r.fault() << what << ": device pixel " << x << "," << y << " has colour "
                          << std::hex << c << std::dec << ", which the picture does not have\n";
            }
        }
    }
    if (stray > 5) {
        r.fault() << what << ": " << stray << " device pixels in all have a colour of their own\n";
    }

    int wrong = 0;
    for (int j = 0; j < shown.height(); ++j) {
        for (int i = 0; i < shown.width(); ++i) {
            QRgb want = source.pixel(i, j) | 0xff000000u;
            if (clear && want == *clear) {
                continue;
            }
            int x = static_cast<int>(std::floor((origin.x() + i + 0.5) * f));
            int y = static_cast<int>(std::floor((origin.y() + j + 0.5) * f));
            if (!grab.rect().contains(x, y) || skipDevice.contains(x, y)) {
                continue;
            }
            QRgb got = grab.pixel(x, y) | 0xff000000u;
            if (got != want && wrong++ < 5) {
                r.fault() << what << ": source pixel " << i << "," << j << " is " << std::hex
                          << want << " but shows as " << got << std::dec << "\n";
            }
        }
    }
    if (wrong > 5) {
        r.fault() << what << ": " << wrong << " source pixels in all show the wrong colour\n";
    }
}

void checkPictures(Report& r, Main1& w, const QImage& grab, double f) {
    auto* picture2 = w.findChild<QWidget*>(QStringLiteral("picture2"));
    auto* sprite = w.findChild<QWidget*>(QStringLiteral("Picture1"));
    if (!picture2 || !sprite) {
        r.fault() << "the window has no picture2 or no Picture1\n";
        return;
    }
    const Screen& s = w.game().screen;
    QImage screen(pictureFile(s.picture2.tail));
    QImage hero(pictureFile(s.Picture1.picture.tail));
    if (screen.isNull() || hero.isNull()) {
        r.fault() << "cannot read " << s.picture2.tail << " or " << s.Picture1.picture.tail << "\n";
        return;
    }
    screen = screen.convertToFormat(QImage::Format_RGB32);
    hero = hero.convertToFormat(QImage::Format_RGB32);
    const QRgb magenta = 0xffff00ffu;

    QRect inside = picture2->contentsRect();
    QPoint screenAt = picture2->mapTo(&w, inside.topLeft());
    QSize screenShown = inside.size().boundedTo(screen.size());
    QRect heroRect(sprite->mapTo(&w, QPoint(0, 0)), sprite->size());

    std::set<QRgb> screenColours = coloursOf(screen);
    checkCrisp(r, "the world screen", grab, f, screen, screenAt, screenShown, screenColours,
               heroRect);

    // Where the hero is see-through, the screen below shows.
    std::set<QRgb> heroColours = coloursOf(hero);
    heroColours.erase(magenta);
    std::set<QRgb> heroAllowed = heroColours;
    heroAllowed.insert(screenColours.begin(), screenColours.end());
    checkCrisp(r, "the hero", grab, f, hero, heroRect.topLeft(),
               heroRect.size().boundedTo(hero.size()), heroAllowed, {}, magenta);
}

void checkProportions(Report& r, Main1& w, double f) {
    auto* client = w.findChild<QWidget*>(QStringLiteral("client"));
    if (!client) {
        r.fault() << "the window has no client area\n";
        return;
    }
    // 6750 × 4995 twips at 15 twips a pixel.
    const QSize logical(450, 333);
    if (client->size() != logical) {
        r.fault() << "the client area is " << client->width() << " x " << client->height()
                  << " logical pixels instead of 450 x 333\n";
    }
    QPixmap grab = client->grab();
    double wantW = logical.width() * f;
    double wantH = logical.height() * f;
    if (std::abs(grab.width() - wantW) > 1 || std::abs(grab.height() - wantH) > 1) {
        r.fault() << "the client area shows as " << grab.width() << " x " << grab.height()
                  << " device pixels instead of " << wantW << " x " << wantH << "\n";
    }
}

QString shownText(QString caption) {
    // "&File" shows as "File"; "&&" shows as "&".
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove('&');
    caption.replace('\x01', '&');
    return caption;
}

void checkCaptions(Report& r, Main1& w) {
    auto fits = [&](QWidget* widget, const QString& text, int room) {
        QFontMetricsF fm(widget->font(), widget);
        double need = fm.horizontalAdvance(shownText(text));
        if (need > room) {
            r.fault() << widget->metaObject()->className() << " "
                      << widget->objectName().toStdString() << " \"" << text.toStdString()
                      << "\" needs " << need << " pixels but has " << room << " (font "
                      << QFontInfo(widget->font()).family().toStdString() << ")\n";
        }
    };
    for (QLabel* l : w.findChildren<QLabel*>()) {
        if (!l->text().isEmpty()) {
            fits(l, l->text(), l->contentsRect().width());
        }
    }
    for (QPushButton* b : w.findChildren<QPushButton*>()) {
        // The one caption that its box cannot hold in any readable font: the
        // unfinished save-slot button is 36 pixels wide for nine letters, and
        // shows the middle of its name.
        if (b->objectName() == QStringLiteral("Command18")) {
            continue;
        }
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        QRect room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, b);
        fits(b, b->text(), room.width());
    }
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
        fits(g, g->title(), g->contentsRect().width());
    }
}

// The colour most of the device pixels in `device` have.
QRgb commonest(const QImage& grab, QRect device) {
    std::map<QRgb, int> counts;
    for (int y = device.top(); y <= device.bottom(); ++y) {
        for (int x = device.left(); x <= device.right(); ++x) {
            ++counts[grab.pixel(x, y) | 0xff000000u];
        }
    }
    QRgb best = 0;
    int most = 0;
    for (auto [colour, n] : counts) {
        if (n > most) {
            best = colour;
            most = n;
        }
    }
    return best;
}

// The frame's caption, where the style puts it, in the frame's coordinates.
QRect captionRect(QGroupBox* g) {
    QStyleOptionGroupBox opt;
    opt.initFrom(g);
    opt.text = g->title();
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
}

// Every text drawn on the window's own colours (the opaque labels, the
// frames' captions) stands out from what it is drawn on: its colour against
// the colour that fills most of its box in the grab by 4.5:1 or more, and
// its letters, thin strokes smoothed into the background included, by 3:1
// or more at their strongest pixel. The figures go to `figures`.
void checkContrast(Report& r, Main1& w, const QImage& grab, double f, std::ostream& figures) {
    auto check = [&](QWidget* widget, const QString& text, QRect logical) {
        QRect device = devicePixelsInside(logical, f) & grab.rect();
        if (device.isEmpty() || text.isEmpty()) {
            return;
        }
        const QRgb back = commonest(grab, device);
        const QRgb ink = widget->palette().color(QPalette::WindowText).rgb();
        const double nominal = test::contrast(ink, back);
        double drawn = 1;
        for (int y = device.top(); y <= device.bottom(); ++y) {
            for (int x = device.left(); x <= device.right(); ++x) {
                drawn = std::max(drawn, test::contrast(grab.pixel(x, y) | 0xff000000u, back));
            }
        }
        const std::string what =
            widget->objectName().toStdString() + " \"" + text.toStdString() + "\"";
        figures << std::fixed << std::setprecision(2) << what << ": " << std::hex
                << (ink & 0xffffffu) << " on " << (back & 0xffffffu) << std::dec << ", " << nominal
                << ":1, letters " << drawn << ":1\n";
        if (nominal < 4.5 || drawn < 3.0) {
            r.fault() << what << " stands out by only " << nominal << ":1 (its letters " << drawn
                      << ":1)\n";
        }
    };
    for (CaptionLabel* l : w.findChildren<CaptionLabel*>()) {
        if (l->isVisible() && l->autoFillBackground()) {
            check(l, l->text(), l->shownRect().translated(l->mapTo(&w, QPoint(0, 0))));
        }
    }
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
        if (g->isVisible()) {
            check(g, g->title(), captionRect(g).translated(g->mapTo(&w, QPoint(0, 0))));
        }
    }
}

// Each frame's top border runs through the middle of its caption, and every
// control in the frame lies below it and inside the border, so that no
// line crosses a text and no button sticks out over a frame.
void checkFrameLines(Report& r, Main1& w, const QImage& grab, double f) {
    for (QGroupBox* g : w.findChildren<QGroupBox*>()) {
        if (!g->isVisible()) {
            continue;
        }
        const std::string name = g->objectName().toStdString();
        const QPoint at = g->mapTo(&w, QPoint(0, 0));
        // A column right of the caption, clear of the controls.
        const int x = static_cast<int>(std::floor((at.x() + g->width() - 4) * f));
        const int top = static_cast<int>(std::ceil(at.y() * f));
        const QRgb fill = grab.pixel(x, top) | 0xff000000u;
        int line = -1;
        for (int y = top; y < static_cast<int>((at.y() + 14) * f); ++y) {
            if ((grab.pixel(x, y) | 0xff000000u) != fill) {
                line = y;
                break;
            }
        }
        if (line < 0) {
            r.fault() << name << ": no top border within 14 pixels of its top\n";
            continue;
        }
        const double lineAt = line / f - at.y(); // logical pixels below the frame's top
        const QRect caption = captionRect(g);
        if (lineAt <= caption.top() || lineAt >= caption.bottom()) {
            r.fault() << name << ": the top border at " << lineAt
                      << " does not run through the caption (" << caption.top() << " to "
                      << caption.bottom() << ")\n";
        }
        // The border is two lines: the shadow and the light one below it.
        const QRect inside = g->rect().adjusted(2, static_cast<int>(std::ceil(lineAt)) + 2, -2, -2);
        for (QWidget* c : g->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!c->isVisible() || inside.contains(c->geometry())) {
                continue;
            }
            r.fault() << name << ": " << c->objectName().toStdString() << " at " << c->x() << ","
                      << c->y() << " (" << c->width() << " x " << c->height()
                      << ") runs over the border, whose top is at " << lineAt << "\n";
        }
    }
}

// Buttons, text boxes and the slot list keep the light colours they were
// laid out with, whatever the desktop's: on the whole each is drawn light.
void checkLight(Report& r, QWidget& window, const QImage& grab, double f) {
    for (QWidget* c : window.findChildren<QWidget*>()) {
        if (!c->isVisible() || c->window() != &window ||
            !(qobject_cast<QPushButton*>(c) || qobject_cast<QLineEdit*>(c) ||
              qobject_cast<QComboBox*>(c))) {
            continue;
        }
        const QRect device =
            devicePixelsInside(QRect(c->mapTo(&window, QPoint(0, 0)), c->size()), f) & grab.rect();
        if (device.isEmpty()) {
            continue;
        }
        double lightness = 0;
        for (int y = device.top(); y <= device.bottom(); ++y) {
            for (int x = device.left(); x <= device.right(); ++x) {
                lightness += QColor(grab.pixel(x, y)).lightness();
            }
        }
        lightness /= static_cast<double>(device.width()) * device.height();
        if (lightness < 200) {
            r.fault() << window.objectName().toStdString() << " " << c->objectName().toStdString()
                      << " is drawn at a lightness of " << lightness << " of 255, not light\n";
        }
    }
}

QImage grabbed(QWidget& w) {
    return w.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

void settle(int ms) {
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

int probe(int argc, char** argv) {
    QApplication app(argc, argv);
    const std::string factor = argc > 2 ? argv[2] : "1";
    const std::string desktop = argc > 3 ? argv[3] : "light";
    const double f = std::stod(factor);
    Report r;
    // The desktop must be what the run says, or it proves nothing.
    const bool dark = QApplication::palette().color(QPalette::Window).lightness() < 128;
    if (dark != (desktop == "dark")) {
        r.fault() << "the desktop's colours are not " << desktop
                  << " (a dark one needs xvfb-run and qt6-gtk-platformtheme, which "
                     "scripts/setup installs)\n";
    }
    Main1 w(true);
    w.show();
    settle(300);

    QImage grab = grabbed(w);
    if (std::abs(grab.devicePixelRatio() - f) > 1e-9) {
        r.fault() << "the window is drawn at " << grab.devicePixelRatio()
                  << " device pixels a pixel\n";
    }
    std::ostringstream figures;
    checkProportions(r, w, f);
    checkPictures(r, w, grab, f);
    checkCaptions(r, w);
    checkContrast(r, w, grab, f, figures);
    checkFrameLines(r, w, grab, f);
    checkLight(r, w, grab, f);
    const QString shots = qEnvironmentVariable("TARVOKIA_SCREENSHOTS");
    const QString shot =
        shots + QStringLiteral("/window-%1-%2x.png")
                    .arg(QString::fromStdString(desktop), QString::fromStdString(factor));
    if (!shots.isEmpty()) {
        grab.save(shot);
    }

    // And the items panel, with its counts.
    if (auto* items = w.findChild<QPushButton*>(QStringLiteral("Command8_1"))) {
        items->click();
        settle(100);
        grab = grabbed(w);
        checkContrast(r, w, grab, f, figures);
        checkFrameLines(r, w, grab, f);
        if (!shots.isEmpty()) {
            grab.save(QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-items.png")));
        }
    }
    // And the save-slot dialog.
    if (auto* opener = w.findChild<QPushButton*>(QStringLiteral("Command18"))) {
        opener->click();
        settle(100);
        if (QWidget* form = w.form1()) {
            const QImage formGrab = grabbed(*form);
            checkLight(r, *form, formGrab, f);
            if (!shots.isEmpty()) {
                formGrab.save(
                    QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-slots.png")));
            }
            form->close();
        } else {
            r.fault() << "Command18 opens no save-slot dialog\n";
        }
    }
    // And, for the screenshots, a battle: the items panel closed, "fight
    // now", and each message of the battle answered as it comes.
    if (!shots.isEmpty()) {
        auto* back = w.findChild<QPushButton*>(QStringLiteral("Command16"));
        auto* fight = w.findChild<QPushButton*>(QStringLiteral("Command6"));
        if (back && fight) {
            back->click();
            QTimer answer;
            QObject::connect(&answer, &QTimer::timeout, [] {
                if (QWidget* m = QApplication::activeModalWidget()) {
                    m->close();
                }
            });
            answer.start(20);
            fight->click();
            settle(300);
            grabbed(w).save(
                QString(shot).replace(QStringLiteral(".png"), QStringLiteral("-battle.png")));
        }
    }
    std::cout << r.out.str();
    if (qEnvironmentVariableIsSet("TARVOKIA_CONTRAST")) {
        std::cout << figures.str();
    }
    return r.faults == 0 ? 0 : 1;
}

// ---- The parent: one child per factor and desktop. -----------------------

struct Child {
    int status = -1;
    std::string output;
};

struct Run {
    const char* factor;
    const char* desktop; // "light": Qt's own colours; "dark": GNOME's dark theme
};

// As GoogleTest shows a run in the test's name and its failures.
void PrintTo(const Run& run, std::ostream* out) {
    *out << "scale " << run.factor << " on a " << run.desktop << " desktop";
}

std::string self() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

Child runProbe(const Run& run) {
    const std::string exe = self();
    int pipeFds[2];
    if (exe.empty() || pipe(pipeFds) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_SCALE_FACTOR", run.factor, 1);
        unsetenv("QT_SCREEN_SCALE_FACTORS");
        unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        if (std::string(run.desktop) == "dark") {
            // Qt follows GTK's theme as it does on GNOME; GTK needs a display
            // to read it from, which Xvfb gives.
            setenv("QT_QPA_PLATFORMTHEME", "gtk3", 1);
            setenv("GTK_THEME", "Adwaita:dark", 1);
            execlp("xvfb-run", "xvfb-run", "-a", exe.c_str(), "--probe", run.factor, run.desktop,
                   nullptr);
        } else {
            unsetenv("QT_QPA_PLATFORMTHEME");
            unsetenv("GTK_THEME");
            execl(exe.c_str(), "scale-probe", "--probe", run.factor, run.desktop, nullptr);
        }
        _exit(127);
    }
    close(pipeFds[1]);
    Child c;
    char buf[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buf, sizeof buf)) > 0) {
        c.output.append(buf, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    waitpid(pid, &c.status, 0);
    return c;
}

// What a dark desktop needs that a machine may lack (a build chroot with
// fewer packages than scripts/setup installs): Xvfb, for GTK to read its
// theme from, and Qt's GTK platform theme. Empty when it has both.
std::string darkDesktopMissing() {
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        return "no xvfb-run (the package xvfb)";
    }
    const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platformthemes/libqgtk3.so");
    if (!QFileInfo::exists(plugin)) {
        return "no GTK platform theme for Qt (the package qt6-gtk-platformtheme): " +
               plugin.toStdString() + " is missing";
    }
    return "";
}

class ScaleFactor : public testing::TestWithParam<Run> {};

TEST_P(ScaleFactor, WindowIsCrispProportionedUncutAndReadable) {
    if (std::string(GetParam().desktop) == "dark") {
        if (std::string missing = darkDesktopMissing(); !missing.empty()) {
            GTEST_SKIP() << "a dark desktop cannot be had here: " << missing;
        }
    }
    Child c = runProbe(GetParam());
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0)
        << "at scale " << GetParam().factor << " on a " << GetParam().desktop << " desktop:\n"
        << c.output;
}

std::string runName(const testing::TestParamInfo<Run>& run) {
    std::string name = std::string("x") + run.param.factor + "_" + run.param.desktop;
    for (char& ch : name) {
        if (ch == '.') {
            ch = '_';
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaleFactor,
                         testing::Values(Run{"1", "light"}, Run{"1.25", "light"},
                                         Run{"1.5", "light"}, Run{"2", "light"}, Run{"1", "dark"},
                                         Run{"2", "dark"}),
                         runName);

} // namespace
} // namespace tarvokia

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--probe") {
        return tarvokia::probe(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
