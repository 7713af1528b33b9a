// SPDX-License-Identifier: GPL-3.0-or-later
// The window's side of the game's host: real message boxes and the name
// prompt, the dice on the time of day, pictures read from the bmp folder
// beside the program, and the save's file work, all of the disk's part done
// by the game's one worker thread (diskworker.h). While the rules wait for
// a job, the window goes on painting and can be moved and closed; after
// half a second it shows which folder the game waits for.
#pragma once

#include "core/dice.h"
#include "core/game.h"
#include "pictures/mounttable.h"
#include "ui/diskworker.h"
#include "ui/picturecache.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QEventLoop;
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
    bool waiting() const { return waiting_ > 0; }
    // True once the disk has kept it waiting half a second, until the job
    // ends: game input is refused meanwhile.
    bool showsWaiting() const { return busyShown_; }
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
    std::uint64_t diskJobs() const { return jobs_; }
    // The worker's thread, which alone touches the game's files.
    std::thread::id diskThread() const { return worker_->thread(); }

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
    class InputRefusal;

    // What only the worker touches, once the first job has made it.
    struct Disk {
        std::unique_ptr<PictureCache> cache;
    };
    struct Read {
        std::shared_ptr<const QtBitmap> bitmap;
        PictureState state = PictureState::Missing;
        bool needsLooking = false;
    };
    // A picture that start-up did not wait for, and the image it turned
    // out to be.
    struct Alias {
        std::weak_ptr<const Bitmap> shown;
        std::shared_ptr<const QtBitmap> real;
        bool resolved = false;
    };
    struct InFlight {
        DiskWorker::Ticket ticket;
        QString folder;
        // Run on the window's thread once the job is done, in the order
        // the jobs were given.
        std::function<void()> arrived;
    };
    enum Look { Notices, Mounts, Again, looks };

    DiskWorker::Ticket post(const QString& folder, std::function<void()> work,
                            std::function<void()> arrived = {});
    // Waits for the job with the window going on; false when the game was
    // closed first.
    bool await(const DiskWorker::Ticket& t);
    // Hands the window's side of every job done so far what it brought.
    void settleDone();
    void jobFinished();
    void waitedHalfASecond();
    void waitOver();
    // Runs f from the event loop, once no rule waits for the disk.
    void later(std::function<void()> f);

    // The folder of the bmp folder, once the first job has found it.
    const std::string& started();
    // The bmp folder, as the player is shown it while a picture is waited for.
    QString bmpFolder();
    std::shared_ptr<const Bitmap> readDone(const std::string& tail, const Read& r);
    void whenStarted();
    void look(Look which);
    // The mount table changed: a look, where the change may concern a
    // picture.
    void mountsMoved();
    void picturesMayHaveChanged();
    // Starts or stops the look once a second, as the pictures need it.
    void keepLooking(bool needed);

    Window window_;
    QPointer<QWidget> over_; // while a message of another window is open
    int dialogs_ = 0;
    std::uint64_t calls_ = 0;
    Dice dice_;
    QString saveFolder_;

    std::shared_ptr<Disk> disk_;
    std::unique_ptr<QObject> relay_; // where the worker's word arrives
    std::unique_ptr<DiskWorker> worker_;
    DiskWorker::Ticket started_;
    std::string folder_; // the bmp folder's, once started
    std::deque<InFlight> inFlight_;
    std::vector<QEventLoop*> loops_;
    int waiting_ = 0;
    bool cutShort_ = false;
    bool gameOver_ = false; // the main window has closed
    bool busyShown_ = false;
    bool startUp_ = false;
    bool startUpWaited_ = false; // start-up has waited for the disk once
    QElapsedTimer startUpSince_;
    std::unique_ptr<QTimer> busyTimer_;
    std::unique_ptr<InputRefusal> refusal_;
    std::vector<std::function<void()>> afterWait_;
    std::map<std::string, Alias> aliases_;

    // What the last read of each picture gave, and in which age of the
    // pictures' notices: while no notice, mount or look has come since,
    // the file code would answer the same without a look at the disk, so
    // the window answers it itself and the worker sleeps on.
    struct Known {
        std::weak_ptr<const Bitmap> bitmap;
        bool read = false; // a picture, not a missing or unreadable one
        std::uint64_t age = 0;
        // How the read found the file; for a picture that start-up did not
        // wait for, how it was found once it arrived.
        PictureState state = PictureState::Missing;
    };
    std::map<std::string, Known> known_;
    std::uint64_t age_ = 1;
    std::uint64_t jobs_ = 0;
    int noticeFd_ = -1;
    int mountFd_ = -1;
    // Whether nothing can have changed the pictures' files since their last
    // reads: no notice or mount waits to be taken in, no look is under way,
    // and every picture gives notices.
    bool quiet() const;
    // The known answer for `tail`, if it still holds.
    std::optional<std::shared_ptr<const Bitmap>> knownRead(const std::string& tail) const;

    // Notices of changes to the pictures' files and the folders on their
    // way, of mounts, and a look at the pictures once a second where no
    // notice can come; each taken in on the worker, one of a kind at a time.
    std::unique_ptr<QSocketNotifier> notices_;
    std::unique_ptr<QSocketNotifier> mounts_;
    std::unique_ptr<MountTable> mountTable_;
    std::unique_ptr<QTimer> lookAgain_;
    bool looking_[looks] = {false, false, false};
};

} // namespace tarvokia
