// SPDX-License-Identifier: GPL-3.0-or-later
// The power fails in the middle of a save, or of a load that finishes a save
// cut short. The test writes down every change the game makes to the disk
// (new files and folders, writes, flushes, mode changes, renames,
// removals) in the save folder, then makes each state of the disk a power
// cut at any moment could leave, as weakly as the system promises: a
// file's bytes after its last flush kept in any choice of their 512-byte
// sectors, the last write torn at any byte inside its sector (its start
// kept without its end, or its end without its start), a length that grew
// without its bytes (which then read as zeros); a folder's changes after
// its last flush kept in any choice, a rename torn (the old name gone and
// the new file still under its own, or under both). Each state is made a
// real folder, and the game loads from it: the save before or the new
// one, whole with the bytes after record 1, never a mix of the two, a
// damaged record or records of neither; once the save has returned, the
// new one only; beside a done journal, the files as they stand.
//
// Without any one flush of the save or of the load (the journal's, a
// file's, the folder's where a file or the journal is new), some such
// state must load wrong: the test shows that too, so that it is seen to
// catch them.
#include "persist/earlierleftovers.h"
#include "persist/journal.h"
#include "persist/records.h"
#include "persist/savefiles.h"
#include "persist/saveload.h"
#include "persist/savenote.h"
#include "posix/disk.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tarvokia {
namespace {

using namespace test;

// What the game did to the disk, one change at a time. Files and folders
// are numbered in the order the test first sees them.
enum class Kind {
    Create,
    MakeFolder,
    Write,
    Truncate,
    FileFlush,
    FolderFlush,
    Mode,
    Rename,
    Unlink
};

struct Op {
    Kind kind;
    int folder = -1; // Create, MakeFolder, FolderFlush, Mode, Rename, Unlink
    int file = -1;   // Create, Write, Truncate, FileFlush; MakeFolder: the new folder;
                     // Rename: the file moved
    std::string name{}, to{};
    off_t offset = 0; // Write; Truncate: the length; Mode: the mode
    std::string bytes{};
};

// The disk as the test knows it: each folder's files and folders by name,
// each file's bytes and mode, each folder's mode.
struct DiskState {
    std::vector<std::map<std::string, int>> names;   // by folder: its files
    std::vector<std::map<std::string, int>> folders; // by folder: its folders
    std::vector<mode_t> folderModes;
    std::vector<std::string> bytes; // by file
    std::vector<mode_t> modes;
};

struct Trace {
    DiskState before;
    std::vector<Op> ops;
};

using Id = std::pair<dev_t, ino_t>;

Id idOfStat(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// Writes down the changes through the game's own calls to the disk, in the
// folders given (and the folders in them, and those made on the way).
class Recorder {
  public:
    explicit Recorder(const std::vector<fs::path>& roots) {
        for (const auto& f : roots)
            addFolder(f);
        on_ = this;
        disk = systemDisk;
        disk.writeAt = write;
        disk.truncate = truncate;
        disk.flush = flush;
        disk.flushData = flush;
        disk.openAt = open;
        disk.makeFolder = makeFolder;
        disk.changeMode = changeMode;
        disk.renameAt = rename;
        disk.unlinkAt = unlink;
    }
    ~Recorder() {
        disk = systemDisk;
        on_ = nullptr;
    }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    Trace trace;

  private:
    int addFolder(const fs::path& f) {
        struct stat st {};
        EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
        const int at = static_cast<int>(trace.before.names.size());
        folders_[idOfStat(st)] = at;
        trace.before.names.emplace_back();
        trace.before.folders.emplace_back();
        trace.before.folderModes.push_back(st.st_mode & 07777);
        for (const auto& e : fs::directory_iterator(f)) {
            struct stat fs {};
            if (::lstat(e.path().c_str(), &fs) != 0)
                continue;
            const std::string name = e.path().filename().string();
            if (S_ISDIR(fs.st_mode)) {
                const int sub = addFolder(e.path());
                trace.before.folders[static_cast<std::size_t>(at)][name] = sub;
                continue;
            }
            if (!S_ISREG(fs.st_mode))
                continue;
            auto [it, fresh] = files_.try_emplace(idOfStat(fs), trace.before.bytes.size());
            if (fresh) {
                trace.before.bytes.push_back(readFile(e.path()));
                trace.before.modes.push_back(fs.st_mode & 07777);
            }
            trace.before.names[static_cast<std::size_t>(at)][name] = it->second;
        }
        return at;
    }
    static Id idOf(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        return {st.st_dev, st.st_ino};
    }
    int newFile(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        const int file = static_cast<int>(trace.before.bytes.size());
        trace.before.bytes.emplace_back();
        trace.before.modes.push_back(st.st_mode & 07777);
        files_[{st.st_dev, st.st_ino}] = file; // a new file, whatever its number was
        return file;
    }
    int fileOf(int fd) {
        auto it = files_.find(idOf(fd));
        return it == files_.end() ? newFile(fd) : it->second; // unseen: empty
    }
    int folderOf(int fd) const {
        auto it = folders_.find(idOf(fd));
        return it == folders_.end() ? -1 : it->second;
    }
    void add(Op op) { trace.ops.push_back(std::move(op)); }

    static ssize_t write(int fd, const void* data, std::size_t size, off_t offset) {
        ssize_t n = ::pwrite(fd, data, size, offset);
        if (n > 0)
            on_->add({.kind = Kind::Write,
                      .file = on_->fileOf(fd),
                      .offset = offset,
                      .bytes = std::string(static_cast<const char*>(data),
                                           static_cast<std::size_t>(n))});
        return n;
    }
    static int truncate(int fd, off_t size) {
        int r = ::ftruncate(fd, size);
        if (r == 0)
            on_->add({.kind = Kind::Truncate, .file = on_->fileOf(fd), .offset = size});
        return r;
    }
    static int flush(int fd) {
        int r = ::fsync(fd);
        struct stat st {};
        if (r == 0 && ::fstat(fd, &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                on_->add({.kind = Kind::FileFlush, .file = on_->fileOf(fd)});
            else if (int f = on_->folderOf(fd); f >= 0)
                on_->add({.kind = Kind::FolderFlush, .folder = f});
        }
        return r;
    }
    static int open(int dir, const char* name, int flags, mode_t mode) {
        struct stat st {};
        const bool was = ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        int fd = ::openat(dir, name, flags, mode);
        if (fd >= 0 && (flags & O_CREAT) && !was)
            on_->add({.kind = Kind::Create,
                      .folder = on_->folderOf(dir),
                      .file = on_->newFile(fd),
                      .name = name});
        return fd;
    }
    static int makeFolder(int dir, const char* name, mode_t mode) {
        int r = ::mkdirat(dir, name, mode);
        struct stat st {};
        if (r == 0 && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            auto& before = on_->trace.before;
            const int made = static_cast<int>(before.names.size());
            on_->folders_[idOfStat(st)] = made;
            before.names.emplace_back();
            before.folders.emplace_back();
            before.folderModes.push_back(st.st_mode & 07777);
            on_->add({.kind = Kind::MakeFolder,
                      .folder = on_->folderOf(dir),
                      .file = made,
                      .name = name});
        }
        return r;
    }
    static int changeMode(int fd, mode_t mode) {
        int r = ::fchmod(fd, mode);
        if (r == 0) {
            const int f = on_->folderOf(fd);
            EXPECT_GE(f, 0) << "the mode of a file changed";
            on_->add({.kind = Kind::Mode, .folder = f, .offset = mode});
        }
        return r;
    }
    static int rename(int fromDir, const char* from, int toDir, const char* to) {
        EXPECT_EQ(on_->folderOf(fromDir), on_->folderOf(toDir)) << "a move between folders";
        struct stat st {};
        const bool was = ::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) == 0;
        int r = ::renameat(fromDir, from, toDir, to);
        if (r == 0 && was)
            on_->add({.kind = Kind::Rename,
                      .folder = on_->folderOf(fromDir),
                      .file = on_->files_.contains(idOfStat(st)) ? on_->files_[idOfStat(st)] : -1,
                      .name = from,
                      .to = to});
        return r;
    }
    static int unlink(int dir, const char* name) {
        int r = ::unlinkat(dir, name, 0);
        if (r == 0)
            on_->add({.kind = Kind::Unlink, .folder = on_->folderOf(dir), .name = name});
        return r;
    }

    static inline Recorder* on_ = nullptr;
    std::map<Id, int> files_;
    std::map<Id, int> folders_;
};

bool isDataOp(const Op& op) {
    return op.kind == Kind::Write || op.kind == Kind::Truncate;
}
bool isFolderOp(const Op& op) {
    return op.kind == Kind::Create || op.kind == Kind::MakeFolder || op.kind == Kind::Mode ||
           op.kind == Kind::Rename || op.kind == Kind::Unlink;
}

// A write's bytes from `from` to `to` of it, or all of them.
void apply(std::string& bytes, const Op& op, std::size_t from = 0,
           std::size_t to = std::string::npos) {
    if (op.kind == Kind::Truncate) {
        bytes.resize(static_cast<std::size_t>(op.offset), '\0');
        return;
    }
    to = std::min(to, op.bytes.size());
    const std::string_view data = std::string_view(op.bytes).substr(from, to - from);
    const auto at = static_cast<std::size_t>(op.offset) + from;
    if (bytes.size() < at + data.size())
        bytes.resize(at + data.size(), '\0');
    bytes.replace(at, data.size(), data);
}

// What becomes of a folder's change after the folder's last flush.
enum Fate { Lost, Kept, TornOldNameGone, TornBothNames };

void apply(DiskState& s, const Op& op, Fate fate) {
    if (fate == Lost)
        return;
    auto& names = s.names[static_cast<std::size_t>(op.folder)];
    switch (op.kind) {
    case Kind::Create:
        names.try_emplace(op.name, op.file);
        break;
    case Kind::MakeFolder:
        s.folders[static_cast<std::size_t>(op.folder)].try_emplace(op.name, op.file);
        break;
    case Kind::Mode:
        s.folderModes[static_cast<std::size_t>(op.folder)] = static_cast<mode_t>(op.offset);
        break;
    case Kind::Unlink:
        names.erase(op.name);
        break;
    case Kind::Rename: {
        auto from = names.find(op.name);
        if (from == names.end())
            break;
        const int file = from->second;
        if (fate == Kept)
            names.erase(from);
        if (fate == TornOldNameGone)
            names.erase(op.to);
        else
            names[op.to] = file;
        break;
    }
    default:
        break;
    }
}

constexpr std::size_t sector = 512;
constexpr std::size_t mostSectors = 8; // chosen one by one; further ones with the last

// What may become of a file's bytes written after its last flush: each
// choice of its sectors kept, at the length it had or the one it was
// given; or all kept but the last write, cut short inside its sector at
// any byte, its start kept without its end or its end without its start.
struct DataFates {
    std::string sure, latest;
    std::vector<std::size_t> sectors; // touched since the flush
    std::size_t lastSize = 0;         // of the last pending write, where it is one
    int sizes() const { return sure.size() != latest.size() ? 2 : 1; }
    int whole() const { return (1 << std::min(sectors.size(), mostSectors)) * sizes(); }
    int tears() const { return lastSize > 1 ? 2 * static_cast<int>(lastSize - 1) : 0; }
    int count() const { return whole() + tears(); }
};

std::string bytesAfter(const DataFates& d, int fate, const std::vector<const Op*>& pending) {
    if (fate >= d.whole()) {
        // The last write torn at byte k: bytes [0, k) kept, or [k, end).
        const auto tear = static_cast<std::size_t>(fate - d.whole());
        const std::size_t k = tear % (d.lastSize - 1) + 1;
        const bool start = tear < d.lastSize - 1;
        std::string b = d.sure;
        for (std::size_t j = 0; j + 1 < pending.size(); ++j)
            apply(b, *pending[j]);
        if (start)
            apply(b, *pending.back(), 0, k);
        else
            apply(b, *pending.back(), k);
        return b;
    }
    const int sizes = d.sizes();
    const std::size_t size = fate % sizes == 0 ? d.latest.size() : d.sure.size();
    const auto kept = static_cast<unsigned>(fate / sizes);
    std::string b(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t s = i / sector;
        auto at = std::find(d.sectors.begin(), d.sectors.end(), s);
        bool fresh = false;
        if (at != d.sectors.end()) {
            const auto k =
                std::min(static_cast<std::size_t>(at - d.sectors.begin()), mostSectors - 1);
            fresh = (kept >> k) & 1u;
        }
        const std::string& from = fresh ? d.latest : d.sure;
        b[i] = i < from.size() ? from[i] : '\0';
    }
    return b;
}

// The states a power cut after the first `cut` changes can leave: every
// choice of fates where there are few, else a fixed sample of them.
std::vector<DiskState> statesAt(const Trace& t, std::size_t cut, std::mt19937& rng) {
    const std::size_t nFolders = t.before.names.size(), nFiles = t.before.bytes.size();
    // The last flush of each file and folder before the cut.
    std::vector<long> fileFlushed(nFiles, -1), folderFlushed(nFolders, -1);
    for (std::size_t i = 0; i < cut; ++i) {
        const Op& op = t.ops[i];
        if (op.kind == Kind::FileFlush)
            fileFlushed[static_cast<std::size_t>(op.file)] = static_cast<long>(i);
        if (op.kind == Kind::FolderFlush)
            folderFlushed[static_cast<std::size_t>(op.folder)] = static_cast<long>(i);
    }
    // What is on the disk for sure, and what is still in the air. A mode
    // change is the folder's own: its own flush keeps it.
    DiskState sure = t.before;
    std::vector<std::size_t> pendingFolderOps;
    std::vector<std::vector<const Op*>> pendingData(nFiles);
    for (std::size_t i = 0; i < cut; ++i) {
        const Op& op = t.ops[i];
        const auto at = static_cast<long>(i);
        if (isDataOp(op)) {
            const auto f = static_cast<std::size_t>(op.file);
            if (at < fileFlushed[f])
                apply(sure.bytes[f], op);
            else
                pendingData[f].push_back(&op);
        } else if (isFolderOp(op) && op.folder >= 0) {
            const auto d = static_cast<std::size_t>(op.folder);
            if (at < folderFlushed[d])
                apply(sure, op, Kept);
            else
                pendingFolderOps.push_back(i);
        }
    }
    std::vector<std::size_t> dataFiles;
    std::vector<DataFates> fates(nFiles);
    for (std::size_t f = 0; f < nFiles; ++f) {
        if (pendingData[f].empty())
            continue;
        dataFiles.push_back(f);
        DataFates& d = fates[f];
        d.sure = d.latest = sure.bytes[f];
        for (const Op* op : pendingData[f]) {
            apply(d.latest, *op);
            if (op->kind == Kind::Write)
                for (std::size_t s = static_cast<std::size_t>(op->offset) / sector;
                     s * sector < static_cast<std::size_t>(op->offset) + op->bytes.size(); ++s)
                    if (std::find(d.sectors.begin(), d.sectors.end(), s) == d.sectors.end())
                        d.sectors.push_back(s);
        }
        if (pendingData[f].back()->kind == Kind::Write)
            d.lastSize = pendingData[f].back()->bytes.size();
    }

    // Each choice: a fate for each folder change in the air, then for
    // each file with bytes in the air.
    std::vector<int> sizes;
    sizes.reserve(pendingFolderOps.size() + dataFiles.size());
    for (std::size_t i : pendingFolderOps)
        sizes.push_back(t.ops[i].kind == Kind::Rename ? 4 : 2);
    for (std::size_t f : dataFiles)
        sizes.push_back(fates[f].count());
    double space = 1;
    for (int s : sizes)
        space *= s;
    constexpr std::size_t most = 1024;
    std::vector<std::vector<int>> choices;
    if (space <= most) {
        std::vector<int> c(sizes.size(), 0);
        for (;;) {
            choices.push_back(c);
            std::size_t k = 0;
            while (k < c.size() && ++c[k] == sizes[k])
                c[k++] = 0;
            if (k == c.size())
                break;
        }
    } else {
        // Everything kept, nothing kept (at the lengths written), then a
        // sample.
        std::vector<int> all(sizes.size(), 1), none(sizes.size(), 0);
        for (std::size_t k = pendingFolderOps.size(); k < sizes.size(); ++k) {
            const DataFates& d = fates[dataFiles[k - pendingFolderOps.size()]];
            all[k] = d.whole() - d.sizes();
        }
        choices.push_back(none);
        choices.push_back(all);
        for (std::size_t n = 0; n < most; ++n) {
            std::vector<int> c(sizes.size());
            for (std::size_t k = 0; k < sizes.size(); ++k)
                c[k] = std::uniform_int_distribution<int>(0, sizes[k] - 1)(rng);
            choices.push_back(std::move(c));
        }
    }

    std::vector<DiskState> states;
    for (const auto& c : choices) {
        DiskState s = sure;
        std::size_t k = 0;
        for (std::size_t i : pendingFolderOps)
            apply(s, t.ops[i], static_cast<Fate>(c[k++]));
        for (std::size_t f : dataFiles)
            s.bytes[f] = bytesAfter(fates[f], c[k++], pendingData[f]);
        states.push_back(std::move(s));
    }
    return states;
}

// The names, modes and bytes a state shows from a folder down, to tell
// states apart.
void keyOf(const DiskState& s, std::size_t folder, std::string& key) {
    key += std::to_string(s.folderModes[folder]) + '\3';
    for (const auto& [name, file] : s.names[folder]) {
        const auto f = static_cast<std::size_t>(file);
        key += name + '\0' + std::to_string(file) + '\0' + std::to_string(s.modes[f]) + '\0' +
               s.bytes[f] + '\1';
    }
    for (const auto& [name, sub] : s.folders[folder]) {
        key += name + '\4';
        keyOf(s, static_cast<std::size_t>(sub), key);
    }
    key += '\2';
}
std::string keyOf(const DiskState& s) {
    std::string key;
    keyOf(s, 0, key);
    return key;
}

const std::string heroTail = "second hero", packTail = "second pack";

// A third save, which the save before and the new one are not.
Player stranger() {
    Player p = hero();
    p.gold = 31337;
    p.name = "Mal";
    return p;
}
Items strangersPack() {
    return Items{99, 99, 0, 99, 99, 0};
}
const std::string strangerRecord = encodePlayer(stranger()).bytes;
const std::string strangersPackRecord = encodeItems(strangersPack());

// Puts this journal in the save folder, the player's own.
void putJournal(const Journal& j) {
    writeFile(journalFile, journalBytes(j));
    fs::permissions(journalFile, fs::perms(0600));
}

class PowerCut : public SaveFolder {
  protected:
    void SetUp() override {
        SaveFolder::SetUp();
        game = dir / "game";
        built = dir / "built";
        for (const fs::path& f : {game, built})
            fs::create_directories(f);
        fs::current_path(game);
        writeSaveBefore();
    }

  public:
    fs::path game, built;

    // Puts the journal of an earlier save of the save before there, done,
    // as every save after the first finds it.
    static void journalThere() {
        putJournal({.number = 3,
                    .hero = heroBytes,
                    .items = itemBytes,
                    .oldHero = strangerRecord,
                    .oldItems = strangersPackRecord,
                    .done = true});
    }

  protected:
    // Makes a folder of a state, and the folders in it, under `at`.
    void build(const DiskState& s, std::size_t folder, const fs::path& at) {
        std::map<int, fs::path> made;
        for (const auto& [name, file] : s.names[folder]) {
            const fs::path p = at / name;
            if (auto m = made.find(file); m != made.end()) {
                fs::create_hard_link(m->second, p);
                continue;
            }
            const auto f = static_cast<std::size_t>(file);
            writeFile(p, s.bytes[f]);
            fs::permissions(p, fs::perms(s.modes[f]));
            made[file] = p;
        }
        for (const auto& [name, sub] : s.folders[folder]) {
            const fs::path p = at / name;
            fs::create_directory(p);
            build(s, static_cast<std::size_t>(sub), p);
            fs::permissions(p, fs::perms(s.folderModes[static_cast<std::size_t>(sub)]));
        }
    }

    static void empty(const fs::path& folder) {
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.symlink_status().type() == fs::file_type::directory)
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove_all(e.path());
    }

    // What an earlier version's load does first: it applies or removes the
    // note it knows and the new files of its saves, and reads no other.
    static void anEarlierVersionLoads() {
        for (const auto& e : fs::directory_iterator("."))
            if (const std::string name = e.path().filename().string();
                name == earlierNoteFile || isOwnName(name, "player.dat") ||
                isOwnName(name, "items.dat"))
                fs::remove(e.path());
    }

    // What a load found.
    enum class Pair { before, now, none, wrong };

    // Makes a state a real folder, as the power cut left it, and loads
    // from it: which save the load gave, or what went wrong.
    Pair loadAfter(const DiskState& s, mode_t folderMode, bool fromNothing, bool earlierFirst,
                   std::string& wrong) {
        fs::permissions(built, fs::perms(0755));
        empty(built);
        build(s, 0, built);
        fs::current_path(built);
        if (earlierFirst)
            anEarlierVersionLoads();
        fs::permissions(built, fs::perms(folderMode));
        Session l;
        LoadGame_Click(l.game);
        Pair got = Pair::wrong;
        if (fromNothing &&
            l.host.messages == std::vector<std::string>{"There is no saved game to load."}) {
            got = Pair::none; // the save before was none
        } else if (!l.host.messages.empty()) {
            wrong = "the load said: " + l.host.messages[0];
        } else {
            const bool old = l.game.player == hero() && l.game.items == startingItems();
            const bool now = l.game.player == veteran() && l.game.items == fullPack();
            if (!old && !now)
                wrong = "the load mixed two saves, or gave neither";
            else if (readFile("player.dat") !=
                         encodePlayer(l.game.player).bytes + (fromNothing ? "" : heroTail) ||
                     readFile("items.dat") !=
                         encodeItems(l.game.items) + (fromNothing ? "" : packTail))
                wrong = "the files lost bytes after record 1";
            else
                got = old ? Pair::before : Pair::now;
        }
        fs::current_path(game);
        return got;
    }

    // Every state the trace can leave, loaded; the number of states, and
    // the first that loads wrong, with the changes before the cut. Once
    // a save has returned, only the new save is right; after a refusal,
    // or beside a done journal, only the one before.
    struct Verdict {
        std::size_t states = 0, wrong = 0;
        std::string first;
    };
    enum class Ends { saved, before, either };
    struct Run {
        mode_t folderMode = 0755;
        bool fromNothing = false;
        bool earlierFirst = false;
        Ends ends = Ends::saved;
        bool stopAtWrong = false;
    };
    Verdict tryEveryCut(const Trace& t, const Run& r) {
        Verdict v;
        std::set<std::string> seen;
        std::mt19937 rng(20261225);
        for (std::size_t cut = 0; cut <= t.ops.size(); ++cut) {
            const bool last = cut == t.ops.size();
            for (const DiskState& s : statesAt(t, cut, rng)) {
                if (!seen.insert(std::to_string(last) + keyOf(s)).second)
                    continue;
                ++v.states;
                std::string wrong;
                const Pair got = loadAfter(s, r.folderMode, r.fromNothing, r.earlierFirst, wrong);
                if (got != Pair::wrong) {
                    if (r.ends == Ends::before && got == Pair::now)
                        wrong = "the load gave a save that was refused or done with";
                    if (r.ends == Ends::saved && last && got != Pair::now)
                        wrong = "the save had returned, but the load gave the save before";
                }
                if (wrong.empty())
                    continue;
                if (++v.wrong == 1)
                    v.first = wrong + ", cut after change " + std::to_string(cut) + " of " +
                              std::to_string(t.ops.size());
                if (r.stopAtWrong)
                    return v;
            }
        }
        return v;
    }

    // Records what the game's own save, or load, does to the disk here;
    // its messages too.
    Trace record(bool save, std::vector<std::string>& messages) {
        Recorder rec({game});
        Session s;
        s.game.player = veteran();
        s.game.items = fullPack();
        if (save)
            SaveGame_Click(s.game);
        else
            LoadGame_Click(s.game);
        messages = s.host.messages;
        return std::move(rec.trace);
    }
    Trace record(bool save) {
        std::vector<std::string> messages;
        Trace t = record(save, messages);
        EXPECT_TRUE(messages.empty()) << messages[0];
        return t;
    }

    // The next case starts from the save before, in a plain folder.
    void startAgain() {
        fs::current_path(game);
        fs::permissions(".", fs::perms(0755));
        empty(game);
        writeSaveBefore();
    }
};

struct Case {
    const char* what;
    std::function<void()> setup; // in the save folder, over the save before
    bool load = false;           // a load that finishes a save, not a save
    mode_t folderMode = 0755;
    bool fromNothing = false;  // no save before
    bool earlierFirst = false; // an earlier version's load comes before each load
    // The load must give the save before: the journal was done with.
    bool before = false;
    // The save is refused with this message, and nothing changes.
    const char* refusal = "";
};

// A save of an earlier version whose note is whole, cut short when
// player.dat's rename was torn: the old name gone, the new file still
// under its own.
void aSaveCutShort() {
    const std::string newHero = ".player.dat.tarvokia-Ab12Cd",
                      newPack = ".items.dat.tarvokia-Ef34Gh";
    writeFile(newHero, veteranRecord + heroTail);
    writeFile(newPack, fullPackRecord + packTail);
    fs::remove("player.dat");
    writeFile(earlierNoteFile, saveNoteBytes({veteranRecord, fullPackRecord, newHero, newPack}));
}

// A journal of the veteran's save over the save before, under way, and
// player.dat holding this of it.
void aJournalUnderWay(const std::string& heroNow) {
    writeFile("player.dat", heroNow + heroTail);
    putJournal({.number = 4,
                .hero = veteranRecord,
                .items = fullPackRecord,
                .oldHero = heroBytes,
                .oldItems = itemBytes});
}

// A whole journal of a save of the stranger, under way, which the files do
// not hold.
void strangersJournal(const std::string& oldHero, const std::string& oldItems, bool done) {
    putJournal({.number = 9,
                .hero = strangerRecord,
                .items = strangersPackRecord,
                .oldHero = oldHero,
                .oldItems = oldItems,
                .done = done});
}

// The save of the veteran went through beside the save before, and then
// the player put the save before back from a backup.
void aBackupPutBack() {
    putJournal({.number = 5,
                .hero = veteranRecord,
                .items = fullPackRecord,
                .oldHero = heroBytes,
                .oldItems = itemBytes,
                .done = true});
}

const Case cases[] = {
    {"a plain folder, its journal there", PowerCut::journalThere},
    {"the first save in a folder", [] {}},
    {"the first save, no files yet",
     [] {
         fs::remove("player.dat");
         fs::remove("items.dat");
     },
     false, 0755, true},
    {"a hard-linked player.dat",
     [] {
         PowerCut::journalThere();
         fs::create_hard_link("player.dat", "copy.dat");
     }},
    {"a folder that takes no new file, its journal there",
     [] {
         PowerCut::journalThere();
         fs::permissions(".", fs::perms(0555));
     },
     false, 0555},
    {"an earlier version's load before each load", PowerCut::journalThere, false, 0755, false,
     true},
    {"a load that finishes a journal", [] { aJournalUnderWay(heroBytes); }, true},
    {"a load that finishes a journal, player.dat new up to byte 11",
     [] { aJournalUnderWay(veteranRecord.substr(0, 11) + heroBytes.substr(11)); }, true},
    {"a load that finishes a journal, player.dat new from byte 11",
     [] { aJournalUnderWay(heroBytes.substr(0, 11) + veteranRecord.substr(11)); }, true},
    {"a load that finishes a journal, player.dat new in every other byte",
     [] {
         std::string mixed = heroBytes;
         for (std::size_t i = 0; i < mixed.size(); i += 2)
             mixed[i] = veteranRecord[i];
         aJournalUnderWay(mixed);
     },
     true},
    {"a load that finishes a save of an earlier version", aSaveCutShort, true},
    // The save finishes the one before first, then makes its own.
    {"a save over a save of an earlier version cut short", aSaveCutShort},
    // A journal under way that a backup went past: it holds neither the
    // records of the files nor those they replaced.
    {"a stale journal", [] { strangersJournal(veteranRecord, fullPackRecord, false); }},
    {"a backup put back beside a done journal, then a load", aBackupPutBack, true, 0755, false,
     false, true},
    {"a backup put back beside a done journal, then a save", aBackupPutBack},
    // Another's journal (here one that others may write), which would apply
    // to the files: never taken, and the save refused.
    {"another's journal",
     [] {
         strangersJournal(heroBytes, itemBytes, false);
         fs::permissions(journalFile, fs::perms(0666));
     },
     false, 0755, false, false, false,
     "The game could not be saved: the saved game's folder cannot take the save's note: others "
     "may write the note."},
    {"a folder that takes no new file, and no journal yet",
     [] { fs::permissions(".", fs::perms(0555)); }, false, 0555, false, false, false,
     "The game could not be saved: the saved game's folder cannot take the save's note: "
     "Permission denied."},
};

TEST_F(PowerCut, EveryStateAPowerCutLeavesLoadsOneWholeSave) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        std::vector<std::string> messages;
        const Trace t = record(!c.load, messages);
        const std::string refusal = c.refusal;
        EXPECT_EQ(messages,
                  refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{refusal});
        auto t0 = std::chrono::steady_clock::now();
        const Verdict v = tryEveryCut(t, {.folderMode = c.folderMode,
                                          .fromNothing = c.fromNothing,
                                          .earlierFirst = c.earlierFirst,
                                          .ends = !refusal.empty() || c.before ? Ends::before
                                                  : c.load                     ? Ends::either
                                                                               : Ends::saved});
        std::cout << c.what << ": " << t.ops.size() << " changes, " << v.states
                  << " states after a power cut, "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - t0)
                         .count()
                  << " ms\n";
        EXPECT_EQ(v.wrong, 0u) << v.first;
        if (!refusal.empty()) {
            EXPECT_TRUE(t.ops.empty()) << "a refused save changed the disk";
        } else if (!c.before) {
            EXPECT_GT(v.states, 10u);
        }
        startAgain();
    }
}

