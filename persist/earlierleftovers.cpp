// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/earlierleftovers.h"

#include "posix/disk.h"
#include "posix/files.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvokia {

namespace {

constexpr std::size_t ownSuffixSize = 6;
constexpr std::string_view ownLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string ownPrefix(const std::string& beside) {
    return "." + beside + ".tarvokia-";
}

} // namespace

bool isOwnName(const std::string& name, const std::string& beside) {
    const std::string prefix = ownPrefix(beside);
    return name.size() == prefix.size() + ownSuffixSize && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return ownLetters.find(c) != std::string_view::npos; });
}

void clearLeftovers(int dir, const std::string& beside) {
    Fd list(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = list.open() ? ::fdopendir(list.get()) : nullptr;
    if (!d)
        return;
    (void)list.release();
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (isOwnName(e->d_name, beside))
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const auto& name : names) {
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            (void)disk.unlinkAt(dir, name.c_str());
    }
}

} // namespace tarvokia
