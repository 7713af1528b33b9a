// SPDX-License-Identifier: GPL-3.0-or-later
// The save-slot dialog: a description box and a list of eight slots. It
// saves and loads nothing; each change of the slot text shows the slot that
// the text selects.
#pragma once

#include <QDialog>

#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;

namespace tarvokia {

class QtHost;

class Form1 : public QDialog {
    Q_OBJECT
  public:
    explicit Form1(std::shared_ptr<QtHost> host);

    QLabel* label1() const { return label1_; }
    QLineEdit* text1() const { return text1_; }
    QComboBox* combo1() const { return combo1_; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;

  private:
    void combo1Change();

    std::shared_ptr<QtHost> host_;
    QLabel* label1_;
    QLineEdit* text1_;
    QComboBox* combo1_;
};

} // namespace tarvokia
