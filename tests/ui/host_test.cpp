// SPDX-License-Identifier: GPL-3.0-or-later
// The window's host: real dialogs, pictures read from the program's folder
// and decoded once per version of a file, and the timers held back while a
// dialog is open.
#include "fixture.h"

#include <QClipboard>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <thread>
#include <unistd.h>

namespace tarvokia::test {
namespace {

// Waits for the modal dialog to open, lets `look` see it, then closes it
// the way `answer` says. Gives up (and rejects whatever is open) after a
// few seconds so that a broken dialog cannot hang the tests.
void whenModalOpens(const std::function<void(QWidget*)>& look) {
    auto* poll = new QTimer;
    auto started = std::chrono::steady_clock::now();
    QObject::connect(poll, &QTimer::timeout, [poll, look, started] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m) {
            if (std::chrono::steady_clock::now() - started > std::chrono::seconds(5)) {
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        look(m);
    });
    poll->start(5);
}

TEST(QtHostDialogs, MessageBoxIsCaptionedWithOneOkButtonAndNoIcon) {
    QtHost host;
    bool seen = false;
    whenModalOpens([&](QWidget* m) {
        seen = true;
        auto* box = qobject_cast<QMessageBox*>(m);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(host.inDialog());
        EXPECT_EQ(box->windowTitle(), "Tarvokia");
        EXPECT_EQ(box->text(), "You are  being atacked!");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_TRUE(box->button(QMessageBox::Ok)->icon().isNull());
        EXPECT_EQ(box->button(QMessageBox::Ok)->text(), "OK");
        EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    host.message("You are  being atacked!");
    EXPECT_TRUE(seen);
    EXPECT_FALSE(host.inDialog());
}

// The message of the save-slot dialog sits over that dialog, not over the
// main window: once its OK is pressed, the dialog is still the window on
// top, where the player was typing. (Under a window manager:
// ui_slot_message_keeps_the_dialog_on_top.)
TEST(QtHostDialogs, SlotMessageSitsOverTheSlotDialog) {
    ShownWindow<QtHost> shown({.sleeps = true});
    ASSERT_TRUE(shown.show());
    const QPointer<Main1>& w = shown.w;
    QtHost* host = shown.host.get();
    QTest::mouseClick(w->findChild<QAbstractButton*>("Command18"), Qt::LeftButton);
    QPointer<Form1> form = w->form1();
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));

    QWidget* parent = nullptr;
    QWindow* transientParent = nullptr;
    QString text;
    whenModalOpens([&](QWidget* m) {
        parent = m->parentWidget();
        transientParent = m->windowHandle() ? m->windowHandle()->transientParent() : nullptr;
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        } else {
            m->close();
        }
    });
    QTest::keyClicks(form->combo1()->lineEdit(), "x");
    EXPECT_EQ(text, "Slot - 1");
    EXPECT_EQ(parent, form.data());
    // The window manager keeps a window's transient above it, and gives the
    // focus back to it when the transient closes.
    EXPECT_EQ(transientParent, form->windowHandle());

    // The main window's own messages still sit over the main window.
    parent = nullptr;
    whenModalOpens([&](QWidget* m) {
        parent = m->parentWidget();
        m->close();
    });
    host->message("You cant run");
    EXPECT_EQ(parent, w.data());
}

TEST(QtHostDialogs, PromptGivesTheTextOnOkAndNothingOnCancel) {
    struct Case {
        const char* typed;
        bool ok;
        std::string answer;
    };
    const Case cases[] = {{"Yorl", true, "Yorl"}, {"Yorl", false, ""}, {"", true, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.ok ? " OK" : " Cancel"));
        QtHost host;
        whenModalOpens([&](QWidget* m) {
            auto* dlg = qobject_cast<QInputDialog*>(m);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Tarvokia");
            EXPECT_EQ(dlg->labelText(), "Enter your players name now.");
            EXPECT_EQ(dlg->windowModality(), Qt::ApplicationModal);
            auto* field = dlg->findChild<QLineEdit*>();
            ASSERT_NE(field, nullptr);
            EXPECT_TRUE(field->text().isEmpty());
            QTest::keyClicks(field, c.typed);
            auto* buttons = dlg->findChild<QDialogButtonBox*>();
            ASSERT_NE(buttons, nullptr);
            QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
            QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel);
            ASSERT_TRUE(ok && cancel);
            EXPECT_EQ(ok->text(), "OK");
            EXPECT_EQ(cancel->text(), "Cancel");
            QTest::mouseClick(c.ok ? ok : cancel, Qt::LeftButton);
        });
        EXPECT_EQ(host.input("Enter your players name now."), c.answer);
    }
}

