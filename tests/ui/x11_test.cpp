// SPDX-License-Identifier: GPL-3.0-or-later
// The window on a real X display (Xvfb), bare or under a window manager
// (openbox): what only the X server's own events show. The close box's
// message and a click come through the display as the player's would, and
// the first message over the window opens at once where no window manager
// is there to frame the window.
#include "ui/fixture.h"
#include "ui/windowmanager.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstring>
#include <future>
#include <iostream>
#include <xcb/xcb.h>

namespace tarvokia::test {
namespace {

xcb_connection_t* display() {
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(const char* name) {
    xcb_connection_t* c = display();
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(r);
    return a;
}

// What a window manager sends the window when the player clicks its close
// box.
void pressCloseBox(QWindow* w) {
    xcb_client_message_event_t e{};
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = static_cast<xcb_window_t>(w->winId());
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(display(), 0, e.window, XCB_EVENT_MASK_NO_EVENT,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(display());
}

// A click of the pointer through the X server, as the mouse gives it.
void clickThroughTheDisplay(QPoint global) {
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("--sync"),
                       QString::number(global.x()), QString::number(global.y()),
                       QStringLiteral("click"), QStringLiteral("1")});
}

// Keys through the X server, as the keyboard gives them, to the window
// that has the keyboard.
void typeThroughTheDisplay(const char* keys) {
    QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--delay"),
                                                  QStringLiteral("20"), QString::fromLatin1(keys)});
}

// A job of the disk that does not end until the test lets it go.
struct Blocking {
    std::promise<void> go;
    std::shared_future<void> wait = go.get_future().share();
    std::function<void()> job() {
        return [w = wait] { w.wait(); };
    }
};

class OnX : public testing::Test {
  protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "not on an X display";
    }
    void TearDown() override { stopOpenbox(); }
    void startOpenbox() {
        openbox_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(openbox_.waitForStarted(5000));
        ASSERT_TRUE(QTest::qWaitFor([] { return windowManagerRuns(); }, 5000));
        // It names itself before it has finished starting: a window shown
        // in between may never be taken.
        QTest::qWait(300);
    }
    // Gone at once, as a window manager that dies goes: its word stays on
    // the root window.
    void stopOpenbox() {
        if (openbox_.state() == QProcess::NotRunning)
            return;
        openbox_.kill();
        openbox_.waitForFinished(5000);
    }

    QProcess openbox_;
};

// By the keyboard through a bare display (first, before any window manager
// has run and left its word on the root window): Space on "E" walks until a
// monster comes, Enter closes its message, and the keyboard is back on the
// window, on "Atack", though no window manager gives it back.
TEST_F(OnX, AKeyboardPlayerWalksIntoABattleAndGoesOnFromAtack) {
    ShownWindow<> shown({.sleeps = true});
    shown.host->realBoxes = true;
    // Two steps meet no monster, the third a Green Slime; the hero strikes
    // first.
    shown.host->draws = {0.0, 0.0, 0.86, 0.1, 0.1};
    ASSERT_TRUE(shown.show());
    shown.w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown.w));
    auto* east = shown.w->findChild<QWidget*>(QStringLiteral("Command4"));
    auto* atack = shown.w->findChild<QWidget*>(QStringLiteral("Command7"));
    east->setFocus(Qt::TabFocusReason);
    // The message opens in the middle of the third step; Enter, once the
    // message has the keyboard, closes it.
    int answered = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || answered > 0 || QApplication::activeWindow() != box)
            return;
        ++answered;
        typeThroughTheDisplay("Return");
    });
    answer.start(20);
    for (int step = 0; step < 3; ++step) {
        typeThroughTheDisplay("space");
        QTest::qWait(100);
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return answered == 1 && !QApplication::activeModalWidget(); }, 3000))
        << shown.host->messages.size() << " messages, " << answered << " answered";
    answer.stop();
    ASSERT_TRUE(QTest::qWaitForWindowActive(shown.w));
    EXPECT_EQ(QApplication::focusWidget(), atack);
    // The display's own keyboard is the window's again.
    QProcess focus;
    focus.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    ASSERT_TRUE(focus.waitForFinished(5000));
    EXPECT_EQ(focus.readAll().trimmed().toULongLong(), shown.w->winId());
    EXPECT_EQ(shown.host->messages, std::vector<std::string>{"You are  being atacked!"});
}

