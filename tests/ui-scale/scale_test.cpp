// The main window at the scale factors of high-density screens: each factor
// runs the real window in a child process (Qt reads the factor once, at
// start), which grabs it and checks that the pictures stay crisp, that the
// window keeps its proportions and that no caption is cut off.
#include "ui/main1.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

#include <cmath>
#include <cstdio>
#include <iostream>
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

int probe(int argc, char** argv) {
    QApplication app(argc, argv);
    double f = std::stod(argc > 2 ? argv[2] : "1");
    Main1 w;
    w.show();
    QElapsedTimer started;
    started.start();
    while (started.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    Report r;
    QImage grab = w.grab().toImage().convertToFormat(QImage::Format_RGB32);
    if (std::abs(grab.devicePixelRatio() - f) > 1e-9) {
        r.fault() << "the window is drawn at " << grab.devicePixelRatio()
                  << " device pixels a pixel\n";
    }
    checkProportions(r, w, f);
    checkPictures(r, w, grab, f);
    checkCaptions(r, w);
    std::cout << r.out.str();
    return r.faults == 0 ? 0 : 1;
}

// ---- The parent: one child per factor. ------------------------------------

struct Child {
    int status = -1;
    std::string output;
};

Child runProbe(const std::string& factor) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("QT_SCALE_FACTOR", factor.c_str(), 1);
        unsetenv("QT_SCREEN_SCALE_FACTORS");
        unsetenv("QT_ENABLE_HIGHDPI_SCALING");
        execl("/proc/self/exe", "scale-probe", "--probe", factor.c_str(), nullptr);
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

class ScaleFactor : public testing::TestWithParam<const char*> {};

TEST_P(ScaleFactor, WindowIsCrispProportionedAndUncut) {
    Child c = runProbe(GetParam());
    EXPECT_TRUE(WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0)
        << "at scale " << GetParam() << ":\n"
        << c.output;
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaleFactor, testing::Values("1", "1.25", "1.5", "2"),
                         [](const testing::TestParamInfo<const char*>& factor) {
                             std::string name = factor.param;
                             for (char& ch : name) {
                                 if (ch == '.') {
                                     ch = '_';
                                 }
                             }
                             return "x" + name;
                         });

} // namespace
} // namespace tarvokia

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--probe") {
        return tarvokia::probe(argc, argv);
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