// The file of this name in the save folder, as the trace numbers it, or -1.
int fileNamed(const Trace& t, const std::string& name) {
    if (auto at = t.before.names[0].find(name); at != t.before.names[0].end())
        return at->second;
    for (const Op& op : t.ops)
        if (op.kind == Kind::Create && op.folder == 0 && op.name == name)
            return op.file;
    return -1;
}

// The same save, or load, with one flush taken out of what it did: the
// journal's, its folder's, a file's, or a new file's folder's. Some state
// of the disk then loads wrong.
TEST_F(PowerCut, WithoutAnyOfItsFlushesSomeStateLoadsWrong) {
    struct Taken {
        const char* what;
        std::function<void()> setup;
        bool load;
        bool fromNothing;
        // The flush that goes: a file's, or with `file` empty, the save
        // folder's.
        const char* file;
    } takens[] = {
        {"the journal's flush", PowerCut::journalThere, false, false, journalFile},
        {"player.dat's flush", PowerCut::journalThere, false, false, "player.dat"},
        {"items.dat's flush", PowerCut::journalThere, false, false, "items.dat"},
        {"the new journal's flush", [] {}, false, false, journalFile},
        {"the folder's flush, the journal new", [] {}, false, false, ""},
        {"the folder's flush, the files new",
         [] {
             PowerCut::journalThere();
             fs::remove("player.dat");
             fs::remove("items.dat");
         },
         false, true, ""},
        {"player.dat's flush in a load", [] { aJournalUnderWay(heroBytes); }, true, false,
         "player.dat"},
        {"items.dat's flush in a load", [] { aJournalUnderWay(heroBytes); }, true, false,
         "items.dat"},
    };
    for (const Taken& k : takens) {
        SCOPED_TRACE(k.what);
        k.setup();
        Trace t = record(!k.load);
        const int file = *k.file ? fileNamed(t, k.file) : -1;
        ASSERT_TRUE(!*k.file || file >= 0) << "no such file";
        std::vector<Op> kept;
        for (const Op& op : t.ops)
            if (!(*k.file ? op.kind == Kind::FileFlush && op.file == file
                          : op.kind == Kind::FolderFlush && op.folder == 0))
                kept.push_back(op);
        ASSERT_LT(kept.size(), t.ops.size()) << "no such flush";
        t.ops = std::move(kept);
        const Verdict v = tryEveryCut(t, {.fromNothing = k.fromNothing,
                                          .ends = k.load ? Ends::either : Ends::saved,
                                          .stopAtWrong = true});
        EXPECT_GT(v.wrong, 0u) << "the power cuts did not catch it";
        std::cout << "without " << k.what << ": " << v.first << "\n";
        startAgain();
    }
}

// A save flushes three times once its journal is there: the journal and
// the two files; it makes, renames and removes nothing, and flushes no
// folder.
TEST_F(PowerCut, ASaveAfterTheFirstFlushesThreeTimes) {
    journalThere();
    const Trace t = record(true);
    std::size_t flushes = 0;
    for (const Op& op : t.ops) {
        EXPECT_FALSE(isFolderOp(op) || op.kind == Kind::FolderFlush);
        flushes += op.kind == Kind::FileFlush;
    }
    EXPECT_EQ(flushes, 3u);
}

} // namespace
} // namespace tarvokia