TEST_F(OnX, AWindowManagerRunsOnlyWhileTheRootWindowNamesALiveOne) {
    EXPECT_FALSE(windowManagerRuns()) << "a bare display";
    startOpenbox();
    EXPECT_TRUE(windowManagerRuns());
    stopOpenbox();
    EXPECT_FALSE(windowManagerRuns()) << "the window it named is gone";
}

// After "fight now", the first message over a new window: at once on a bare
// display, where no frame ever comes; under a window manager once it has
// framed the window, so that the message opens centred over it.
TEST_F(OnX, TheFirstMessageWaitsForAFrameOnlyWhileAWindowManagerRuns) {
    for (const bool managed : {true, false}) {
        SCOPED_TRACE(managed ? "under openbox" : "on a bare display");
        if (managed)
            startOpenbox();
        else
            stopOpenbox();
        ShownWindow<QtHost> shown({.sleeps = true});
        ASSERT_TRUE(shown.show());
        QElapsedTimer sinceClick;
        qint64 openedAfter = -1;
        bool framed = false;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || openedAfter >= 0)
                return;
            openedAfter = sinceClick.elapsed();
            framed = !shown.w->windowHandle()->frameMargins().isNull();
            box->accept();
        });
        look.start(2);
        sinceClick.start();
        shown.w->findChild<QPushButton*>(QStringLiteral("Command6"))->click();
        look.stop();
        ASSERT_GE(openedAfter, 0);
        std::cout << (managed ? "under openbox" : "on a bare display")
                  << ": the first message opened after " << openedAfter << " ms\n";
        if (managed) {
            EXPECT_TRUE(framed);
        } else {
            EXPECT_FALSE(framed);
            EXPECT_LT(openedAfter, 300);
        }
    }
}

class DiskWaitOnX : public OnX {
  protected:
    void SetUp() override {
        OnX::SetUp();
        if (IsSkipped())
            return;
        shown.open({.sleeps = false});
        ASSERT_TRUE(shown.show());
        ASSERT_TRUE(shown.host->settle());
    }
    void TearDown() override {
        shown.close();
        OnX::TearDown();
    }
    ShownWindow<> shown;
};

// The close box 0.1 s into a job that hangs: the window goes at once, not
// at the half second when the waiting sign shows.
TEST_F(DiskWaitOnX, TheCloseBoxClosesTheWindowAtOnceWhileAJobHangs) {
    Blocking disk;
    QElapsedTimer sinceClose;
    qint64 goneAfter = -1;
    QObject::connect(shown.w->windowHandle(), &QWindow::visibleChanged, [&](bool visible) {
        if (!visible && goneAfter < 0)
            goneAfter = sinceClose.elapsed();
    });
    QTimer::singleShot(100, shown.w, [&] {
        sinceClose.start();
        pressCloseBox(shown.w->windowHandle());
    });
    QTimer::singleShot(2000, [&] { disk.go.set_value(); });
    EXPECT_FALSE(shown.host->fileWork("/far/away", disk.job()));
    EXPECT_GE(goneAfter, 0);
    EXPECT_LT(goneAfter, 150);
    std::cout << "the window went " << goneAfter << " ms after the close box\n";
    EXPECT_TRUE(shown.host->settle());
}

// A click through the display 0.1 s into a save that lasts 0.6 s is taken
// once, after it.
TEST_F(DiskWaitOnX, AClickGivenDuringAShortJobIsTakenOnceAfterIt) {
    Blocking disk;
    auto* east = shown.w->findChild<QWidget*>(QStringLiteral("Command4"));
    auto* sprite = shown.w->findChild<QWidget*>(QStringLiteral("Picture1"));
    const QPoint spriteAt = sprite->pos();
    QPoint duringJob;
    QTimer::singleShot(100, shown.w,
                       [&] { clickThroughTheDisplay(east->mapToGlobal(east->rect().center())); });
    QTimer::singleShot(400, shown.w, [&] { duringJob = sprite->pos(); });
    QTimer::singleShot(600, [&] { disk.go.set_value(); });
    EXPECT_TRUE(shown.host->fileWork("/far/away", disk.job()));
    EXPECT_EQ(duringJob, spriteAt);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sprite->pos() != spriteAt; }, 1000));
    QTest::qWait(100);
    EXPECT_EQ(sprite->pos(), spriteAt + QPoint(28, 0)) << "one step, once";
}

} // namespace
} // namespace tarvokia::test