TEST(QtHostDialogs, PromptTakesANameOfAnyLength) {
    // Far past the 32,767 letters a line edit holds unless told otherwise,
    // pasted in and then typed on.
    const QString name = QString(40000, QLatin1Char('a')) + QStringLiteral("z");
    QtHost host;
    whenModalOpens([&](QWidget* m) {
        auto* field = m->findChild<QLineEdit*>();
        ASSERT_NE(field, nullptr);
        QGuiApplication::clipboard()->setText(name.left(40000));
        field->paste();
        QTest::keyClicks(field, "z");
        EXPECT_EQ(field->text().size(), 40001);
        auto* buttons = m->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    const std::string answer = host.input("Enter your players name now.");
    EXPECT_EQ(answer.size(), 40001u);
    EXPECT_TRUE(answer == name.toStdString());
}

TEST(QtHostDialogs, TimerTicksAreDroppedWhileAMessageBoxIsOpen) {
    ShownWindow<QtHost> shown({.sleeps = true});
    ASSERT_TRUE(shown.show());
    const QPointer<Main1>& w = shown.w;
    QTest::qWait(10);
    std::uint64_t loadsBefore = 0, loadsAfter = 0;
    bool sawBox = false;
    whenModalOpens([&](QWidget* m) {
        sawBox = qobject_cast<QMessageBox*>(m) != nullptr;
        loadsBefore = w->game().loads;
        w->tick(1); // the status tick loads a picture each time it runs
        w->tick(4);
        QTest::qWait(30); // and the real timers keep falling due
        loadsAfter = w->game().loads;
        m->close();
    });
    QTest::mouseClick(w->findChild<QAbstractButton*>("Command6"), Qt::LeftButton);
    EXPECT_TRUE(sawBox);
    EXPECT_EQ(loadsAfter, loadsBefore);
    // Once it is closed the ticks come again (the status tick shows the
    // other walking picture).
    const std::uint64_t closedAt = w->game().loads;
    w->game().vars.walkframe = w->game().vars.walkframe == 1 ? 2 : 1;
    w->tick(1);
    EXPECT_GT(w->game().loads, closedAt);
}

class Pictures : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        writePictures(dir.path());
    }
    QTemporaryDir dir;
};

TEST_F(Pictures, TheFolderOfTheProgramByDefaultAndTailsWithSlashes) {
    EXPECT_EQ(QtHost().folder(), QCoreApplication::applicationDirPath());
    QtHost host(dir.path());
    EXPECT_EQ(host.picturePath("\\bmp\\n.bmp"), dir.path() + "/bmp/n.bmp");
    auto bmp = host.readPicture("\\bmp\\n.bmp");
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->width(), 298);
    EXPECT_EQ(bmp->height(), 200);
}

TEST_F(Pictures, DecodedOnceWhileTheFileStaysTheSame) {
    QtHost host(dir.path());
    const std::string tail = "\\bmp\\gg.bmp";
    auto first = host.readPicture(tail);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(host.readPicture(tail), first);

    // A new version of the file, even of the same size, is read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QImage other(298, 200, QImage::Format_RGB32);
    other.fill(Qt::red);
    ASSERT_TRUE(other.save(dir.path() + "/bmp/gg.bmp", "BMP"));
    auto second = host.readPicture(tail);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(dynamic_cast<const QtBitmap&>(*second).image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(host.readPicture(tail), second);

    struct Broken {
        const char* what;
        std::function<void(const QString&)> make;
    };
    const Broken broken[] = {
        {"gone", [](const QString& p) { QFile::remove(p); }},
        {"not a picture",
         [](const QString& p) {
             QFile f(p);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("not a bitmap");
         }},
        {"a folder", [](const QString& p) { QDir().mkpath(p); }},
    };
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        const QString path = dir.path() + "/bmp/gg.bmp";
        QFile::remove(path);
        QDir().rmdir(path);
        b.make(path);
        EXPECT_EQ(host.readPicture(tail), nullptr);
        EXPECT_EQ(host.readPicture(tail), nullptr);
    }
    EXPECT_EQ(host.readPicture("\\bmp\\nothere.bmp"), nullptr);
}

