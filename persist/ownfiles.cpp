// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/ownfiles.h"

#include "posix/disk.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia {

namespace {

constexpr std::size_t ownSuffixSize = 6;
constexpr std::string_view ownLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

} // namespace

// For "player.dat" this gives ".player.dat.tarvokia-", to which createOwn adds six letters.
std::string ownPrefix(const std::string& beside) {
    return "." + beside + ".tarvokia-";
}

bool isOwnName(const std::string& name, const std::string& beside) {
    const std::string prefix = ownPrefix(beside);
    // The exact length is tested first, so the iterator past the prefix stays within the name. For
    // "player.dat" that is 21 + 6 = 27 characters.
    return name.size() == prefix.size() + ownSuffixSize && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return ownLetters.find(c) != std::string_view::npos; });
}

Fd createOwn(int dir, const std::string& beside, mode_t mode, std::string& made) {
    const std::string prefix = ownPrefix(beside);
    // Only a name already taken is worth another try; any other error ends the loop at once.
    for (int tries = 0; tries < 100; ++tries) {
        std::array<unsigned char, ownSuffixSize> noise{};
        // Without a full answer from getrandom the bytes come from the process id, the try and the
        // position. The try is in the sum so that a taken name is not simply tried again.
        if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size()))
            for (std::size_t i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<unsigned char>(static_cast<unsigned>(::getpid()) * 31u +
                                                      static_cast<unsigned>(tries) * 7u +
                                                      static_cast<unsigned>(i) * 131u);
        std::string name = prefix;
        // The remainder keeps the index within the 62 letters, the same set isOwnName accepts:
        // byte 200 gives 200 % 62 = 14, the letter "O".
        for (unsigned char c : noise)
            name += ownLetters[c % ownLetters.size()];
        Fd fd = openIn(dir, name, O_RDWR | O_CREAT | O_EXCL, mode);
        if (fd.open()) {
            made = name;
            return fd;
        }
        if (errno != EEXIST)
            return Fd();
    }
    return Fd();
}

void clearLeftovers(int dir, const std::string& beside, const std::vector<std::string>& spared) {
    // Opens the folder anew, because the directory stream takes over its descriptor and closedir
    // closes it; `dir` stays the caller's.
    Fd list(::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* d = list.open() ? ::fdopendir(list.get()) : nullptr;
    if (!d)
        return;
    (void)list.release();
    // Names are gathered first and removed after the stream is closed, so the listing is not
    // changed while it is being read.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d))
        if (isOwnName(e->d_name, beside) &&
            std::find(spared.begin(), spared.end(), e->d_name) == spared.end())
            names.emplace_back(e->d_name);
    ::closedir(d);
    for (const auto& name : names) {
        struct stat st {};
        // A matching name is not enough: a link, a folder or another user's file stays. The link
        // itself is looked at, not its target.
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid())
            (void)disk.unlinkAt(dir, name.c_str());
    }
}

} // namespace tarvokia
