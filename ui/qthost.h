// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the game's host. It wires the parts together: the
// dialogs (dialogs.h), the dice on the time of day (clockdice.h), the
// pictures read from the bmp folder beside the program (picturereads.h)
// and the save's file work (filework.h), the disk's part of both done by
// the game's one worker thread while the window waits (diskwait.h).
#pragma once

#include "core/game.h"
#include "ui/clockdice.h"
#include "ui/diskwait.h"
#include "ui/filework.h"
#include "ui/picturereads.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace tarvokia {

class QtHost : public Host {
  public:
    // What the window this host serves hands it, so that the host never
    // reaches into the window. Each is called only while `widget` lives.
    struct Window {
        QPointer<QWidget> widget; // dialogs sit over it
        // Before a dialog opens: the widgets brought in line with the game,
        // so the window shows the moment the dialog opens.
        std::function<void()> beforeDialog;
        // A dialog has closed: something came from outside.
        std::function<void()> afterDialog;
        std::function<void()> close;
        // What a shown picture file holds may have changed on disk.
        std::function<void()> picturesChanged;
        // The game begins to wait for the disk, and its wait ends: no tick
        // may fire in between.
        std::function<void()> waitBegins;
        std::function<void()> waitEnds;
        // The disk has kept the game waiting half a second: the folder it
        // waits for, to show the player; empty once the wait is over.
        std::function<void(const QString& folder)> showWaiting;
        // Pictures that start-up did not wait for have been read.
        std::function<void()> picturesArrived;
    };

    // `folder` is the folder that holds the bmp folder; empty means the
    // folder of the executable, which the worker finds.
    explicit QtHost(const QString& folder = {});
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // Every dialog first brings the main window in line with the game, and
    // while it is open the timers' ticks are dropped.
    void message(const std::string& text) final;
    std::string input(const std::string& prompt) final;
    // A message that belongs to another window of the game (the save-slot
    // dialog): it sits over that window, which stays on top once it is
    // closed.
    void messageOver(QWidget* over, const std::string& text);

    void reseed() final;
    double draw() final;
    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override;
    void closeMain() override;
    // The work runs on the worker while the window goes on.
    bool fileWork(const std::string& folder, std::function<void()> work) override;

    // The window this host serves, from now on; it is forgotten when its
    // widget goes.
    void serve(Window w);
    // The window's widget, while there is one.
    QWidget* window() const;

    // True while a message box or the prompt is open.
    bool inDialog() const { return dialogs_ > 0; }
    // True while the game waits for a job of the disk.
    bool waiting() const { return wait_.waiting(); }
    // True once the disk has kept it waiting half a second, until the job
    // ends: game input is refused meanwhile.
    bool showsWaiting() const { return wait_.showsWaiting(); }
    // Every message, prompt, draw and re-seed so far: what a tick that
    // changed nothing never asks for.
    std::uint64_t calls() const { return calls_; }

    // While the game starts, pictures are not waited for: a read that the
    // disk keeps waiting gives a picture that shows empty until the file
    // has been read (picturesArrived), and is then the same load as any
    // later read of the unchanged file.
    void startingUp(bool on);
    // The main window has closed, so the game is over: a wait for the disk
    // ends at once, and the rule that waited runs to its end with nothing
    // more to read, write or show. The job itself is left to end alone.
    void gameClosed();

    // Waits, with the window going on, until the worker has done every job
    // given so far and what they brought has reached the game; false if
    // that took longer than `ms`.
    bool settle(int ms = 10000);
    // How many jobs the worker has been given so far.
    std::uint64_t diskJobs() const { return wait_.jobs(); }
    // The worker's thread, which alone touches the game's files.
    std::thread::id diskThread() const { return wait_.thread(); }

    QString folder() const;
    // The full path of a picture tail such as "\bmp\n.bmp".
    QString picturePath(const std::string& tail) const;
    // How the last read of a picture found its file.
    PictureState pictureState(const std::string& tail) const;
    // Whether the last read of a picture found its name missing (not merely
    // a file that cannot be read).
    bool pictureMissing(const std::string& tail) const {
        return pictureState(tail) == PictureState::Missing;
    }
    // Whether the files of the pictures are looked at once a second, where
    // some change would give no notice.
    bool looksAgain() const;

  protected:
    // The window the dialog that opens now sits over: the one a message
    // belongs to, or else the main window, or whatever window is left.
    QWidget* dialogParent() const;
    // The dialogs themselves. Tests answer them by overriding these.
    virtual void showMessage(const QString& text);
    virtual QString askText(const QString& prompt);
    // The next r of the dice; tests may queue their own.
    virtual double nextDraw();
    // The time of day in nanoseconds, mixed into the dice on a re-seed.
    virtual std::uint64_t clockNow();

  private:
    class DialogScope;

    // Tells the window through `told`, while it is there and has asked.
    template <class... A> auto toWindow(std::function<void(A...)> Window::*told) {
        return [this, told](A... a) {
            if (window_.widget && window_.*told)
                (window_.*told)(a...);
        };
    }

    Window window_;
    QPointer<QWidget> over_; // while a message of another window is open
    int dialogs_ = 0;
    std::uint64_t calls_ = 0;
    ClockDice dice_;
    DiskWait wait_;
    PictureReads pictures_;
    FileWork files_;
};

} // namespace tarvokia
