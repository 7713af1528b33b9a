// SPDX-License-Identifier: GPL-3.0-or-later
// The player's input while the game waits for the disk. As under a call
// that blocks, what the player gives before the waiting sign shows is
// kept: each key and button press is held, and given again once the wait
// is over, in its order, to where it went. Once the sign shows, input is
// refused, as under a message box. Nothing else is held: the windows still
// paint, move and close at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>

class QEvent;

namespace tarvokia {

class HeldInput : public QObject {
  public:
    enum class Mode {
        takes,   // input goes where it goes
        holds,   // input is kept, to be given again
        refuses, // input is dropped
    };
    HeldInput();
    ~HeldInput() override;
    HeldInput(const HeldInput&) = delete;
    HeldInput& operator=(const HeldInput&) = delete;

    void set(Mode m);
    // Gives what is held to where it went, in its order, while `mayGo`
    // holds and no dialog stands in its way; the rest waits for the next
    // call, or for the dialog to close.
    void giveBack(std::function<bool()> mayGo);
    // Forgets what is held: the game it was for is over.
    void drop();
    std::size_t held() const { return held_.size(); }

  protected:
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    struct Held {
        QPointer<QObject> to;
        std::unique_ptr<QEvent> event;
    };
    // Whether a dialog that takes all input stands before `to`.
    static bool blocked(const QObject* to);
    void giveBackNow();

    Mode mode_ = Mode::takes;
    bool installed_ = false;
    // A held event is being given again, and no wait has begun since.
    bool passing_ = false;
    std::deque<Held> held_;
    std::function<bool()> mayGo_;
    QTimer retry_;
};

} // namespace tarvokia
