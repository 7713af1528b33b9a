#include "persist/saveload.h"

#include "persist/diskwrite.h"
#include "persist/records.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tarvokia {

WriteAtFn writeAt = ::pwrite;

namespace {

constexpr const char* playerFile = "player.dat";
constexpr const char* itemsFile = "items.dat";

// A file descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd_ = std::exchange(o.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// What went wrong with a file, in the system's words; empty when nothing did.
using Trouble = std::optional<std::string>;

Trouble because(int err) {
    return std::string(std::strerror(err));
}
const std::string notRegular = "Not a regular file";

Trouble writeAll(int fd, std::string_view data, off_t offset) {
    while (!data.empty()) {
        ssize_t n = writeAt(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            return because(ENOSPC);
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

// Reads from `offset` to the end of the file, or at most `most` bytes.
Trouble readFrom(int fd, off_t offset, std::string& out, std::size_t most = SIZE_MAX) {
    std::array<char, 65536> buf;
    while (out.size() < most) {
        std::size_t want = std::min(buf.size(), most - out.size());
        ssize_t n = ::pread(fd, buf.data(), want, offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            break;
        out.append(buf.data(), static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

// Flushes a file to the disk. File systems that cannot flush are taken as
// having nothing to flush.
Trouble flush(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return because(errno);
    return std::nullopt;
}

// Follows symbolic links from `path` to the name of the file they end at,
// which need not exist yet.
Trouble followLinks(std::filesystem::path& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        std::array<char, PATH_MAX> buf;
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return because(errno);
        if (static_cast<std::size_t>(n) == buf.size())
            return because(ENAMETOOLONG);
        std::filesystem::path to(std::string(buf.data(), static_cast<std::size_t>(n)));
        path = to.is_absolute() ? to : path.parent_path() / to;
    }
    return because(ELOOP);
}

// A folder or a pipe named like a save file is no save file.
Trouble regularOnly(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return because(EISDIR);
    if (!S_ISREG(st.st_mode))
        return notRegular;
    return std::nullopt;
}

mode_t currentUmask() {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
}

// One of the two files of a save, from its check to its replacement.
struct Target {
    Target(const char* n, std::string rec) : name(n), record(std::move(rec)) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const char* name; // as the player knows it
    std::string record;
    std::filesystem::path path; // symbolic links followed
    Fd file;                    // the file as it is, when there is one
    struct stat st {};
    std::string later; // the old file's bytes after record 1
    std::filesystem::path tempPath;
    Fd temp; // the new file, when the folder allows one

    bool exists() const { return file.open(); }
    bool inPlace() const { return !temp.open(); }

    // Is the file there one that can be read and written? A missing one is
    // fine here: whether the folder takes it shows when it is created.
    Trouble check() {
        path = name;
        if (auto t = followLinks(path))
            return t;
        if (::stat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (auto t = regularOnly(st))
            return t;
        file = Fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file.open())
            return because(errno);
        if (::fstat(file.get(), &st) != 0)
            return because(errno);
        if (auto t = regularOnly(st))
            return t;
        return readFrom(file.get(), static_cast<off_t>(record.size()), later);
    }

    // Writes the whole new file beside the old one and flushes it. When
    // the folder takes no new file but the old one is there, it will be
    // written in place instead.
    Trouble prepare() {
        std::filesystem::path dir = path.parent_path();
        std::string pattern = (dir.empty() ? std::filesystem::path(".") : dir) /
                              ("." + path.filename().string() + ".XXXXXX");
        int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return exists() ? std::nullopt : because(errno);
        temp = Fd(fd);
        tempPath = pattern;
        if (auto t = writeAll(fd, record + later, 0))
            return t;
        if (exists()) {
            if (st.st_uid != ::geteuid() || st.st_gid != ::getegid())
                (void)!::fchown(fd, st.st_uid, st.st_gid); // kept where the system allows
            if (::fchmod(fd, st.st_mode & 07777) != 0)
                return because(errno);
        } else if (::fchmod(fd, 0666 & ~currentUmask()) != 0) {
            return because(errno);
        }
        return flush(fd);
    }

    // Puts the new record in place of the old one.
    Trouble commit() {
        if (inPlace()) {
            if (auto t = writeAll(file.get(), record, 0))
                return t;
            return flush(file.get());
        }
        if (::rename(tempPath.c_str(), path.c_str()) != 0)
            return because(errno);
        tempPath.clear();
        temp.reset();
        // The new name is on the disk once its folder is.
        std::filesystem::path dir = path.parent_path();
        Fd d(::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (d.open())
            (void)flush(d.get());
        return std::nullopt;
    }

    // A save that was cut short (the game killed, the power gone) leaves its
    // new file beside the old one; the next save that goes through clears
    // such files away.
    void clearLeftovers() const {
        std::filesystem::path dir = path.parent_path();
        if (dir.empty())
            dir = ".";
        const std::string prefix = "." + path.filename().string() + ".";
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec)) {
            const std::string leftover = it->path().filename().string();
            if (leftover.size() == prefix.size() + 6 && leftover.starts_with(prefix) &&
                it->symlink_status(ec).type() == std::filesystem::file_type::regular)
                ::unlink(it->path().c_str());
        }
    }

    // Removes a new file that was not put in place.
    ~Target() {
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
    }
};

void cannotSave(Game& g, const Target& t, const std::string& why) {
    g.host.message("The game could not be saved: " + std::string(t.name) + ": " + why + ".");
}

// Reads record 1 of a file, or as much of it as there is. A missing file
// is created empty where the folder allows.
Trouble readRecord(const char* name, std::size_t size, std::string& out) {
    Fd f(::open(name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!f.open()) {
        if (errno != ENOENT)
            return because(errno);
        Fd created(::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        return std::nullopt;
    }
    struct stat st;
    if (::fstat(f.get(), &st) != 0)
        return because(errno);
    if (auto t = regularOnly(st))
        return t;
    return readFrom(f.get(), 0, out, size);
}

} // namespace

void SaveGame_Click(Game& g) {
    PlayerBytes hero = encodePlayer(g.player);
    if (!hero.ok()) {
        g.host.message(hero.refusal);
        return;
    }
    Target targets[] = {{playerFile, std::move(hero.bytes)}, {itemsFile, encodeItems(g.items)}};

    // Nothing is written until both files are known to take the save.
    for (Target& t : targets)
        if (auto why = t.check())
            return cannotSave(g, t, *why);
    for (Target& t : targets)
        if (auto why = t.prepare())
            return cannotSave(g, t, *why);
    // Files written in place go first: they are the ones that can still
    // fail, and a rename cannot be taken back.
    for (bool inPlace : {true, false})
        for (Target& t : targets)
            if (t.inPlace() == inPlace)
                if (auto why = t.commit())
                    return cannotSave(g, t, *why);
    for (const Target& t : targets)
        t.clearLeftovers();
}

void LoadGame_Click(Game& g) {
    auto cannotLoad = [&](const char* file, const std::string& why) {
        g.host.message("The saved game could not be loaded: " + std::string(file) + why + ".");
    };
    std::string heroBytes, itemBytes;
    if (auto why = readRecord(playerFile, playerRecordSize, heroBytes))
        return cannotLoad(playerFile, ": " + *why);
    if (auto why = readRecord(itemsFile, itemsRecordSize, itemBytes))
        return cannotLoad(itemsFile, ": " + *why);
    if (heroBytes.empty() && itemBytes.empty()) {
        g.host.message("There is no saved game to load.");
        return;
    }
    auto hero = decodePlayer(heroBytes);
    if (!hero)
        return cannotLoad(playerFile, " is damaged");
    auto items = decodeItems(itemBytes);
    if (!items)
        return cannotLoad(itemsFile, " is damaged");
    g.player = std::move(*hero);
    g.items = *items;
}

} // namespace tarvokia
