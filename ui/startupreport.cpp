// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/startupreport.h"

#include "core/picturenames.h"
#include "ui/qthost.h"

#include <QTimer>

#include <string>
#include <string_view>

namespace tarvokia {

// Two events, windowShown and statusTicked, must both have come before the first report; each sets
// its own flag, and whichever comes second calls later.
StartupReport::StartupReport(QObject* parent, QtHost& host, std::function<bool()> closed)
    : QObject(parent), host_(host), closed_(std::move(closed)) {}

void StartupReport::later() {
    // The zero delay runs report from the event loop, so no message opens while the caller of
    // windowShown, statusTicked or tell is still at work. With `this` as context, the call is
    // dropped if the object is destroyed first.
    QTimer::singleShot(0, this, &StartupReport::report);
}

void StartupReport::windowShown() {
    if (shown_)
        return;
    shown_ = true;
    if (ticked_)
        later();
}

void StartupReport::statusTicked() {
    if (ticked_)
        return;
    ticked_ = true;
    if (shown_)
        later();
}

void StartupReport::tell(const QString& text) {
    toTell_ << text;
    // Before the first report the text only waits in toTell_, which that report empties.
    if (reported_)
        later();
}

void StartupReport::report() {
    if (closed_())
        return;
    if (host_.waiting()) { // a rule waits for the disk: the report comes after
        QTimer::singleShot(50, this, &StartupReport::report);
        return;
    }
    if (!reported_) {
        // Set before the pictures are read, so that a report entered meanwhile does not go through
        // them again.
        reported_ = true;
        reportPictures();
    }
    while (!toTell_.isEmpty() && !closed_()) {
        // The text leaves the queue before its message is shown, so a nested report cannot show it
        // twice.
        const QString text = toTell_.takeFirst();
        qWarning("%s", qPrintable(text));
        host_.message(text.toStdString());
    }
}

void StartupReport::reportPictures() {
    QStringList missing;
    QStringList unreadable; // there, but no picture can be made of them
    for (std::string_view tail : pics::all) {
        const std::string t(tail);
        // Each read waits for the disk, so the report tells what is there.
        host_.readPicture(t);
        if (host_.pictureState(t) == PictureState::Read)
            continue;
        const QString path = host_.picturePath(t);
        // Without a slash lastIndexOf gives -1, and mid(0) keeps the whole path.
        const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        (host_.pictureMissing(t) ? missing : unreadable) << name;
    }
    if (missing.isEmpty() && unreadable.isEmpty())
        return;
    const QString names = QStringLiteral(", ");
    QString text;
    if (!missing.isEmpty())
        text += QStringLiteral("Some pictures of the game are missing from %1: %2. ")
                    .arg(host_.folder() + QStringLiteral("/bmp"), missing.join(names));
    if (!unreadable.isEmpty())
        text += QStringLiteral("These cannot be read: %1. ").arg(unreadable.join(names));
    text += QStringLiteral("The game goes on without them.");
    qWarning("%s", qPrintable(text));
    host_.message(text.toStdString());
}

} // namespace tarvokia
