// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form1.h"

#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/looks.h"
#include "ui/qthost.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

namespace tarvokia {

Form1::Form1(std::shared_ptr<QtHost> host) : QDialog(nullptr), host_(std::move(host)) {
    // Its close box discards it; the next open makes it afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Save Game"));
    if (const QIcon icon = gameIcon(); !icon.isNull())
        setWindowIcon(icon);
    setFont(windowFont());
    setFixedSize(4950 / 15, 1800 / 15);
    move(2340 / 15, 3030 / 15);

    label1_ = new QLabel(QStringLiteral("Discription:"), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);
    label1_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    label1_->setGeometry(105 / 15, 105 / 15, 1065 / 15, 225 / 15);

    text1_ = new QLineEdit(QStringLiteral("Text1"), this);
    text1_->setObjectName(QStringLiteral("Text1"));
    text1_->setGeometry(105 / 15, 420 / 15, 3060 / 15, 330 / 15);

    combo1_ = new QComboBox(this);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setEditable(true);
    combo1_->setInsertPolicy(QComboBox::NoInsert);
    combo1_->setCompleter(nullptr);
    for (int i = 1; i <= 8; ++i)
        combo1_->addItem(QStringLiteral("Slot - %1").arg(i));
    combo1_->setCurrentIndex(-1);
    combo1_->setEditText(QStringLiteral("Save Slot"));
    combo1_->setGeometry(105 / 15, 1050 / 15, 1485 / 15, 315 / 15);

    useClassicColours(this);

    // Only the player's changes from here on: typing, or a pick from the list.
    connect(combo1_, &QComboBox::editTextChanged, this, &Form1::combo1Change);
}

void Form1::keyPressEvent(QKeyEvent* e) {
    // The dialog has no buttons and the game handles no keys of its own:
    // only its close box closes it, so Esc does not throw away what was typed.
    if (e->key() == Qt::Key_Escape) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The slot selected is the list entry that the box's text matches exactly,
// letter for letter; text that matches none selects the first slot. The
// message sits over this dialog, so that the dialog is still on top of the
// main window once its OK is pressed.
void Form1::combo1Change() {
    const int at =
        combo1_->findText(combo1_->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    const QString slot = at >= 0 ? combo1_->itemText(at) : QStringLiteral("Slot - 1");
    host_->messageOver(this, slot.toStdString());
}

} // namespace tarvokia
