// SPDX-License-Identifier: GPL-3.0-or-later
// The save's and the load's file work, done by the disk's worker while the
// rule that asked for it waits (diskwait.h). The player is shown the folder
// the work is in: the one it names, or else the folder the game was
// started in, where the saves are.
#pragma once

#include "ui/diskwait.h"

#include <QString>

#include <functional>
#include <string>

namespace tarvokia {

class FileWork {
  public:
    explicit FileWork(DiskWait& wait);
    // Whether the work ran to its end; false when the game was closed first.
    bool run(const std::string& folder, std::function<void()> work);

  private:
    DiskWait& wait_;
    QString saveFolder_;
};

} // namespace tarvokia