// The host keeps the decoded picture while nothing on the way to the file
// has changed; every way of changing what the path shows must be noticed.
TEST_F(Pictures, EveryWayOfChangingTheFileIsSeen) {
    const QString bmp = dir.path() + "/bmp";
    const QString file = bmp + "/gg.bmp";
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    auto picture = [](const QColor& c) {
        QImage img(298, 200, QImage::Format_RGB32);
        img.fill(c);
        return img;
    };
    struct Way {
        const char* what;
        std::function<void(const QColor&)> change;
    };
    const Way ways[] = {
        {"its folder swapped for another",
         [&](const QColor& c) {
             const QString fresh = dir.path() + "/fresh";
             QDir().mkpath(fresh);
             ASSERT_TRUE(picture(c).save(fresh + "/gg.bmp", "BMP"));
             ASSERT_EQ(::rename(QFile::encodeName(bmp), QFile::encodeName(dir.path() + "/old")), 0);
             ASSERT_EQ(::rename(QFile::encodeName(fresh), QFile::encodeName(bmp)), 0);
             QDir(dir.path() + "/old").removeRecursively();
         }},
        // In place, in the folder that came last: it is watched too.
        {"rewritten in place", [&](const QColor& c) { ASSERT_TRUE(picture(c).save(file, "BMP")); }},
        {"replaced by a rename",
         [&](const QColor& c) {
             ASSERT_TRUE(picture(c).save(bmp + "/new.bmp", "BMP"));
             ASSERT_EQ(::rename(QFile::encodeName(bmp + "/new.bmp"), QFile::encodeName(file)), 0);
         }},
        {"a link to a file elsewhere, which is rewritten",
         [&](const QColor& c) {
             const QString target = elsewhere.path() + "/gg.bmp";
             if (!QFileInfo(file).isSymLink()) {
                 ASSERT_TRUE(QFile::remove(file));
                 // The link named `file` leads to `target`.
                 // NOLINTNEXTLINE(readability-suspicious-call-argument)
                 ASSERT_TRUE(QFile::link(target, file));
             }
             ASSERT_TRUE(picture(c).save(target, "BMP"));
         }},
        {"a second name elsewhere, through which it is rewritten",
         [&](const QColor& c) {
             const QString other = elsewhere.path() + "/hard.bmp";
             if (!QFile::exists(other)) {
                 QFile::remove(file);
                 ASSERT_TRUE(picture(Qt::white).save(other, "BMP"));
                 ASSERT_EQ(::link(QFile::encodeName(other), QFile::encodeName(file)), 0);
             }
             ASSERT_TRUE(picture(c).save(other, "BMP"));
         }},
        // The bmp folder a link to a folder elsewhere, and a folder above
        // that one replaced: no folder on the way as the game spells it sees
        // anything, the folders on the real way do.
        {"its folder a link elsewhere, and a folder above the real one replaced",
         [&](const QColor& c) {
             const QString real = elsewhere.path() + "/a/pics";
             if (!QFileInfo(bmp).isSymLink()) {
                 ASSERT_TRUE(QDir(bmp).removeRecursively());
                 ASSERT_TRUE(QDir().mkpath(real));
                 ASSERT_TRUE(QFile::link(real, bmp));
             }
             const QString next = elsewhere.path() + "/next";
             ASSERT_TRUE(QDir().mkpath(next + "/pics"));
             ASSERT_TRUE(picture(c).save(next + "/pics/gg.bmp", "BMP"));
             QDir(elsewhere.path() + "/gone").removeRecursively();
             ASSERT_EQ(::rename(QFile::encodeName(elsewhere.path() + "/a"),
                                QFile::encodeName(elsewhere.path() + "/gone")),
                       0);
             ASSERT_EQ(
                 ::rename(QFile::encodeName(next), QFile::encodeName(elsewhere.path() + "/a")), 0);
         }},
    };
    QtHost host(dir.path());
    const std::string tail = "\\bmp\\gg.bmp";
    auto shown = [&] {
        auto b = host.readPicture(tail);
        return b ? dynamic_cast<const QtBitmap&>(*b).image().pixelColor(0, 0) : QColor();
    };
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (const Way& w : ways) {
        SCOPED_TRACE(w.what);
        auto before = host.readPicture(tail); // keep it shown, as a picture box would
        for (const QColor& c : colours) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            w.change(c);
            EXPECT_EQ(shown(), c);
            before = host.readPicture(tail);
            // And again while nothing changes: the same picture.
            EXPECT_EQ(host.readPicture(tail), before);
        }
    }
}

// Where no notice can come (a mount over the folder, a network file
// system), the once-a-second look at the shown pictures sees the change.
TEST_F(Pictures, ALookAtTheShownPicturesSeesAChangeNoNoticeReported) {
    PictureCache cache(QFile::encodeName(dir.path()).toStdString(), false);
    const std::string tail = "\\bmp\\gg.bmp";
    auto shown = cache.read(tail);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(cache.files().needsLooking());
    EXPECT_FALSE(cache.files().lookAgain());
    EXPECT_EQ(cache.read(tail), shown) << "unchanged: the same image";

    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QImage other(298, 200, QImage::Format_RGB32);
    other.fill(Qt::red);
    ASSERT_TRUE(other.save(dir.path() + "/bmp/gg.bmp", "BMP"));
    EXPECT_TRUE(cache.files().lookAgain());
    auto now = cache.read(tail);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->image().pixelColor(0, 0), QColor(Qt::red));
    EXPECT_FALSE(cache.files().lookAgain());

    // A picture that was missing and comes back.
    ASSERT_TRUE(QFile::remove(dir.path() + "/bmp/gg.bmp"));
    now.reset();
    shown.reset();
    EXPECT_EQ(cache.read(tail), nullptr);
    ASSERT_TRUE(other.save(dir.path() + "/bmp/gg.bmp", "BMP"));
    EXPECT_TRUE(cache.files().lookAgain());
    EXPECT_NE(cache.read(tail), nullptr);
}

