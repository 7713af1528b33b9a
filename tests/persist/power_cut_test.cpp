// SPDX-License-Identifier: GPL-3.0-or-later
// The power fails in the middle of a save, or of a load that finishes a save
// cut short. The test writes down every change the game makes to the disk
// (new files and folders, writes, flushes, mode changes, renames,
// removals) in the save folder, the player's state folder and the folder
// it is made in, then makes each state of the disk a power cut at any
// moment could leave, as weakly as the system promises: a file's bytes
// after its last flush kept in any choice of their 512-byte sectors, the
// last write cut part-way, a length that grew without its bytes (which
// then read as zeros); a folder's changes after its last flush kept in any
// choice, a rename torn (the old name gone and the new file still under
// its own, or under both), and a folder lost with all it holds where its
// parent was not flushed. Each state is made a real folder, and the game
// loads from it: the save before or the new one, whole with the bytes
// after record 1, never a mix of the two, a damaged record or records of
// neither; and once the save has returned, the new one only.
//
// Without the note's flush, its folder's, the flush of the folder where
// the state folder was made, or the save's last flush, some such state
// must load wrong: the test shows that too, so that it is seen to catch
// them.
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
#include <sys/sysmacros.h>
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

void apply(std::string& bytes, const Op& op, bool cut = false) {
    if (op.kind == Kind::Truncate) {
        bytes.resize(static_cast<std::size_t>(op.offset), '\0');
        return;
    }
    const std::string_view data =
        cut ? std::string_view(op.bytes).substr(0, op.bytes.size() / 2) : op.bytes;
    const auto at = static_cast<std::size_t>(op.offset);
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
// given; or all kept but the last write, cut part-way.
struct DataFates {
    std::string sure, latest;
    std::vector<std::size_t> sectors; // touched since the flush
    std::size_t lastWrite = 0;        // of the pending ones, in order
    bool lastIsWrite = false;
    int count() const {
        const int sizes = sure.size() != latest.size() ? 2 : 1;
        return (1 << std::min(sectors.size(), mostSectors)) * sizes + (lastIsWrite ? 1 : 0);
    }
};

std::string bytesAfter(const DataFates& d, int fate, const std::vector<const Op*>& pending) {
    const int sizes = d.sure.size() != d.latest.size() ? 2 : 1;
    if (d.lastIsWrite && fate == d.count() - 1) {
        std::string b = d.sure;
        for (std::size_t j = 0; j < pending.size(); ++j)
            apply(b, *pending[j], j + 1 == pending.size());
        return b;
    }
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
        d.lastIsWrite = pendingData[f].back()->kind == Kind::Write;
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
            const int lengths = d.sure.size() != d.latest.size() ? 2 : 1;
            all[k] = ((1 << std::min(d.sectors.size(), mostSectors)) - 1) * lengths;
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
    keyOf(s, 1, key);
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

class PowerCut : public SaveFolder {
  public:
    // For the cases' set-ups: the state folder, and where XDG_STATE_HOME
    // points under the folder the test gives the state.
    fs::path stateDir() const { return stateFolder(); }
    void putStateHomeAt(const fs::path& sub) {
        stateSub = sub;
        ::setenv("XDG_STATE_HOME", (stateHome / stateSub).c_str(), 1);
    }

  protected:
    void SetUp() override {
        SaveFolder::SetUp();
        game = dir / "game";
        built = dir / "built";
        builtStateRoot = dir / "built-state";
        for (const fs::path& f : {game, built, builtStateRoot, stateFolder()})
            fs::create_directories(f);
        fs::current_path(game);
        writeSaveBefore();
        gameId = noteIdOf(game);
        builtId = noteIdOf(built);
    }

  public:
    // The state folder's note is named after the save folder: its device,
    // inode and, where the file system keeps one, its birth.
    static std::string noteIdOf(const fs::path& folder) {
        struct statx st {};
        EXPECT_EQ(::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &st), 0);
        std::string id = std::to_string(::makedev(st.stx_dev_major, st.stx_dev_minor)) + "-" +
                         std::to_string(st.stx_ino);
        if ((st.stx_mask & STATX_BTIME) != 0)
            id += "-" + std::to_string(st.stx_btime.tv_sec) + "." +
                  std::to_string(st.stx_btime.tv_nsec);
        return id;
    }

    fs::path game, built, builtStateRoot;

  protected:
    // Makes a folder of a state, and the folders in it, under `at`.
    void build(const DiskState& s, std::size_t folder, const fs::path& at, bool inState) {
        std::map<int, fs::path> made;
        for (const auto& [name, file] : s.names[folder]) {
            std::string here = name;
            if (auto found = here.find(gameId); inState && found != std::string::npos)
                here.replace(found, gameId.size(), builtId);
            const fs::path p = at / here;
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
            build(s, static_cast<std::size_t>(sub), p, true);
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

    // What a load found.
    enum class Pair { before, now, none, wrong };

    // Makes a state a real folder, as the power cut left it, and loads
    // from it: which save the load gave, or what went wrong.
    Pair loadAfter(const DiskState& s, mode_t folderMode, bool fromNothing, std::string& wrong) {
        fs::permissions(built, fs::perms(0755));
        empty(built);
        empty(builtStateRoot);
        build(s, 0, built, false);
        build(s, 1, builtStateRoot, true);
        fs::permissions(built, fs::perms(folderMode));
        ::setenv("XDG_STATE_HOME", (builtStateRoot / stateSub).c_str(), 1);
        fs::current_path(built);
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
        ::setenv("XDG_STATE_HOME", (stateHome / stateSub).c_str(), 1);
        return got;
    }

    // Every state the trace can leave, loaded; the number of states, and
    // the first that loads wrong, with the changes before the cut. Once
    // a save has returned, only the new save is right; after a refusal,
    // only the one before.
    struct Verdict {
        std::size_t states = 0, wrong = 0;
        std::string first;
    };
    enum class Ends { saved, refused, either };
    Verdict tryEveryCut(const Trace& t, mode_t folderMode, bool fromNothing, Ends ends,
                        bool stopAtWrong = false) {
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
                const Pair got = loadAfter(s, folderMode, fromNothing, wrong);
                if (got != Pair::wrong) {
                    if (ends == Ends::refused && got == Pair::now)
                        wrong = "a refused save was loaded";
                    if (ends == Ends::saved && last && got != Pair::now)
                        wrong = "the save had returned, but the load gave the save before";
                }
                if (wrong.empty())
                    continue;
                if (++v.wrong == 1)
                    v.first = wrong + ", cut after change " + std::to_string(cut) + " of " +
                              std::to_string(t.ops.size());
                if (stopAtWrong)
                    return v;
            }
        }
        return v;
    }

    // Records what the game's own save, or load, does to the disk here;
    // its messages too.
    Trace record(bool save, std::vector<std::string>& messages) {
        Recorder rec({game, stateHome});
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

    // The next case starts from the save before, in a plain folder, with
    // an empty state folder.
    void startAgain() {
        fs::current_path(game);
        fs::permissions(".", fs::perms(0755));
        empty(game);
        empty(stateHome);
        fs::create_directories(stateFolder());
        stateSub.clear();
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        writeSaveBefore();
    }

    fs::path stateSub; // XDG_STATE_HOME, under the folder the test gives the state
    std::string gameId, builtId;
};

struct Case {
    const char* what;
    std::function<void(PowerCut&)> setup; // in the save folder, over the save before
    bool load = false;                    // a load that finishes a save, not a save
    mode_t folderMode = 0755;
    bool fromNothing = false; // no save before
    // The save is refused with this message, and nothing changes.
    const char* refusal = "";
};

// A save of an earlier version whose note is whole, cut short when
// player.dat's rename was torn: the old name gone, the new file still
// under its own.
void aSaveCutShort(PowerCut&) {
    const std::string newHero = ".player.dat.tarvokia-Ab12Cd",
                      newPack = ".items.dat.tarvokia-Ef34Gh";
    writeFile(newHero, veteranRecord + heroTail);
    writeFile(newPack, fullPackRecord + packTail);
    fs::remove("player.dat");
    writeFile(saveNoteFile, saveNoteBytes({veteranRecord, fullPackRecord, newHero, newPack}));
}

// A whole note of a save of the stranger, which the files do not hold.
std::string strangersNote(const std::string& oldHero, const std::string& oldItems) {
    return saveNoteBytes({.hero = strangerRecord,
                          .items = strangersPackRecord,
                          .journal = true,
                          .oldHero = oldHero,
                          .oldItems = oldItems});
}

const Case cases[] = {
    {"a plain folder", [](PowerCut&) {}},
    {"the first save",
     [](PowerCut&) {
         fs::remove("player.dat");
         fs::remove("items.dat");
     },
     false, 0755, true},
    {"a hard-linked player.dat", [](PowerCut&) { fs::create_hard_link("player.dat", "copy.dat"); }},
    {"a folder that takes no new file", [](PowerCut&) { fs::permissions(".", fs::perms(0555)); },
     false, 0555},
    {"a folder that takes no new file, the state folder not made yet",
     [](PowerCut& t) {
         fs::remove(t.stateDir());
         fs::permissions(".", fs::perms(0555));
     },
     false, 0555},
    {"a folder that takes no new file, no folder of the state folder's path made yet",
     [](PowerCut& t) {
         fs::remove(t.stateDir());
         t.putStateHomeAt("xdg/state");
         fs::permissions(".", fs::perms(0555));
     },
     false, 0555},
    {"a load that finishes a save of an earlier version", aSaveCutShort, true},
    // The save finishes the one before first, then makes its own.
    {"a save over a save of an earlier version cut short", aSaveCutShort},
    // A note of the player's own that a later save went past: it holds
    // neither the records of the files nor those they replaced.
    {"a stale note",
     [](PowerCut&) { writeFile(saveNoteFile, strangersNote(veteranRecord, fullPackRecord)); }},
    // Another's note (here one that others may write), which would apply
    // to the files: never taken, and the note goes to the state folder.
    {"another's note",
     [](PowerCut&) {
         writeFile(saveNoteFile, strangersNote(heroBytes, itemBytes));
         fs::permissions(saveNoteFile, fs::perms(0666));
     }},
    {"another's note in the state folder, a folder that takes no new file",
     [](PowerCut& t) {
         const fs::path note = t.stateDir() / (PowerCut::noteIdOf(t.game) + ".tarvokia-note");
         writeFile(note, strangersNote(heroBytes, itemBytes));
         fs::permissions(note, fs::perms(0646));
         fs::permissions(".", fs::perms(0555));
     },
     false, 0555, false,
     "The game could not be saved: the state folder STATE cannot take the save's note: another "
     "user's file has the note's name."},
    {"no note anywhere: the state folder is a file",
     [](PowerCut& t) {
         fs::remove(t.stateDir());
         writeFile(t.stateDir(), "");
         fs::permissions(".", fs::perms(0555));
     },
     false, 0555, false,
     "The game could not be saved: the state folder STATE cannot take the save's note: Not a "
     "directory."},
};

TEST_F(PowerCut, EveryStateAPowerCutLeavesLoadsOneWholeSave) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup(*this);
        std::vector<std::string> messages;
        const Trace t = record(!c.load, messages);
        std::string refusal = c.refusal;
        if (auto at = refusal.find("STATE"); at != std::string::npos)
            refusal.replace(at, 5, (stateHome / stateSub / "tarvokia").string());
        EXPECT_EQ(messages,
                  refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{refusal});
        auto t0 = std::chrono::steady_clock::now();
        const Verdict v = tryEveryCut(t, c.folderMode, c.fromNothing,
                                      !refusal.empty() ? Ends::refused
                                      : c.load         ? Ends::either
                                                       : Ends::saved);
        std::cout << c.what << ": " << t.ops.size() << " changes, " << v.states
                  << " states after a power cut, "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - t0)
                         .count()
                  << " ms\n";
        EXPECT_EQ(v.wrong, 0u) << v.first;
        if (refusal.empty())
            EXPECT_GT(v.states, 10u);
        else
            EXPECT_TRUE(t.ops.empty()) << "a refused save changed the disk";
        startAgain();
    }
}

