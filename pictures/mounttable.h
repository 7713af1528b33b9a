// SPDX-License-Identifier: GPL-3.0-or-later
// The mount table as last read: on each change that the kernel signals,
// which mount points came, went or changed, so that a mount that covers no
// step of a picture's way is told from one that does without a look at
// the disk (the table is the kernel's own, in /proc).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace tarvokia {

class MountTable {
  public:
    explicit MountTable(std::string path = "/proc/self/mountinfo");

    // Reads the table again: the mount points whose line came, went or
    // changed since the last read, as the bytes of their names.
    std::vector<std::string> changed();

  private:
    std::set<std::string> read() const;

    std::string path_;
    std::set<std::string> lines_;
};

// The mount point of one line of the table, its escapes undone.
std::string mountPointOf(const std::string& line);

} // namespace tarvokia
