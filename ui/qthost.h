// The window's side of the game's host: real message boxes and the name
// prompt, the dice on the time of day, and pictures read from the bmp folder
// beside the program.
#pragma once

#include "core/dice.h"
#include "core/game.h"

#include <QImage>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace tarvokia {

class Main1;

// A decoded picture file. Sprites show the same picture with pure magenta
// (FF00FF) see-through; that copy is made the first time a sprite shows it,
// so the screens of the world never carry one.
class QtBitmap : public Bitmap {
  public:
    explicit QtBitmap(QImage img);
    int width() const override { return image.width(); }
    int height() const override { return image.height(); }

    const QImage& sprite() const;

    QImage image;

  private:
    mutable QImage sprite_;
};

class QtHost : public Host {
  public:
    // `folder` is the folder that holds the bmp folder; empty means the
    // folder of the executable.
    explicit QtHost(QString folder = {});
    ~QtHost() override;
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // Every dialog first brings the main window in line with the game, and
    // while it is open the timers' ticks are dropped.
    void message(const std::string& text) final;
    std::string input(const std::string& prompt) final;

    void reseed() override;
    double draw() override;
    std::shared_ptr<const Bitmap> readPicture(const std::string& tail) override;
    void closeMain() override;

    // The window this host serves; it is forgotten when the window goes.
    void attach(Main1* main);
    Main1* main() const;

    // True while a message box or the prompt is open.
    bool inDialog() const { return dialogs_ > 0; }

    QString folder() const { return folder_; }
    // The full path of a picture tail such as "\bmp\n.bmp".
    QString picturePath(const std::string& tail) const;

  protected:
    // The dialogs themselves. Tests answer them by overriding these.
    virtual void showMessage(const QString& text);
    virtual QString askText(const QString& prompt);
    // The time of day in nanoseconds, mixed into the dice on a re-seed.
    virtual std::uint64_t clockNow();

  private:
    class DialogScope;

    struct Decoded {
        bool valid = false; // whether the file could be stat'ed last time
        std::uint64_t dev = 0, ino = 0;
        std::int64_t size = 0;
        std::int64_t mtimeSec = 0, mtimeNsec = 0, ctimeSec = 0, ctimeNsec = 0;
        // Kept only while some picture box or the game still shows it, so
        // the screens not in view take no memory.
        std::weak_ptr<const QtBitmap> bitmap;
        QByteArray path; // the file's full path, as the file system spells it
        // The folders on the way to the file are watched...
        bool folders = false;
        // ...and the file is plainly itself (no link), so that any change to
        // it shows up as an event.
        bool watched = false;
        // The round of the watch in which the file was last looked at.
        std::uint64_t seen = 0;
    };

    // Whether nothing has happened to the watched folders since the last
    // look; any event starts a new round, in which each file is looked at
    // again before its decoded picture is used.
    bool quietSinceLastLook();
    // Watches every folder on the way to the file; false if one cannot be.
    bool watchFolders(const QByteArray& path);

    QString folder_;
    QPointer<Main1> main_;
    int dialogs_ = 0;
    Dice dice_;
    std::map<std::string, Decoded> pictures_;
    int watch_ = -1; // inotify
    std::uint64_t round_ = 1;
};

} // namespace tarvokia