// The same save with one flush taken out of what it did: the note's, the
// note's folder's, that of the folder the state folder was made in, or
// the save's last one. Some state of the disk then loads wrong.
TEST_F(PowerCut, WithoutAnyOfItsFlushesSomeStateLoadsWrong) {
    struct Taken {
        const char* what;
        bool readOnly;  // the save folder takes no new file
        bool makeState; // the state folder is not there yet
        // Which flush goes, in the save's changes.
        std::function<bool(const std::vector<Op>&, const Op& note, const Op&)> taken;
    } takens[] = {
        {"the note's flush", false, false,
         [](const auto&, const Op& note, const Op& op) {
             return op.kind == Kind::FileFlush && op.file == note.file;
         }},
        {"the note's flush, the note in the state folder", true, false,
         [](const auto&, const Op& note, const Op& op) {
             return op.kind == Kind::FileFlush && op.file == note.file;
         }},
        {"its folder's flush", false, false,
         [](const auto&, const Op& note, const Op& op) {
             return op.kind == Kind::FolderFlush && op.folder == note.folder;
         }},
        {"its folder's flush, the note in the state folder", true, false,
         [](const auto&, const Op& note, const Op& op) {
             return op.kind == Kind::FolderFlush && op.folder == note.folder;
         }},
        {"the flush of the folder the state folder was made in", true, true,
         [](const std::vector<Op>& ops, const Op&, const Op& op) {
             auto made = std::find_if(ops.begin(), ops.end(),
                                      [](const Op& o) { return o.kind == Kind::MakeFolder; });
             return made != ops.end() && op.kind == Kind::FolderFlush && op.folder == made->folder;
         }},
        {"the last flush", false, false,
         [](const std::vector<Op>& ops, const Op&, const Op& op) {
             auto last = std::find_if(ops.rbegin(), ops.rend(), [](const Op& o) {
                 return o.kind == Kind::FileFlush || o.kind == Kind::FolderFlush;
             });
             return &op == &*last;
         }},
    };
    for (const Taken& k : takens) {
        SCOPED_TRACE(k.what);
        if (k.makeState)
            fs::remove(stateFolder());
        if (k.readOnly)
            fs::permissions(".", fs::perms(0555));
        Trace t = record(true);
        // The note is the file made with a note's name.
        auto note = std::find_if(t.ops.begin(), t.ops.end(), [](const Op& op) {
            return op.kind == Kind::Create && op.name.ends_with(".tarvokia-note");
        });
        ASSERT_NE(note, t.ops.end()) << "the save made no note";
        const Op named = *note;
        std::vector<Op> kept;
        for (const Op& op : t.ops)
            if (!k.taken(t.ops, named, op))
                kept.push_back(op);
        ASSERT_LT(kept.size(), t.ops.size()) << "no such flush";
        t.ops = std::move(kept);
        const Verdict v = tryEveryCut(t, k.readOnly ? 0555 : 0755, false, Ends::saved, true);
        EXPECT_GT(v.wrong, 0u) << "the power cuts did not catch it";
        std::cout << "without " << k.what << ": " << v.first << "\n";
        startAgain();
    }
}

} // namespace
} // namespace tarvokia
