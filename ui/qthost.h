// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the game's host: real message boxes and the name
// prompt, the dice on the time of day, and pictures read from the bmp folder
// beside the program.
#pragma once

#include "core/dice.h"
#include "core/game.h"
#include "ui/picturecache.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;
class QTimer;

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
    };

    // `folder` is the folder that holds the bmp folder; empty means the
    // folder of the executable.
    explicit QtHost(const QString& folder = {});
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // Every dialog first brings the main window in line with the game, and
    // while it is open the timers' ticks are dropped.
    void message(const std::string& text) final;
    std::string input(const std::string& prompt) final;

    void reseed() final;
    double draw() final;
    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override;
    void closeMain() override;

    // The window this host serves, from now on; it is forgotten when its
    // widget goes.
    void serve(Window w);
    // The window's widget, while there is one.
    QWidget* window() const;

    // True while a message box or the prompt is open.
    bool inDialog() const { return dialogs_ > 0; }
    // Every message, prompt, draw and re-seed so far: what a tick that
    // changed nothing never asks for.
    std::uint64_t calls() const { return calls_; }

    QString folder() const { return pictures_.folder(); }
    // The full path of a picture tail such as "\bmp\n.bmp".
    QString picturePath(const std::string& tail) const { return pictures_.path(tail); }
    // Whether the last read of a picture found its name missing (not merely
    // a file that cannot be read).
    bool pictureMissing(const std::string& tail) const {
        return pictures_.state(tail) == PictureState::Missing;
    }
    // Whether the files of the pictures are looked at once a second, where
    // some change would give no notice.
    bool looksAgain() const;

  protected:
    // The dialogs themselves. Tests answer them by overriding these.
    virtual void showMessage(const QString& text);
    virtual QString askText(const QString& prompt);
    // The next r of the dice; tests may queue their own.
    virtual double nextDraw();
    // The time of day in nanoseconds, mixed into the dice on a re-seed.
    virtual std::uint64_t clockNow();

  private:
    class DialogScope;

    void picturesMayHaveChanged();
    // Starts or stops the look once a second, as the pictures need it.
    void keepLooking();

    Window window_;
    int dialogs_ = 0;
    std::uint64_t calls_ = 0;
    Dice dice_;
    PictureCache pictures_;
    // Notices of changes to the pictures' files and the folders on their
    // way, of mounts, and a look at the pictures once a second where no
    // notice can come.
    std::unique_ptr<QSocketNotifier> notices_;
    std::unique_ptr<QSocketNotifier> mounts_;
    std::unique_ptr<QTimer> lookAgain_;
};

} // namespace tarvokia
