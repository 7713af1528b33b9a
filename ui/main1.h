// The main window: the world view with the battle and items panels over it,
// the status panel, the direction pad, the test controls and the File menu.
// Every click, menu command and timer tick runs its handler from the rules,
// then the widgets are brought in line with the game's screen data. The six
// timers run on one game clock that sleeps while no tick can change
// anything, and one precise timer wakes the window for the next tick due.
#pragma once

#include "core/clock.h"
#include "core/game.h"
#include "ui/qthost.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tarvokia {

class Form1;
class PictureBox;

class Main1 : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the window and runs its start-up. Without a host the window
    // makes its own, with real dialogs and the pictures beside the program.
    explicit Main1(std::shared_ptr<QtHost> host = {});
    ~Main1() override;

    Game& game() { return *game_; }
    QtHost& host() { return *host_; }
    const std::shared_ptr<QtHost>& sharedHost() const { return host_; }

    // The game clock of Timer1..Timer6.
    const GameClock& clock() const { return *clock_; }
    // The one timer that wakes the window for the clock's next tick; it is
    // stopped while the clock sleeps.
    QTimer* wakeTimer() const { return wake_; }
    // One tick of Timer n, as the clock gives it: dropped while a dialog is
    // open.
    void tick(int n);
    // Holds the clock: no tick comes but those a test gives with `tick`.
    void holdClock();

    // Brings the widgets in line with the screen data, touching only what
    // changed since the last time.
    void sync();

    // The save-slot dialog, while it is open.
    Form1* form1() const;

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    struct LabelLink;
    struct PictureLink;

    void build();
    void buildMenu();
    QGroupBox* frame(QWidget* parent, const char* name, const char* title, QRect r);
    QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect r);
    PictureBox* picture(QWidget* parent, const char* name, QRect r, bool sprite);
    QLabel* label(QWidget* parent, const char* name, const char* caption, QRect r,
                  const QColor* colour = nullptr, bool centred = false, bool autoSize = false);
    void link(QLabel* l, std::string Screen::*field);

    template <class Handler> void run(Handler&& h);
    // Runs timer n's handler; whether the tick changed anything.
    bool runTick(int n);
    // Something came from outside: every timer wakes.
    void outside();
    // The clock's ticks that are due, then the wake-up for the next one.
    void onClock();
    // Sets the wake-up for the clock's next tick, or none while it sleeps.
    void arm();
    std::uint64_t now() const;
    void openForm1();
    void reportMissingPictures();

    std::shared_ptr<QtHost> host_;
    std::unique_ptr<Game> game_;
    bool closed_ = false;
    bool shownOnce_ = false;

    std::vector<LabelLink> labels_;
    std::vector<PictureLink> pictures_;
    std::unique_ptr<GameClock> clock_;
    QTimer* wake_ = nullptr;
    QElapsedTimer elapsed_;
    bool inClock_ = false;
    bool held_ = false;

    PictureBox* sprite_ = nullptr;
    int spriteLeft_ = 0;
    int spriteTop_ = 0;
    QGroupBox* frame4_ = nullptr;
    QGroupBox* frame5_ = nullptr;
    bool frame4Shown_ = false;
    bool frame5Shown_ = false;
    QPushButton* command7_ = nullptr;
    QPushButton* command12_ = nullptr;
    bool command7Enabled_ = true;
    bool command12Enabled_ = true;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    std::uint64_t text1Writes_ = 0;
    std::uint64_t text2Writes_ = 0;

    QPointer<Form1> form1_;
};

} // namespace tarvokia