TEST_F(Pictures, SpritesSeeThroughPureMagentaOnly) {
    QImage img(3, 1, QImage::Format_RGB32);
    img.setPixelColor(0, 0, QColor(0xFF, 0x00, 0xFF));
    img.setPixelColor(1, 0, QColor(0xFE, 0x00, 0xFF));
    img.setPixelColor(2, 0, QColor(0x00, 0x00, 0x00));
    const QtBitmap bmp(img);
    EXPECT_EQ(bmp.sprite().pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(bmp.sprite().pixelColor(1, 0), QColor(0xFE, 0x00, 0xFF));
    EXPECT_EQ(bmp.sprite().pixelColor(2, 0), QColor(Qt::black));
    // Held once: the sprite form is the picture's only image, and a box that
    // is no sprite still shows its magenta, over whatever lies beneath.
    EXPECT_EQ(bmp.image().constBits(), bmp.sprite().constBits());
    QImage plain(3, 1, QImage::Format_RGB32);
    plain.fill(Qt::green);
    {
        QPainter p(&plain);
        bmp.draw(p, QPoint(0, 0), false);
    }
    EXPECT_EQ(plain.pixelColor(0, 0), QColor(0xFF, 0x00, 0xFF));
    EXPECT_EQ(plain.pixelColor(1, 0), QColor(0xFE, 0x00, 0xFF));
    EXPECT_EQ(plain.pixelColor(2, 0), QColor(Qt::black));
}

TEST_F(Pictures, BoxesPaintAtTheirOwnSizeFromTheTopLeftUnscaled) {
    QtHost host(dir.path());
    auto hero = host.readPicture(std::string(pics::hero1));
    ASSERT_NE(hero, nullptr);
    QWidget back;
    back.resize(100, 100);
    QPalette p = back.palette();
    p.setColor(QPalette::Window, Qt::green);
    back.setPalette(p);
    back.setAutoFillBackground(true);

    PictureBox sprite(&back, {.border = false, .autoSize = true, .sprite = true});
    sprite.setGeometry(10, 10, 80, 80);
    EXPECT_TRUE(sprite.setPicture(hero));
    EXPECT_FALSE(sprite.setPicture(hero)); // the same picture changes nothing
    EXPECT_EQ(sprite.size(), QSize(25, 39));

    PictureBox framed(&back, {.border = true});
    framed.setGeometry(40, 10, 50, 80);
    framed.setPicture(hero);
    EXPECT_EQ(framed.size(), QSize(50, 80)); // a box that does not size itself

    const QImage shot = back.grab().toImage();
    // The sprite's magenta corner shows the background; its body is drawn
    // at the top-left, pixel for pixel.
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(Qt::green));
    EXPECT_EQ(shot.pixelColor(10 + 6, 10 + 4), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10 + 18, 10 + 35), QColor(Qt::blue));
    EXPECT_EQ(shot.pixelColor(10 + 19, 10 + 36), QColor(Qt::green));
    // Inside the border, a box that is no sprite shows the magenta as it is.
    const QPoint inside = QPoint(40, 10) + framed.contentsRect().topLeft();
    EXPECT_EQ(shot.pixelColor(inside), QColor(0xFF, 0x00, 0xFF));
    EXPECT_EQ(shot.pixelColor(inside + QPoint(6, 4)), QColor(Qt::blue));

    // Scaled up for a dense screen, the picture stays crisp: every pixel is
    // one of the picture's own colours, none blended.
    QImage dense(framed.size() * 2, QImage::Format_ARGB32);
    dense.setDevicePixelRatio(2);
    dense.fill(Qt::white);
    framed.render(&dense);
    const QRect scaled(framed.contentsRect().topLeft() * 2, QSize(25, 39) * 2);
    int odd = 0;
    for (int y = scaled.top(); y <= scaled.bottom(); ++y)
        for (int x = scaled.left(); x <= scaled.right(); ++x) {
            const QColor c = dense.pixelColor(x, y);
            if (c != QColor(0xFF, 0x00, 0xFF) && c != QColor(Qt::blue))
                ++odd;
        }
    EXPECT_EQ(odd, 0);

    // A failed load empties the box and it keeps its size.
    EXPECT_TRUE(sprite.setPicture(nullptr));
    EXPECT_EQ(sprite.size(), QSize(25, 39));
    EXPECT_EQ(back.grab().toImage().pixelColor(10 + 6, 10 + 4), QColor(Qt::green));
}

} // namespace
} // namespace tarvokia::test
