// SPDX-License-Identifier: GPL-3.0-or-later
// The power fails in the middle of a save, or of a load that finishes a save
// cut short. The test writes down every change the game makes to the disk
// (new files, writes, flushes, renames, removals), then makes each state of
// the disk a power cut at any moment could leave, as weakly as the system
// promises: a file's bytes after its last flush lost, cut short or kept in
// part; a folder's changes after its last flush kept in any choice, a
// rename torn (the old name gone and the new file still under its own, or
// under both). Each state is made a real folder, and the game loads from
// it: the save before or the new one, whole with the bytes after record 1,
// never a mix of the two, a damaged record or records of neither.
//
// Without the note's flush, or without the folder's, some such state must
// load wrong: the test shows that too, so that it is seen to catch them.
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
enum class Kind { Create, Write, Truncate, FileFlush, FolderFlush, Rename, Unlink };

struct Op {
    Kind kind;
    int folder = -1; // Create, FolderFlush, Rename, Unlink
    int file = -1;   // Create, Write, Truncate, FileFlush; Rename: the file moved
    std::string name{}, to{};
    off_t offset = 0; // Write; Truncate: the length
    std::string bytes{};
};

// The disk as the test knows it: each folder's names, each file's bytes.
struct DiskState {
    std::vector<std::map<std::string, int>> names; // by folder
    std::vector<std::string> bytes;                // by file
};

struct Trace {
    DiskState before;
    std::vector<Op> ops;
};

using Id = std::pair<dev_t, ino_t>;

