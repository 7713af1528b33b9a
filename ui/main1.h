// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the world view with the battle and items panels over it,
// the status panel, the direction pad, the test controls and the File menu.
// Every click, menu command and timer tick runs its handler from the rules,
// then the widgets are brought in line with the game's screen data. The six
// timers run on one game clock that sleeps while no tick can change
// anything, and one precise timer wakes the window for the next tick due.
#pragma once

#include "core/clock.h"
#include "core/game.h"
#include "ui/captionlabel.h"
#include "ui/picturebox.h"
#include "ui/qthost.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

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

class Main1 : public QMainWindow {
    Q_OBJECT
  public:
    // Builds the window and runs its start-up. Without a host the window
    // makes its own, with real dialogs and the pictures beside the program.
    // The game's clock sleeps while no tick can change anything; a clock
    // that does not sleep runs every tick of the six timers, as plain
    // timers would, to hold the sleeping game up against.
    explicit Main1(bool sleeps, std::shared_ptr<QtHost> host = {});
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
    // The game clock's time: nanoseconds since the window was made.
    qint64 clockNanos() const { return elapsed_.nsecsElapsed(); }

    // Brings the widgets in line with the screen data, touching only what
    // changed since the last time.
    void sync();

    // The save-slot dialog, while it is open.
    Form1* form1() const;

    // A word for the player at start-up, such as why the game saves where
    // it does: shown once the window shows the game's values (after the
    // first status tick, as the missing pictures are), or at once when that
    // moment has passed.
    void tellAtStart(const QString& text);

  protected:
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

  private:
    struct LabelLink;
    struct PictureLink;
    struct SpriteLink;
    struct SwitchLink;
    struct TextLink;

    // Each part of the window builds its own controls; their order is the
    // order in which they lie over each other.
    QWidget* buildClient();
    void buildWorldView(QWidget* client);
    void buildBattlePanel(QWidget* client);
    void buildItemsPanel(QWidget* client);
    void buildStatusPanel(QWidget* client);
    void buildDirectionPad(QWidget* client);
    void buildTestControls(QWidget* client);
    void buildClock();
    void buildMenu();
    // Connects every control of the game's wiring table to its handler and
    // binds each to its screen field.
    void connectControls();
    // The widget of that name, which a row of the wiring table names.
    template <class Widget> Widget* widget(const char* name);

    QGroupBox* frame(QWidget* parent, const char* name, const char* title, QRect r);
    QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect r);
    PictureBox* picture(QWidget* parent, const char* name, QRect r, PictureBox::Style style);
    CaptionLabel* label(QWidget* parent, const char* name, const char* caption, QRect r,
                        const CaptionLabel::Style& style = {});
    // A label the game writes, a text box it writes into: connectControls
    // binds them to the screen data, which gives their first text.
    CaptionLabel* label(QWidget* parent, const char* name, QRect r,
                        const CaptionLabel::Style& style = {});
    QLineEdit* textBox(QWidget* parent, const char* name, QRect r);
    // A panel the game shows and hides, a button it enables and disables.
    void shownBy(QWidget* w, bool Screen::*field);
    void enabledBy(QWidget* w, bool Screen::*field);

    template <class Handler> void run(Handler&& h);
    // Runs timer n's handler; whether the tick changed anything.
    bool runTick(int n);
    // Whether timer n's tick would change anything if it ran now, for the
    // clock's look ahead; a tick that cannot be looked at counts as one.
    bool tickWouldChange(int n) const;
    // A click or a menu command has run: the widgets brought in line, and
    // every timer wakes.
    void outside();
    // Something came from outside (a dialog closed, a picture file changed):
    // every timer wakes.
    void wakeClock();
    // The clock's ticks that are due, then the wake-up for the next one.
    void onClock();
    // Sets the wake-up for the clock's next tick, or none while it sleeps.
    void arm();
    std::uint64_t now() const;
    void openForm1();
    // The missing pictures once, then the words of tellAtStart.
    void reportAtStart();
    void reportPictures();

    std::shared_ptr<QtHost> host_;
    std::unique_ptr<Game> game_;
    bool closed_ = false;
    bool shownOnce_ = false;
    bool statusTicked_ = false;
    bool reported_ = false; // reportAtStart has run
    QStringList toTell_;    // the words of tellAtStart still to show

    // What the window shows of the screen data, as it last showed it.
    std::vector<LabelLink> labels_;
    std::vector<PictureLink> pictures_;
    std::vector<SpriteLink> sprites_;
    std::vector<SwitchLink> switches_;
    std::vector<TextLink> texts_;

    std::unique_ptr<GameClock> clock_;
    QTimer* wake_ = nullptr;
    QElapsedTimer elapsed_;
    bool inClock_ = false;
    bool held_ = false;

    QPointer<Form1> form1_;
};

} // namespace tarvokia
