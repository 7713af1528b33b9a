// SPDX-License-Identifier: GPL-3.0-or-later
// What the window tells the player once at start-up: the pictures of the
// game that are missing or cannot be read, then any word handed to it (such
// as why the game saves where it does). It waits until the window is shown
// and shows the game's values (after the first status tick), so that no
// message covers the labels' first captions.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace tarvokia {

class QtHost;

class StartupReport : public QObject {
    Q_OBJECT
  public:
    // `closed` tells whether the window has been closed, which ends the
    // report.
    StartupReport(QObject* parent, QtHost& host, std::function<bool()> closed);

    // The window was shown for the first time.
    void windowShown();
    // The first status tick has run: the labels show the game's values.
    void statusTicked();
    bool hasStatusTicked() const { return ticked_; }

    // A word for the player: shown once the report is due, or at once when
    // that moment has passed.
    void tell(const QString& text);

  private:
    // The missing pictures once, then the words of `tell`.
    void report();
    void reportPictures();
    void later();

    QtHost& host_;
    std::function<bool()> closed_;
    bool shown_ = false;
    bool ticked_ = false;
    bool reported_ = false; // report has run
    QStringList toTell_;    // the words of tell still to show
};

} // namespace tarvokia