// Writes down the changes through the game's own calls to the disk.
class Recorder {
  public:
    explicit Recorder(const std::vector<fs::path>& folders) {
        for (const auto& f : folders) {
            struct stat st {};
            EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
            folders_[{st.st_dev, st.st_ino}] = static_cast<int>(trace.before.names.size());
            auto& names = trace.before.names.emplace_back();
            for (const auto& e : fs::directory_iterator(f)) {
                struct stat fs {};
                if (::lstat(e.path().c_str(), &fs) != 0 || !S_ISREG(fs.st_mode))
                    continue;
                auto [it, fresh] =
                    files_.try_emplace({fs.st_dev, fs.st_ino}, trace.before.bytes.size());
                if (fresh)
                    trace.before.bytes.push_back(readFile(e.path()));
                names[e.path().filename().string()] = it->second;
            }
        }
        on_ = this;
        disk = systemDisk;
        disk.writeAt = write;
        disk.truncate = truncate;
        disk.flush = flush;
        disk.flushData = flush;
        disk.openAt = open;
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
    static Id idOf(int fd) {
        struct stat st {};
        ::fstat(fd, &st);
        return {st.st_dev, st.st_ino};
    }
    int fileOf(int fd) {
        auto [it, fresh] = files_.try_emplace(idOf(fd), trace.before.bytes.size());
        if (fresh)
            trace.before.bytes.emplace_back(); // a file the test did not see: empty
        return it->second;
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
    // A copy is written down as the write of what it copied.
    static ssize_t copy(int from, off_t fromAt, int to, off_t toAt, std::size_t size) {
        std::string buf(std::min<std::size_t>(size, 1 << 16), '\0');
        ssize_t n = ::pread(from, buf.data(), buf.size(), fromAt);
        if (n <= 0)
            return n;
        return write(to, buf.data(), static_cast<std::size_t>(n), toAt);
    }
    static int noClone(int, int) {
        errno = EOPNOTSUPP;
        return -1;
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
        if (fd >= 0 && (flags & O_CREAT) && !was) {
            const int file = static_cast<int>(on_->trace.before.bytes.size());
            on_->trace.before.bytes.emplace_back();
            on_->files_[idOf(fd)] = file; // a new file, whatever its number was
            on_->add(
                {.kind = Kind::Create, .folder = on_->folderOf(dir), .file = file, .name = name});
        }
        return fd;
    }
    static int rename(int fromDir, const char* from, int toDir, const char* to) {
        EXPECT_EQ(on_->folderOf(fromDir), on_->folderOf(toDir)) << "a move between folders";
        struct stat st {};
        const bool was = ::fstatat(fromDir, from, &st, AT_SYMLINK_NOFOLLOW) == 0;
        int r = ::renameat(fromDir, from, toDir, to);
        if (r == 0 && was)
            on_->add({.kind = Kind::Rename,
                      .folder = on_->folderOf(fromDir),
                      .file = on_->files_.contains({st.st_dev, st.st_ino})
                                  ? on_->files_[{st.st_dev, st.st_ino}]
                                  : -1,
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
    return op.kind == Kind::Create || op.kind == Kind::Rename || op.kind == Kind::Unlink;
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
// What becomes of a file's bytes written after its last flush.
enum DataFate { NoneKept, AllKept, LastCut, FirstOnly };

void apply(std::map<std::string, int>& names, const Op& op, Fate fate) {
    if (fate == Lost)
        return;
    switch (op.kind) {
    case Kind::Create:
        names.try_emplace(op.name, op.file);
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
    // What is on the disk for sure, and what is still in the air.
    DiskState sure = t.before;
    std::vector<std::size_t> pendingFolderOps;
    std::vector<std::vector<std::size_t>> pendingData(nFiles);
    for (std::size_t i = 0; i < cut; ++i) {
        const Op& op = t.ops[i];
        const auto at = static_cast<long>(i);
        if (isDataOp(op)) {
            const auto f = static_cast<std::size_t>(op.file);
            if (at < fileFlushed[f])
                apply(sure.bytes[f], op);
            else
                pendingData[f].push_back(i);
        } else if (isFolderOp(op) && op.folder >= 0) {
            const auto d = static_cast<std::size_t>(op.folder);
            if (at < folderFlushed[d])
                apply(sure.names[d], op, Kept);
            else
                pendingFolderOps.push_back(i);
        }
    }
    std::vector<std::size_t> dataFiles;
    for (std::size_t f = 0; f < nFiles; ++f)
        if (!pendingData[f].empty())
            dataFiles.push_back(f);

    // Each choice: a fate for each folder change in the air, then for
    // each file with bytes in the air.
    std::vector<int> sizes;
    sizes.reserve(pendingFolderOps.size() + dataFiles.size());
    for (std::size_t i : pendingFolderOps)
        sizes.push_back(t.ops[i].kind == Kind::Rename ? 4 : 2);
    sizes.resize(sizes.size() + dataFiles.size(), 4);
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
        choices.emplace_back(sizes.size(), 0); // all lost
        choices.emplace_back(sizes.size(), 1); // all kept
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
            apply(s.names[static_cast<std::size_t>(t.ops[i].folder)], t.ops[i],
                  static_cast<Fate>(c[k++]));
        for (std::size_t f : dataFiles) {
            const auto fate = static_cast<DataFate>(c[k++]);
            const auto& ops = pendingData[f];
            for (std::size_t j = 0; j < ops.size(); ++j) {
                const bool last = j + 1 == ops.size();
                if (fate == NoneKept || (fate == FirstOnly && j > 0))
                    break;
                if (fate == LastCut && last && t.ops[ops[j]].kind == Kind::Truncate)
                    break;
                apply(s.bytes[f], t.ops[ops[j]], fate == LastCut && last);
            }
        }
        states.push_back(std::move(s));
    }
    return states;
}

// The names and bytes a state shows, to tell states apart.
std::string keyOf(const DiskState& s) {
    std::string key;
    for (const auto& names : s.names) {
        for (const auto& [name, file] : names)
            key += name + '\0' + std::to_string(file) + '\0' +
                   s.bytes[static_cast<std::size_t>(file)] + '\1';
        key += '\2';
    }
    return key;
}

const std::string heroTail = "second hero", packTail = "second pack";

class PowerCut : public SaveFolder {
  protected:
    void SetUp() override {
        SaveFolder::SetUp();
        game = dir / "game";
        built = dir / "built";
        builtStateHome = dir / "built-state";
        for (const fs::path& f : {game, built, builtStateHome / "tarvokia", stateFolder()})
            fs::create_directories(f);
        fs::current_path(game);
        writeFile("player.dat", heroBytes + heroTail);
        writeFile("items.dat", itemBytes + packTail);
        gameId = noteIdOf(game);
        builtId = noteIdOf(built);
    }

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

    // Makes a state a real folder, as the power cut left it, and loads
    // from it: empty when the load gives one whole save, else what went
    // wrong.
    std::string loadAfter(const DiskState& s, mode_t folderMode, bool fromNothing) {
        const fs::path places[] = {built, builtStateHome / "tarvokia"};
        for (std::size_t d = 0; d < 2; ++d) {
            fs::permissions(places[d], fs::perms(0755));
            for (const auto& e : fs::directory_iterator(places[d]))
                fs::remove(e.path());
            std::map<int, fs::path> made;
            for (const auto& [name, file] : s.names[d]) {
                std::string here = name;
                if (auto at = here.find(gameId); d == 1 && at != std::string::npos)
                    here.replace(at, gameId.size(), builtId);
                const fs::path p = places[d] / here;
                if (auto m = made.find(file); m != made.end()) {
                    fs::create_hard_link(m->second, p);
                    continue;
                }
                writeFile(p, s.bytes[static_cast<std::size_t>(file)]);
                made[file] = p;
            }
        }
        fs::permissions(built, fs::perms(folderMode));
        ::setenv("XDG_STATE_HOME", builtStateHome.c_str(), 1);
        fs::current_path(built);
        Session l;
        LoadGame_Click(l.game);
        std::string wrong;
        if (fromNothing &&
            l.host.messages == std::vector<std::string>{"There is no saved game to load."}) {
            // The save before was none.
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
        }
        fs::current_path(game);
        ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
        return wrong;
    }

    // Every state the trace can leave, loaded; the number of states, and
    // the first that loads wrong, with the changes before the cut.
    struct Verdict {
        std::size_t states = 0, wrong = 0;
        std::string first;
    };
    Verdict tryEveryCut(const Trace& t, mode_t folderMode, bool fromNothing = false,
                        bool stopAtWrong = false) {
        Verdict v;
        std::set<std::string> seen;
        std::mt19937 rng(20261225);
        for (std::size_t cut = 0; cut <= t.ops.size(); ++cut)
            for (const DiskState& s : statesAt(t, cut, rng)) {
                if (!seen.insert(keyOf(s)).second)
                    continue;
                ++v.states;
                std::string wrong = loadAfter(s, folderMode, fromNothing);
                if (wrong.empty())
                    continue;
                if (++v.wrong == 1)
                    v.first = wrong + ", cut after change " + std::to_string(cut) + " of " +
                              std::to_string(t.ops.size());
                if (stopAtWrong)
                    return v;
            }
        return v;
    }

    // Records what the game's own save, or load, does to the disk here.
    Trace record(bool save) {
        Recorder rec({game, stateFolder()});
        Session s;
        s.game.player = veteran();
        s.game.items = fullPack();
        if (save)
            SaveGame_Click(s.game);
        else
            LoadGame_Click(s.game);
        EXPECT_TRUE(s.host.messages.empty()) << s.host.messages[0];
        return std::move(rec.trace);
    }

    fs::path game, built, builtStateHome;
    std::string gameId, builtId;
};

struct Case {
    const char* what;
    std::function<void()> setup; // in the save folder, over the save before
    bool load = false;           // a load that finishes a save, not a save
    mode_t folderMode = 0755;
    bool fromNothing = false; // no save before
};

// A save whose note is whole, cut short when player.dat's rename was torn:
// the old name gone, the new file still under its own.
void aSaveCutShort() {
    const std::string newHero = ".player.dat.tarvokia-Ab12Cd",
                      newPack = ".items.dat.tarvokia-Ef34Gh";
    writeFile(newHero, veteranRecord + heroTail);
    writeFile(newPack, fullPackRecord + packTail);
    fs::remove("player.dat");
    writeFile(saveNoteFile, saveNoteBytes({veteranRecord, fullPackRecord, newHero, newPack}));
}

const Case cases[] = {
    {"a plain folder", [] {}},
    {"the first save",
     [] {
         fs::remove("player.dat");
         fs::remove("items.dat");
     },
     false, 0755, true},
    {"a hard-linked player.dat", [] { fs::create_hard_link("player.dat", "hero-copy.dat"); }},
    {"a folder that takes no new file", [] { fs::permissions(".", fs::perms(0555)); }, false, 0555},
    {"a load that finishes a save", aSaveCutShort, true},
    // The save finishes the one before first, then makes its own.
    {"a save over a save cut short", aSaveCutShort},
};

TEST_F(PowerCut, EveryStateAPowerCutLeavesLoadsOneWholeSave) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.setup();
        const Trace t = record(!c.load);
        auto t0 = std::chrono::steady_clock::now();
        const Verdict v = tryEveryCut(t, c.folderMode, c.fromNothing);
        std::cout << c.what << ": " << t.ops.size() << " changes, " << v.states
                  << " states after a power cut, "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - t0)
                         .count()
                  << " ms\n";
        EXPECT_EQ(v.wrong, 0u) << v.first;
        EXPECT_GT(v.states, 10u);
        // The next case starts from the save before, in a plain folder.
        fs::permissions(".", fs::perms(0755));
        for (const auto& e : fs::directory_iterator("."))
            fs::remove(e.path());
        for (const auto& e : fs::directory_iterator(stateFolder()))
            fs::remove(e.path());
        writeFile("player.dat", heroBytes + heroTail);
        writeFile("items.dat", itemBytes + packTail);
    }
}

// The same save with the note's flush, or the note's folder's flush, taken
// out of what it did: some state of the disk then loads wrong.
TEST_F(PowerCut, WithoutTheNotesFlushOrTheFoldersSomeStateLoadsWrong) {
    for (bool readOnly : {false, true})
        for (bool noteFlush : {true, false}) {
            SCOPED_TRACE(
                std::string(noteFlush ? "no flush of the note" : "no flush of its folder") +
                (readOnly ? ", a folder that takes no new file" : ", a plain folder"));
            fs::permissions(".", fs::perms(0755));
            writeFile("player.dat", heroBytes + heroTail);
            writeFile("items.dat", itemBytes + packTail);
            if (readOnly)
                fs::permissions(".", fs::perms(0555));
            Trace t = record(true);
            // The note is the file renamed to a note's name.
            auto note = std::find_if(t.ops.begin(), t.ops.end(), [](const Op& op) {
                return op.kind == Kind::Rename && op.to.ends_with(".tarvokia-note");
            });
            ASSERT_NE(note, t.ops.end()) << "the save made no note";
            const Op named = *note;
            const auto taken = std::erase_if(t.ops, [&](const Op& op) {
                return noteFlush ? op.kind == Kind::FileFlush && op.file == named.file
                                 : op.kind == Kind::FolderFlush && op.folder == named.folder;
            });
            ASSERT_GT(taken, 0u);
            const Verdict v = tryEveryCut(t, readOnly ? 0555 : 0755, false, true);
            EXPECT_GT(v.wrong, 0u) << "the power cuts did not catch it";
            std::cout << (noteFlush ? "no flush of the note" : "no flush of its folder")
                      << (readOnly ? ", read-only folder: " : ", plain folder: ") << v.first
                      << "\n";
            fs::permissions(".", fs::perms(0755));
            for (const auto& e : fs::directory_iterator(stateFolder()))
                fs::remove(e.path());
        }
}

} // namespace
} // namespace tarvokia
