// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/savefiles.h"

#include "persist/diskwrite.h"
#include "persist/records.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace tarvokia {

WriteAtFn writeAt = ::pwrite;

std::string reasonOf(int err) {
    // The description of the C locale; strerror would speak the desktop's
    // language, and the game has no translations.
    if (const char* text = ::strerrordesc_np(err))
        return text;
    return "Unknown error " + std::to_string(err);
}

namespace {

namespace fs = std::filesystem;

// A file descriptor that closes itself.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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
    return reasonOf(err);
}
const std::string notRegular = "Not a regular file";

// Writes all of `data` at `offset`; `wrote` tells whether any of it reached
// the file before a failure.
Trouble writeAll(int fd, std::string_view data, off_t offset, bool* wrote = nullptr) {
    while (!data.empty()) {
        ssize_t n = writeAt(fd, data.data(), data.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            return because(ENOSPC);
        if (wrote)
            *wrote = true;
        data.remove_prefix(static_cast<std::size_t>(n));
        offset += n;
    }
    return std::nullopt;
}

// Reads at most `most` bytes from `offset` on.
Trouble readAt(int fd, off_t offset, std::size_t most, std::string& out) {
    out.clear();
    std::array<char, 4096> buf{};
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

// Copies the bytes of `from` after `offset` to the same place in `to`, a
// piece at a time, however long the file is.
Trouble copyFrom(int from, int to, off_t offset) {
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::pread(from, buf.data(), buf.size(), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return because(errno);
        }
        if (n == 0)
            return std::nullopt;
        if (auto t =
                writeAll(to, std::string_view(buf.data(), static_cast<std::size_t>(n)), offset))
            return t;
        offset += n;
    }
}

// Flushes a file or a folder to the disk. File systems that cannot flush
// are taken as having nothing to flush.
Trouble flush(int fd) {
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return because(errno);
    return std::nullopt;
}

fs::path folderOf(const fs::path& p) {
    fs::path dir = p.parent_path();
    return dir.empty() ? fs::path(".") : dir;
}

Fd openFolder(const fs::path& dir) {
    return Fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

void flushFolder(const fs::path& dir) {
    Fd d = openFolder(dir);
    if (d.open())
        (void)flush(d.get());
}

// Follows symbolic links from `path` to the name of the file they end at,
// which need not exist yet. Save and load both go where the links lead, so
// a link to a file not made yet is where both of them keep that file.
Trouble followLinks(fs::path& path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (!S_ISLNK(st.st_mode))
            return std::nullopt;
        std::array<char, PATH_MAX> buf{};
        ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return because(errno);
        if (static_cast<std::size_t>(n) == buf.size())
            return because(ENAMETOOLONG);
        fs::path to(std::string(buf.data(), static_cast<std::size_t>(n)));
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

// The game's own files are named "." + the file they belong with +
// ".tarvokia-" + six letters or digits, so that no file of the player's
// ever looks like one.
std::string ownPrefix(const fs::path& beside) {
    return "." + beside.filename().string() + ".tarvokia-";
}
constexpr std::size_t ownSuffixSize = 6;
constexpr std::string_view ownLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

bool isOwnName(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + ownSuffixSize && name.starts_with(prefix) &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return ownLetters.find(c) != std::string_view::npos; });
}

// Creates a new file of the game's own beside `beside`, never one that is
// there already. Returns no file, with errno set, when the folder takes none.
Fd createOwn(const fs::path& beside, mode_t mode, fs::path& made) {
    const fs::path dir = folderOf(beside);
    const std::string prefix = ownPrefix(beside);
    for (int tries = 0; tries < 100; ++tries) {
        std::array<unsigned char, ownSuffixSize> noise{};
        if (::getrandom(noise.data(), noise.size(), 0) != static_cast<ssize_t>(noise.size()))
            for (std::size_t i = 0; i < noise.size(); ++i)
                noise[i] = static_cast<unsigned char>(static_cast<unsigned>(::getpid()) * 31u +
                                                      static_cast<unsigned>(tries) * 7u +
                                                      static_cast<unsigned>(i) * 131u);
        std::string name = prefix;
        for (unsigned char c : noise)
            name += ownLetters[c % ownLetters.size()];
        fs::path p = dir / name;
        int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
        if (fd >= 0) {
            made = p;
            return Fd(fd);
        }
        if (errno != EEXIST)
            return Fd();
    }
    return Fd();
}

// Removes what saves cut short left beside `beside`: only files of the
// game's own name, and only the current user's.
void clearLeftovers(const fs::path& beside) {
    const fs::path dir = folderOf(beside);
    const std::string prefix = ownPrefix(beside);
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        struct stat st {};
        if (isOwnName(p.filename().string(), prefix) && ::lstat(p.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(p.c_str());
    }
}

// The extended attributes of a file (its ACL among them), by name. A file
// system without them has none.
using Attributes = std::vector<std::pair<std::string, std::string>>;

bool readAttributes(int fd, Attributes& out) {
    out.clear();
    std::string names;
    for (;;) {
        ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP || errno == ENOSYS;
        names.resize(static_cast<std::size_t>(size));
        size = ::flistxattr(fd, names.data(), names.size());
        if (size >= 0) {
            names.resize(static_cast<std::size_t>(size));
            break;
        }
        if (errno != ERANGE)
            return false;
    }
    for (std::size_t at = 0; at < names.size();) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value;
        for (;;) {
            ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
            if (size < 0)
                return false;
            value.resize(static_cast<std::size_t>(size));
            size = ::fgetxattr(fd, name.c_str(), value.data(), value.size());
            if (size >= 0) {
                value.resize(static_cast<std::size_t>(size));
                break;
            }
            if (errno != ERANGE)
                return false;
        }
        out.emplace_back(std::move(name), std::move(value));
    }
    std::sort(out.begin(), out.end());
    return true;
}

// Gives `to` exactly the attributes of `from`: the ones it lacks or holds
// otherwise are set, the ones it has of its own (inherited from the
// folder) are removed. False when the system allows no such thing.
bool copyAttributes(int from, int to) {
    Attributes want, have;
    if (!readAttributes(from, want) || !readAttributes(to, have))
        return false;
    for (const auto& [name, value] : have)
        if (std::none_of(want.begin(), want.end(),
                         [&n = name](const auto& w) { return w.first == n; }) &&
            ::fremovexattr(to, name.c_str()) != 0)
            return false;
    for (const auto& a : want)
        if (std::find(have.begin(), have.end(), a) == have.end() &&
            ::fsetxattr(to, a.first.c_str(), a.second.data(), a.second.size(), 0) != 0)
            return false;
    return true;
}

// Is the file the root of a mount of its own (a bind mount of one file)?
bool isMountPoint(int file, const fs::path& folder) {
    Fd dir = openFolder(folder);
    struct statx f {
    }, d{};
    if (!dir.open() || ::statx(file, "", AT_EMPTY_PATH, STATX_MNT_ID, &f) != 0 ||
        ::statx(dir.get(), "", AT_EMPTY_PATH, STATX_MNT_ID, &d) != 0)
        return true; // when in doubt, the file stays where it is
    if ((f.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
        (f.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return true;
    if ((f.stx_mask & STATX_MNT_ID) && (d.stx_mask & STATX_MNT_ID) && f.stx_mnt_id != d.stx_mnt_id)
        return true;
    return f.stx_dev_major != d.stx_dev_major || f.stx_dev_minor != d.stx_dev_minor;
}

// One of the two files of a save, from its check to its replacement.
struct Target {
    Target(const char* n, std::string_view rec) : name(n), record(rec) {}
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    const char* name; // as the player knows it
    std::string_view record;
    fs::path path; // symbolic links followed
    Fd file;       // the file as it is, when there is one
    struct stat st {};
    fs::path tempPath;
    Fd temp;              // the new file, when the old one is replaced
    bool inPlace = false; // or record 1 is written into the old file
    bool changed = false; // the file is no longer what it was

    Trouble unreachable; // why the links cannot be followed

    bool exists() const { return file.open(); }

    void resolve() {
        path = name;
        unreachable = followLinks(path);
    }

    // Is the file there one that can be read and written? A missing one is
    // fine here: whether the folder takes it shows when it is created.
    Trouble check() {
        if (unreachable)
            return unreachable;
        if (::stat(path.c_str(), &st) != 0)
            return errno == ENOENT ? std::nullopt : because(errno);
        if (auto t = regularOnly(st))
            return t;
        file = Fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        if (!file.open())
            return because(errno);
        if (::fstat(file.get(), &st) != 0)
            return because(errno);
        return regularOnly(st);
    }

    // Gives the new file the old one's owner, group and attributes; false
    // where the system does not allow it.
    bool carryOver() const {
        struct stat now {};
        if (::fstat(temp.get(), &now) != 0)
            return false;
        if ((now.st_uid != st.st_uid || now.st_gid != st.st_gid) &&
            ::fchown(temp.get(), st.st_uid, st.st_gid) != 0)
            return false;
        return copyAttributes(file.get(), temp.get());
    }

    // Is the new file, written, the old one in all but record 1?
    bool sameAsOld() const {
        struct stat now {};
        Attributes a, b;
        return ::fchmod(temp.get(), st.st_mode & 07777) == 0 && ::fstat(temp.get(), &now) == 0 &&
               now.st_uid == st.st_uid && now.st_gid == st.st_gid && now.st_mode == st.st_mode &&
               readAttributes(file.get(), a) && readAttributes(temp.get(), b) && a == b;
    }

    void dropTemp() {
        if (!tempPath.empty())
            ::unlink(tempPath.c_str());
        tempPath.clear();
        temp.reset();
    }

    // Decides how the file takes the save and, where it is replaced,
    // writes the whole new file beside it and flushes it. A file is
    // written in place where replacing it would lose something: another
    // link to it, a mount on it, an owner, group or attribute that the new
    // file cannot be given, or a folder that takes no new file.
    Trouble prepare() {
        if (exists() && (st.st_nlink > 1 || isMountPoint(file.get(), folderOf(path)))) {
            inPlace = true;
            return std::nullopt;
        }
        // A new save gets the file mask and the folder's default ACL from
        // the system, as any new file does; a replacement stays private
        // until it has the old file's owner and mode.
        temp = createOwn(path, exists() ? 0600 : 0666, tempPath);
        if (!temp.open()) {
            if (!exists())
                return because(errno);
            inPlace = true;
            return std::nullopt;
        }
        if (exists() && !carryOver()) {
            dropTemp();
            inPlace = true;
            return std::nullopt;
        }
        if (auto t = writeAll(temp.get(), record, 0))
            return t;
        if (exists()) {
            if (auto t = copyFrom(file.get(), temp.get(), static_cast<off_t>(record.size())))
                return t;
            if (!sameAsOld()) {
                dropTemp();
                inPlace = true;
                return std::nullopt;
            }
        }
        return flush(temp.get());
    }

    // Puts the new record in place of the old one. A replacement that the
    // system refuses after all is written in place instead.
    Trouble commit() {
        if (!inPlace) {
            if (::rename(tempPath.c_str(), path.c_str()) == 0) {
                changed = true;
                tempPath.clear();
                temp.reset();
                return std::nullopt; // on the disk once its folder is flushed
            }
            if (!exists())
                return because(errno);
            dropTemp();
            inPlace = true;
        }
        if (auto t = writeAll(file.get(), record, 0, &changed))
            return t;
        return flush(file.get());
    }

    bool replaced() const { return !inPlace; }

    // Removes a new file that was not put in place.
    ~Target() { dropTemp(); }
};

// Holds the folders of a save for the length of one command, so that two
// games saving into one folder take their turns. Where the file system
// has no such lock, each save still goes through on its own.
class FolderLocks {
  public:
    explicit FolderLocks(const std::vector<fs::path>& folders) {
        std::vector<std::pair<std::pair<dev_t, ino_t>, Fd>> open;
        for (const auto& f : folders) {
            Fd d = openFolder(f);
            struct stat st {};
            if (!d.open() || ::fstat(d.get(), &st) != 0)
                continue;
            std::pair<dev_t, ino_t> id{st.st_dev, st.st_ino};
            if (std::none_of(open.begin(), open.end(),
                             [&](const auto& o) { return o.first == id; }))
                open.emplace_back(id, std::move(d));
        }
        // Always in the same order, so that two games never wait on each other.
        std::sort(open.begin(), open.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        for (auto& o : open) {
            while (::flock(o.second.get(), LOCK_EX) != 0 && errno == EINTR) {
            }
            held_.push_back(std::move(o.second));
        }
    }

  private:
    std::vector<Fd> held_; // closing a folder lets it go
};

constexpr std::string_view noteMagic = "tarvokia note 1\n";
static_assert(saveNoteSize == noteMagic.size() + playerRecordSize + itemsRecordSize + 4);

std::uint32_t crc32(std::string_view bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char c : bytes) {
        crc ^= static_cast<unsigned char>(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The two records of a whole note; nothing when the note is torn.
bool readNote(std::string_view note, std::string& hero, std::string& items) {
    if (note.size() != saveNoteSize || !note.starts_with(noteMagic))
        return false;
    std::string_view body = note.substr(0, saveNoteSize - 4);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < 4; ++i)
        sum |= static_cast<std::uint32_t>(static_cast<unsigned char>(note[body.size() + i]))
               << (8 * i);
    if (sum != crc32(body))
        return false;
    hero = std::string(body.substr(noteMagic.size(), playerRecordSize));
    items = std::string(body.substr(noteMagic.size() + playerRecordSize, itemsRecordSize));
    return true;
}

FileOutcome trouble(const char* file, std::string reason) {
    return FileTrouble{file, std::move(reason)};
}

// Removes the note of a save. Where the folder no longer lets it go, the
// note is emptied instead, and an empty note is a torn one.
void dropNote() {
    if (::unlink(saveNoteFile) != 0 && errno != ENOENT)
        if (Fd f{::open(saveNoteFile, O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK)};
            f.open())
            (void)!::ftruncate(f.get(), 0);
}

// The note of an earlier save, where a folder that takes no new file holds
// one: it takes the new save's records in place, so that it can never
// bring the earlier save back.
bool rewriteNote(std::string_view hero, std::string_view items, FileOutcome& failed) {
    Fd f(::open(saveNoteFile, O_RDWR | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    struct stat st {};
    if (!f.open() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    Trouble t = writeAll(f.get(), saveNoteBytes(hero, items), 0);
    if (!t && ::ftruncate(f.get(), static_cast<off_t>(saveNoteSize)) != 0)
        t = because(errno);
    if (!t)
        t = flush(f.get());
    if (t) {
        dropNote();
        failed = trouble(saveNoteFile, *t);
        return false;
    }
    return true;
}

// Writes the note of a save and puts it in place, on the disk, name and
// all. False when the folder takes no new file, or lets none be renamed:
// the save then goes on without one.
bool writeNote(std::string_view hero, std::string_view items, FileOutcome& failed) {
    fs::path made;
    Fd note = createOwn(playerFile, 0600, made);
    if (!note.open())
        return rewriteNote(hero, items, failed);
    Trouble t = writeAll(note.get(), saveNoteBytes(hero, items), 0);
    if (!t)
        t = flush(note.get());
    if (t) {
        ::unlink(made.c_str());
        failed = trouble(saveNoteFile, *t);
        return false;
    }
    if (::rename(made.c_str(), saveNoteFile) != 0) {
        // A folder that takes new files but lets none be renamed (one
        // made append-only) takes no note either.
        ::unlink(made.c_str());
        return rewriteNote(hero, items, failed);
    }
    flushFolder(".");
    return true;
}

// Puts both records in place. With `withNote`, the pair is first written to
// the note, so that a save cut short is finished by the next load.
FileOutcome commitPair(Target (&targets)[2], bool withNote) {
    // Nothing is written until both files are known to take the save.
    for (Target& t : targets)
        if (auto why = t.check())
            return trouble(t.name, *why);
    for (Target& t : targets)
        if (auto why = t.prepare())
            return trouble(t.name, *why);
    bool noted = false;
    if (withNote) {
        FileOutcome failed;
        noted = writeNote(targets[0].record, targets[1].record, failed);
        if (failed)
            return failed;
    }
    // Files written in place go first: they are the ones that can still
    // fail, and a rename cannot be taken back.
    for (bool inPlace : {true, false})
        for (Target& t : targets)
            if (t.inPlace == inPlace)
                if (auto why = t.commit()) {
                    // Where a file has changed already, the note stays, and
                    // the next load finishes the save; where none has, the
                    // old save stands as it was.
                    if (noted && !targets[0].changed && !targets[1].changed)
                        dropNote();
                    return trouble(t.name, *why);
                }
    // Both new names reach the disk with one flush of their folder.
    std::vector<fs::path> flushed;
    for (const Target& t : targets) {
        fs::path dir = folderOf(t.path);
        if (t.replaced() && std::find(flushed.begin(), flushed.end(), dir) == flushed.end()) {
            flushFolder(dir);
            flushed.push_back(dir);
        }
    }
    if (noted)
        dropNote();
    return std::nullopt;
}

std::vector<fs::path> foldersOf(const Target (&targets)[2]) {
    return {fs::path("."), folderOf(targets[0].path), folderOf(targets[1].path)};
}

// A save that was cut short after its note was whole is finished now; a
// torn note is dropped, and the save before it stands.
FileOutcome finishCutShortSave() {
    Fd f(::open(saveNoteFile, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!f.open() || ::fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    std::string note, hero, items;
    if (readAt(f.get(), 0, saveNoteSize + 1, note))
        return std::nullopt;
    if (readNote(note, hero, items)) {
        Target targets[] = {{playerFile, hero}, {itemsFile, items}};
        for (Target& t : targets)
            t.resolve();
        if (auto failed = commitPair(targets, false))
            return failed;
    }
    dropNote();
    return std::nullopt;
}

// Reads record 1 of a file, or as much of it as there is. A missing file
// is created empty where the folder allows.
Trouble readRecord(const fs::path& path, std::size_t size, std::string& out) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!f.open()) {
        if (errno != ENOENT)
            return because(errno);
        Fd created(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        out.clear();
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(f.get(), &st) != 0)
        return because(errno);
    if (auto t = regularOnly(st))
        return t;
    return readAt(f.get(), 0, size, out);
}

} // namespace

std::string saveNoteBytes(std::string_view hero, std::string_view items) {
    std::string note(noteMagic);
    note += hero;
    note += items;
    std::uint32_t sum = crc32(note);
    for (int i = 0; i < 4; ++i)
        note += static_cast<char>((sum >> (8 * i)) & 0xFFu);
    return note;
}

FileOutcome writeSavedGame(std::string_view hero, std::string_view items) {
    Target targets[] = {{playerFile, hero}, {itemsFile, items}};
    for (Target& t : targets)
        t.resolve();
    FolderLocks locks(foldersOf(targets));
    if (auto failed = commitPair(targets, true))
        return failed;
    // What saves cut short left behind goes now.
    clearLeftovers(playerFile);
    for (const Target& t : targets)
        clearLeftovers(t.path);
    return std::nullopt;
}

FileOutcome readSavedGame(std::string& hero, std::string& items) {
    Target targets[] = {{playerFile, {}}, {itemsFile, {}}};
    for (Target& t : targets)
        t.resolve();
    FolderLocks locks(foldersOf(targets));
    if (!targets[0].unreachable && !targets[1].unreachable)
        if (auto failed = finishCutShortSave())
            return failed;
    std::string* into[] = {&hero, &items};
    const std::size_t sizes[] = {playerRecordSize, itemsRecordSize};
    for (std::size_t i = 0; i < 2; ++i) {
        Trouble why = targets[i].unreachable;
        if (!why)
            why = readRecord(targets[i].path, sizes[i], *into[i]);
        if (why)
            return trouble(targets[i].name, *why);
    }
    return std::nullopt;
}

} // namespace tarvokia
