// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/filework.h"

#include <QDir>
#include <QFile>

namespace tarvokia {

FileWork::FileWork(DiskWait& wait) : wait_(wait), saveFolder_(QDir::currentPath()) {}

bool FileWork::run(const std::string& folder, std::function<void()> work) {
    // A wait already cut short posts nothing.
    if (wait_.cutShort())
        return false;
    // An empty folder means the directory that was current when this object was made, even if it
    // has changed since.
    const QString where =
        folder.empty() ? saveFolder_ : QFile::decodeName(QByteArray::fromStdString(folder));
    return wait_.await(wait_.post(where, std::move(work)));
}

} // namespace tarvokia
