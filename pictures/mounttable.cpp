// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/mounttable.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace tarvokia {

// `path_` is declared before `lines_`, so it is set when read() uses it. This first read is what
// changed() compares with.
MountTable::MountTable(std::string path) : path_(std::move(path)), lines_(read()) {}

// A table that cannot be opened gives an empty set, and changed() then reports each mount point it
// knew.
std::set<std::string> MountTable::read() const {
    std::set<std::string> lines;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);)
        lines.insert(line);
    return lines;
}

std::vector<std::string> MountTable::changed() {
    std::set<std::string> now = read();
    std::vector<std::string> differ;
    // Needs both ranges sorted, as sets are. A mount whose line changed differs by its old line
    // and its new one, so its point is listed twice.
    std::set_symmetric_difference(lines_.begin(), lines_.end(), now.begin(), now.end(),
                                  std::back_inserter(differ));
    lines_ = std::move(now);
    std::vector<std::string> points;
    points.reserve(differ.size());
    for (const std::string& line : differ)
        points.push_back(mountPointOf(line));
    return points;
}

std::string mountPointOf(const std::string& line) {
    // The fifth field: the mount's id, its parent's, the device, the root
    // within its file system, then the mount point. A space, tab, newline
    // or backslash in a name is written as three octal digits.
    std::size_t at = 0;
    // In "36 35 98:0 /mnt1 /mnt2 rw", `at` goes 0, 3, 6, 11, 17, where "/mnt2" starts.
    for (int field = 0; field < 4 && at != std::string::npos; ++field) {
        at = line.find(' ', at);
        if (at != std::string::npos)
            ++at;
    }
    if (at == std::string::npos)
        return {};
    // With no space after the field, the length is huge and substr stops at the line's end.
    const std::string field = line.substr(at, line.find(' ', at) - at);
    std::string point;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const bool octal = field[i] == '\\' && i + 3 < field.size() &&
                           std::all_of(field.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                       field.begin() + static_cast<std::ptrdiff_t>(i) + 4,
                                       [](char c) { return c >= '0' && c <= '7'; });
        if (!octal) {
            point += field[i];
            continue;
        }
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        point += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                   (field[i + 3] - '0'));
        // The loop's own step passes the fourth character, so a decoded backslash never starts
        // another escape.
        i += 3;
    }
    return point;
}

} // namespace tarvokia
