// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tests share: a host that answers every dialog at once,
// a folder of small stand-in pictures, and the real main window over them.
#pragma once

#include "core/picturenames.h"
#include "ui/form1.h"
#include "ui/main1.h"
#include "ui/picturebox.h"
#include "ui/picturecache.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tarvokia::test {

// Records each message and answers each prompt from a queue. Every draw is
// taken from `draws`, then `fallback` (0.0: every roll comes out 1, so no
// encounter starts on a step unless a test asks for one).
class AnsweringHost : public QtHost {
  public:
    using QtHost::QtHost;

    std::vector<std::string> messages;
    std::vector<std::string> prompts;
    std::deque<std::string> answers;
    std::deque<double> draws;
    double fallback = 0.0;
    std::function<void(const std::string&)> onMessage;

    double nextDraw() override {
        if (draws.empty())
            return fallback;
        const double r = draws.front();
        draws.pop_front();
        return r;
    }

  protected:
    void showMessage(const QString& text) override {
        messages.push_back(text.toStdString());
        if (onMessage)
            onMessage(messages.back());
    }
    QString askText(const QString& prompt) override {
        prompts.push_back(prompt.toStdString());
        if (answers.empty())
            return {};
        const std::string a = answers.front();
        answers.pop_front();
        return QString::fromStdString(a);
    }
};

inline QString fileName(std::string_view tail) {
    const QString t = QString::fromUtf8(tail.data(), static_cast<qsizetype>(tail.size()));
    return t.mid(t.lastIndexOf(QLatin1Char('\\')) + 1);
}

// Plain pictures of the right sizes: screens 298 x 200 in a colour of
// their own, the hero 25 x 39 and the monsters 57 x 57 on magenta.
inline void writePictures(const QString& folder, const std::set<QString>& skip = {}) {
    QDir(folder).mkpath(QStringLiteral("bmp"));
    int n = 0;
    for (std::string_view tail : pics::all) {
        const QString name = fileName(tail);
        ++n;
        if (skip.contains(name))
            continue;
        QImage img;
        if (name.startsWith(QLatin1String("yorlf"))) {
            img = QImage(25, 39, QImage::Format_RGB32);
            img.fill(QColor(0xFF, 0x00, 0xFF));
            QPainter(&img).fillRect(6, 4, 13, 32, name == "yorlf1.bmp" ? Qt::blue : Qt::darkBlue);
        } else if (name.contains(QLatin1String("f1"))) {
            img = QImage(57, 57, QImage::Format_RGB32);
            img.fill(QColor(0xFF, 0x00, 0xFF));
            QPainter(&img).fillRect(10, 20, 37, 30, QColor::fromHsv(n * 18 % 360, 200, 200));
        } else {
            img = QImage(298, 200, QImage::Format_RGB32);
            img.fill(QColor::fromHsv(n * 18 % 360, 120, 180));
        }
        ASSERT_TRUE(img.save(folder + QStringLiteral("/bmp/") + name, "BMP"));
    }
}

inline void flushDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) : QObject(w) { w->installEventFilter(this); }
    int count = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The real main window over a folder of stand-in pictures, with a host of
// its own: `H` answers every dialog (AnsweringHost) or shows the real ones
// (QtHost). Whatever windows of the game are left go with it.
template <class H = AnsweringHost> class ShownWindow {
  public:
    struct Made {
        bool sleeps = true;
        // Pictures missing at start-up.
        std::set<QString> skip = {};
        // Puts something other than a picture where some pictures belong.
        std::function<void(const QString& bmp)> breakPictures = {};
        // Sets the host up before the window starts.
        std::function<void(H&)> beforeWindow = {};
    };

    ShownWindow() = default;
    explicit ShownWindow(const Made& m) { open(m); }
    ~ShownWindow() { close(); }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;

    void open(const Made& m) {
        ASSERT_TRUE(dir.isValid());
        writePictures(dir.path(), m.skip);
        if (m.breakPictures)
            m.breakPictures(dir.path() + QStringLiteral("/bmp"));
        host = std::make_shared<H>(dir.path());
        if (m.beforeWindow)
            m.beforeWindow(*host);
        w = new Main1(m.sleeps, host);
    }
    // A new window over the same pictures and host, in place of the last.
    void reopen(bool sleeps) {
        delete w.data();
        flushDeletes();
        w = new Main1(sleeps, host);
    }
    // Shows the window; whether it came on the screen.
    bool show() const {
        w->show();
        return QTest::qWaitForWindowExposed(w);
    }
    void close() {
        if (w)
            delete w.data();
        // A dialog takes its own pop-ups with it, so only the dialogs are
        // picked out first, then deleted.
        std::vector<QPointer<Form1>> forms;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Form1*>(top))
                forms.emplace_back(f);
        for (QPointer<Form1>& f : forms)
            delete f.data();
        flushDeletes();
    }

    QTemporaryDir dir;
    std::shared_ptr<H> host;
    QPointer<Main1> w;
};

class WindowTest : public testing::Test, protected ShownWindow<> {
  protected:
    void SetUp() override {
        open({.sleeps = sleeps(), .skip = skip(), .breakPictures = [this](const QString& bmp) {
                  breakPictures(bmp);
              }});
    }
    void TearDown() override { close(); }
    virtual bool sleeps() const { return true; }
    virtual std::set<QString> skip() const { return {}; }
    // Puts something other than a picture where some pictures belong.
    virtual void breakPictures(const QString& /*folder*/) {}

    template <class T = QWidget> T* find(const char* name) const {
        T* c = w->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    QString caption(const char* label) const { return find<QLabel>(label)->text(); }
    PictureBox* box(const char* name) const { return find<PictureBox>(name); }
    void click(const char* button) const {
        QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton);
    }
    // The picture the host gives for a tail, which is what a box shows.
    const Bitmap* picture(std::string_view tail) const {
        return host->readPicture(std::string(tail)).get();
    }
    std::vector<Form1*> openForms() const {
        std::vector<Form1*> v;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<Form1*>(top); f && f->isVisible())
                v.push_back(f);
        return v;
    }
};

} // namespace tarvokia::test
