// SPDX-License-Identifier: GPL-3.0-or-later
// The saved game in the folders players really have: files shared with a
// group, another user's file in a shared folder, ACLs and attributes, hard
// links, a file mounted over, backups of the player's own beside the saves,
// a desktop in another language. Each case shows both files with what the
// system keeps about them before and after a save, and the save must keep
// all of it but record 1.
//
// The folders are laid out as the superuser where the tests run as one, and
// the game then runs as the user of the case in a process of its own.
#include "persist/earlierleftovers.h"
#include "persist/journal.h"
#include "persist/records.h"
#include "persist/savefiles.h"
#include "persist/saveload.h"
#include "persist/savenote.h"
#include "save_folder.h"
#include "saved_games.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <grp.h>
#include <iomanip>
#include <iostream>
#include <linux/fs.h>
#include <map>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace tarvokia {
namespace {

using namespace test;

bool asRoot() {
    return ::geteuid() == 0;
}

// Who plays: an ordinary user, or the one a case names.
struct Who {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};

Who ordinaryUser() {
    if (asRoot())
        return {65534, 65534, {}};
    return {::geteuid(), ::getegid(), {}};
}

// Hands a file or folder to a user, as only the superuser can.
std::string giveTo(const fs::path& p, uid_t uid, gid_t gid) {
    if (::lchown(p.c_str(), uid, gid) == 0)
        return "";
    return "giving files to other users needs the superuser";
}

std::string setMode(const fs::path& p, mode_t mode) {
    return ::chmod(p.c_str(), mode) == 0 ? "" : std::strerror(errno);
}

// An ACL as the system stores it in the "system.posix_acl_access" attribute.
struct AclEntry {
    std::uint16_t tag;
    std::uint16_t perm;
    std::uint32_t id;
};
constexpr std::uint16_t aclUserObj = 0x01, aclUser = 0x02, aclGroupObj = 0x04, aclMask = 0x10,
                        aclOther = 0x20;
constexpr std::uint32_t noId = 0xFFFFFFFFu;

void putLe(std::string& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFFu);
}

std::uint32_t getLe(const std::string& in, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<std::uint32_t>(
                 static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]))
             << (8 * i);
    return v;
}

std::string aclBytes(std::initializer_list<AclEntry> entries) {
    std::string out;
    putLe(out, 2, 4);
    for (const AclEntry& e : entries) {
        putLe(out, e.tag, 2);
        putLe(out, e.perm, 2);
        putLe(out, e.id, 4);
    }
    return out;
}

std::string aclText(const std::string& acl) {
    std::ostringstream out;
    for (std::size_t at = 4; at + 8 <= acl.size(); at += 8) {
        std::uint32_t tag = getLe(acl, at, 2), perm = getLe(acl, at + 2, 2),
                      id = getLe(acl, at + 4, 4);
        const char* kind = tag == aclUserObj || tag == aclUser ? "user"
                           : tag == aclMask                    ? "mask"
                           : tag == aclOther                   ? "other"
                                                               : "group";
        out << (at > 4 ? "," : "") << kind << ':' << (id == noId ? "" : std::to_string(id)) << ':'
            << (perm & 4 ? 'r' : '-') << (perm & 2 ? 'w' : '-') << (perm & 1 ? 'x' : '-');
    }
    return out.str();
}

// Every extended attribute of a file, links not followed.
std::map<std::string, std::string> attributesOf(const fs::path& p) {
    std::map<std::string, std::string> all;
    std::string names(65536, '\0');
    ssize_t n = ::llistxattr(p.c_str(), names.data(), names.size());
    for (std::size_t at = 0; n > 0 && at < static_cast<std::size_t>(n);) {
        std::string name(names.c_str() + at);
        at += name.size() + 1;
        std::string value(65536, '\0');
        ssize_t size = ::lgetxattr(p.c_str(), name.c_str(), value.data(), value.size());
        value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
        all[name] = value;
    }
    return all;
}

std::string hex(const std::string& bytes) {
    std::ostringstream out;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out << (i ? " " : "") << std::hex << std::setw(2) << std::setfill('0')
            << static_cast<unsigned>(static_cast<unsigned char>(bytes[i]));
    return out.str();
}

// What the system keeps about a file besides its bytes: mode, owner,
// group, links and every attribute (its ACL among them).
std::string metadataOf(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return "missing";
    std::ostringstream out;
    out << (S_ISDIR(st.st_mode)   ? "folder "
            : S_ISREG(st.st_mode) ? "file "
                                  : "other ")
        << std::oct << (st.st_mode & 07777) << std::dec << ' ' << st.st_uid << ':' << st.st_gid
        << ", " << st.st_nlink << (st.st_nlink == 1 ? " link" : " links");
    fs::path real = fs::weakly_canonical(p);
    for (const auto& [name, value] : attributesOf(real))
        out << ", " << name << '='
            << (name.starts_with("system.posix_acl") ? aclText(value) : '"' + value + '"');
    return out.str();
}

// A save file as a player would look at it: where a link leads, what the
// system keeps about it, and its bytes (record 1, then how many more).
std::string describe(const fs::path& p, std::size_t record) {
    std::string text;
    if (fs::is_symlink(p))
        text = "link to " + fs::read_symlink(p).string() + ", ";
    text += metadataOf(p);
    if (fs::is_regular_file(p)) {
        std::string bytes = readFile(p);
        text += ", record 1: " + hex(bytes.substr(0, record));
        if (bytes.size() > record)
            text += " and " + std::to_string(bytes.size() - record) + " bytes more";
    }
    return text;
}

// What a game in its own process did: the save's messages, the next
// load's, and whether that load gave back the game that was saved.
struct Played {
    std::vector<std::string> saved, loaded;
    bool gotItBack = false;
};

// The German desktop of a case: the name of a German locale that works,
// made in `base` when the system has none installed; empty when none can
// be had.
std::string germanLocale(const fs::path& base, std::string& locpath) {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"})
        if (locale_t l = ::newlocale(LC_ALL_MASK, name, nullptr)) {
            ::freelocale(l);
            return name;
        }
    fs::path made = base / "locales";
    fs::create_directories(made);
    std::string cmd =
        "localedef -i de_DE -f UTF-8 '" + (made / "de_DE.UTF-8").string() + "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0)
        return "";
    locpath = made.string();
    return "de_DE.UTF-8";
}

// Runs one save and one load in `dir` as `who`, in a process of its own
// (so that its user, groups and locale are its alone).
Played play(const fs::path& dir, const Who& who, const std::string& locale,
            const std::string& locpath) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        FILE* to = ::fdopen(out[1], "w");
        bool ok = true;
        if (asRoot() && who.uid != 0)
            ok = ::setgroups(who.groups.size(), who.groups.data()) == 0 &&
                 ::setresgid(who.gid, who.gid, who.gid) == 0 &&
                 ::setresuid(who.uid, who.uid, who.uid) == 0;
        ok = ok && ::chdir(dir.c_str()) == 0;
        // The player's state folder, beside the game's folder.
        ::setenv("XDG_STATE_HOME", (dir.parent_path() / "state").c_str(), 1);
        if (!locale.empty()) {
            if (!locpath.empty())
                ::setenv("LOCPATH", locpath.c_str(), 1);
            ok = ok && std::setlocale(LC_ALL, locale.c_str()) != nullptr;
            // The desktop really speaks German here.
            ok = ok && std::string(std::strerror(EISDIR)) != "Is a directory";
        }
        if (!ok) {
            std::fputs("!\n", to);
            std::fclose(to);
            ::_exit(1);
        }
        Session s;
        s.game.player = veteran();
        s.game.items = fullPack();
        SaveGame_Click(s.game);
        Session back;
        LoadGame_Click(back.game);
        for (const auto& m : s.host.messages)
            std::fprintf(to, "S%s\n", m.c_str());
        for (const auto& m : back.host.messages)
            std::fprintf(to, "L%s\n", m.c_str());
        if (back.game.player == veteran() && back.game.items == fullPack())
            std::fputs("=\n", to);
        std::fclose(to);
        ::_exit(0);
    }
    ::close(out[1]);
    Played p;
    FILE* from = ::fdopen(out[0], "r");
    char line[1024];
    bool failed = false;
    while (std::fgets(line, sizeof line, from)) {
        std::string l(line);
        if (!l.empty() && l.back() == '\n')
            l.pop_back();
        if (l == "!")
            failed = true;
        else if (l == "=")
            p.gotItBack = true;
        else if (l[0] == 'S')
            p.saved.push_back(l.substr(1));
        else if (l[0] == 'L')
            p.loaded.push_back(l.substr(1));
    }
    std::fclose(from);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(failed) << "the game could not be started as the case's user";
    EXPECT_TRUE(WIFEXITED(status)) << "the game died";
    return p;
}

// Every entry under `dir` but the two save files (and whatever a case
// names as written by the save), with what the system keeps about it and
// its bytes.
std::map<std::string, std::string> othersIn(const fs::path& dir,
                                            const std::vector<std::string>& written) {
    std::map<std::string, std::string> all;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        std::string name = e.path().lexically_relative(dir).string();
        if (name == "player.dat" || name == "items.dat" || name == journalFile ||
            std::find(written.begin(), written.end(), name) != written.end())
            continue;
        all[name] = describe(e.path(), 0) +
                    (e.is_regular_file() && !e.is_symlink() ? " " + hex(readFile(e.path())) : "");
    }
    return all;
}

// Is this what a save cut short leaves: a file of the game's own name?
bool leftover(const std::string& name) {
    auto at = name.find(".tarvokia-");
    return at != std::string::npos && name.size() == at + 16 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(at) + 10, name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

struct Case {
    const char* name;
    // Lays out the game's folder `dir` (beside it, `base` for what lies
    // outside); returns why it cannot be done here, for a skip.
    std::function<std::string(const fs::path& dir, const fs::path& base)> setup;
    std::function<Who()> who = ordinaryUser;
    // The save's and the load's message where the case refuses them.
    std::string saveRefusal{}, loadRefusal{};
    bool german = false;
    // Files other than the two that the save writes through (links).
    std::vector<std::string> alsoWritten = {};
    std::function<void(const fs::path& dir, const fs::path& base)> alsoCheck = {};
    // A folder where the game's own new files cannot be removed again.
    bool leftoversStay = false;
};

// Makes a folder append-only (files can be added, none renamed or
// removed), or ordinary again.
std::string setAppendOnly(const fs::path& dir, bool on) {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int flags = 0;
    bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_APPEND_FL : flags & ~FS_APPEND_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    std::string why =
        done ? "" : std::string("an append-only folder here: ") + std::strerror(errno);
    if (fd >= 0)
        ::close(fd);
    return why;
}

// The saved game of every case before the save: the new-game hero named
// Hero, with a second record after each.
void writeOldSave(const fs::path& dir, const Who& owner) {
    writeFile(dir / "player.dat", heroBytes + "second hero");
    writeFile(dir / "items.dat", itemBytes + "second pack");
    if (asRoot())
        for (const char* f : {"player.dat", "items.dat"})
            std::ignore = ::chown((dir / f).c_str(), owner.uid, owner.gid);
}

std::string oldSave(const fs::path& dir, const fs::path&) {
    writeOldSave(dir, ordinaryUser());
    return "";
}

std::string setAttribute(const fs::path& p, const char* name, const std::string& value) {
    if (::lsetxattr(p.c_str(), name, value.data(), value.size(), 0) == 0)
        return "";
    if (errno == ENOTSUP)
        return std::string("the test folder's file system does not keep ") + name;
    return std::string(name) + ": " + std::strerror(errno);
}

// A saved game of user 1234 shared with group 4321 (0660), in a folder of
// that group.
std::string groupShared(const fs::path& dir, mode_t folderMode) {
    writeOldSave(dir, {1234, 4321, {}});
    std::string why = giveTo(dir, 0, 4321);
    if (why.empty())
        why = setMode(dir, folderMode);
    for (const char* f : {"player.dat", "items.dat"}) {
        if (why.empty())
            why = giveTo(dir / f, 1234, 4321);
        if (why.empty())
            why = setMode(dir / f, 0660);
    }
    return why;
}

// A file of user 1234 with this mode, in a folder that root owns and where
// everyone may make files but remove only their own (mode 01777).
std::string anotherUsersInAStickyFolder(const fs::path& dir, const fs::path& file, mode_t mode) {
    std::string why = giveTo(file, 1234, 1234);
    if (why.empty())
        why = setMode(file, mode);
    if (why.empty())
        why = giveTo(dir, 0, 0);
    if (why.empty())
        why = setMode(dir, 01777);
    return why;
}

const std::string sharedWithBob = aclBytes({{aclUserObj, 6, noId},
                                            {aclUser, 6, 1234},
                                            {aclGroupObj, 4, noId},
                                            {aclMask, 6, noId},
                                            {aclOther, 4, noId}});

bool isMountRoot(const fs::path& p) {
    struct statx sx {};
    return ::statx(AT_FDCWD, p.c_str(), 0, 0, &sx) == 0 &&
           (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) &&
           (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

const Case cases[] = {
    {"BackupsOfThePlayersOwnAreKept",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         writeFile(dir / ".player.dat.backup", heroBytes);
         writeFile(dir / ".items.dat.v2copy", itemBytes);
         writeFile(dir / ".player.dat.abc123", "six letters, but not the game's");
         writeFile(dir / ".items.dat.tarvokia-note", "not the note of player.dat");
         // What a save cut short left: the game's own name, so it goes.
         writeFile(dir / ".items.dat.tarvokia-Ab12Cd", itemBytes);
         if (asRoot())
             for (const auto& e : fs::directory_iterator(dir))
                 std::ignore = ::lchown(e.path().c_str(), ordinaryUser().uid, ordinaryUser().gid);
         return std::string();
     }},
    {"AnotherUsersFileInAStickyFolder",
     [](const fs::path& dir, const fs::path&) {
         writeOldSave(dir, {1235, 1235, {}});
         return anotherUsersInAStickyFolder(dir, dir / "items.dat", 0666);
     },
     [] {
         return Who{1235, 1235, {}};
     }},
    // Another user puts a whole note of an earlier version into the shared
    // folder where the player saves, one that would give a hero of 31337
    // gold over the player's save: it is never taken, and stays as it is.
    {"AnotherUsersEarlierNoteInAStickyFolder",
     [](const fs::path& dir, const fs::path&) {
         writeOldSave(dir, {1235, 1235, {}});
         Player rich = veteran();
         rich.gold = 31337;
         writeFile(dir / earlierNoteFile, saveNoteBytes({.hero = encodePlayer(rich).bytes,
                                                         .items = fullPackRecord,
                                                         .journal = true,
                                                         .oldHero = veteranRecord,
                                                         .oldItems = fullPackRecord}));
         return anotherUsersInAStickyFolder(dir, dir / earlierNoteFile, 0644);
     },
     [] {
         return Who{1235, 1235, {}};
     }},
    // Another user puts a whole journal at the journal's name there: it is
    // never taken, and the save is refused, for the journal has no other
    // place. The load gives the save as it stands.
    {"AnotherUsersJournalInAStickyFolder",
     [](const fs::path& dir, const fs::path&) {
         writeOldSave(dir, {1235, 1235, {}});
         Player rich = veteran();
         rich.gold = 31337;
         writeFile(dir / journalFile, journalBytes({.hero = encodePlayer(rich).bytes,
                                                    .items = fullPackRecord,
                                                    .oldHero = veteranRecord,
                                                    .oldItems = fullPackRecord}));
         return anotherUsersInAStickyFolder(dir, dir / journalFile, 0644);
     },
     [] {
         return Who{1235, 1235, {}};
     },
     "The game could not be saved: the saved game's folder cannot take the save's note: "
     "another user's file has the note's name."},
    {"AGroupSaveSavedByAMemberOfTheGroup",
     [](const fs::path& dir, const fs::path&) { return groupShared(dir, 02770); },
     [] {
         return Who{1235, 1235, {4321}};
     }},
    {"AGroupSaveSavedByItsOwner",
     // New files in the folder get the saver's own group.
     [](const fs::path& dir, const fs::path&) { return groupShared(dir, 0770); },
     [] {
         return Who{1234, 1234, {4321}};
     }},
    {"AnotherUsersSaveSavedByTheSuperuser",
     [](const fs::path& dir, const fs::path&) {
         writeOldSave(dir, {1234, 4321, {}});
         std::string why = giveTo(dir / "player.dat", 1234, 4321);
         if (why.empty())
             why = giveTo(dir / "items.dat", 1234, 4321);
         if (why.empty())
             why = setMode(dir / "items.dat", 0640);
         return why;
     },
     [] {
         return Who{0, 0, {}};
     }},
    {"AnACL",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         return setAttribute(dir / "player.dat", "system.posix_acl_access", sharedWithBob);
     }},
    {"AUserAttribute",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         return setAttribute(dir / "items.dat", "user.origin", "copied from the old machine");
     }},
    {"AHardLink",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         fs::create_hard_link(dir / "player.dat", dir / "hero-copy.dat");
         return std::string();
     },
     ordinaryUser,
     "",
     "",
     false,
     {"hero-copy.dat"},
     [](const fs::path& dir, const fs::path&) {
         EXPECT_EQ(readFile(dir / "hero-copy.dat"), veteranRecord + "second hero");
     }},
    {"ABindMountOnItemsDat",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         writeFile(base / "pack-elsewhere.dat", itemBytes + "second pack");
         if (asRoot())
             std::ignore = ::chown((base / "pack-elsewhere.dat").c_str(), ordinaryUser().uid,
                                   ordinaryUser().gid);
         // In a mount table of the test's own, so that nothing outlives it.
         if (::unshare(CLONE_NEWNS) != 0 ||
             ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
             ::mount((base / "pack-elsewhere.dat").c_str(), (dir / "items.dat").c_str(), nullptr,
                     MS_BIND, nullptr) != 0)
             return std::string("mounting a file here: ") + std::strerror(errno);
         return std::string();
     },
     ordinaryUser,
     "",
     "",
     false,
     {},
     [](const fs::path& dir, const fs::path& base) {
         EXPECT_TRUE(isMountRoot(dir / "items.dat"));
         EXPECT_EQ(readFile(base / "pack-elsewhere.dat"), fullPackRecord + "second pack");
     }},
    {"ALinkToAFileNotMadeYet",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         fs::remove(dir / "player.dat");
         fs::create_directory(dir / "saves");
         fs::create_symlink("saves/hero.rec", dir / "player.dat");
         if (asRoot())
             for (const char* f : {"saves", "player.dat"})
                 std::ignore = ::lchown((dir / f).c_str(), ordinaryUser().uid, ordinaryUser().gid);
         return std::string();
     },
     ordinaryUser,
     "",
     "",
     false,
     {"saves", "saves/hero.rec"},
     [](const fs::path& dir, const fs::path&) {
         EXPECT_TRUE(fs::is_symlink(dir / "player.dat"));
         EXPECT_EQ(readFile(dir / "saves/hero.rec"), veteranRecord);
     }},
    {"AGermanDesktopAndAFolderNamedItemsDat",
     [](const fs::path& dir, const fs::path& base) {
         oldSave(dir, base);
         fs::remove(dir / "items.dat");
         fs::create_directory(dir / "items.dat");
         if (asRoot())
             std::ignore =
                 ::chown((dir / "items.dat").c_str(), ordinaryUser().uid, ordinaryUser().gid);
         return std::string();
     },
     ordinaryUser, "The game could not be saved: items.dat: Is a directory.",
     "The saved game could not be loaded: items.dat: Is a directory.", true},
    {.name = "AFolderThatLetsNoFileBeRenamed",
     .setup =
         [](const fs::path& dir, const fs::path& base) {
             // New files are taken, but none is removed again: the save's
             // note is emptied instead of removed.
             oldSave(dir, base);
             return setAppendOnly(dir, true);
         },
     .leftoversStay = true},
    {"AFolderWithADefaultACL",
     [](const fs::path& dir, const fs::path&) {
         // No saved game yet: the new files get what the folder's ACL gives.
         return setAttribute(dir, "system.posix_acl_default", sharedWithBob);
     },
     ordinaryUser,
     "",
     "",
     false,
     {},
     [](const fs::path& dir, const fs::path&) {
         // Exactly what any program's new file gets there.
         fs::path other = dir / "any new file";
         ::close(::open(other.c_str(), O_CREAT | O_WRONLY, 0666));
         for (const char* f : {"player.dat", "items.dat"}) {
             EXPECT_EQ(fs::status(dir / f).permissions(), fs::status(other).permissions()) << f;
             EXPECT_EQ(attributesOf(dir / f), attributesOf(other)) << f;
             EXPECT_TRUE(attributesOf(dir / f).count("system.posix_acl_access")) << f;
         }
     }},
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class FileCases : public ::testing::TestWithParam<Case> {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvokia-cases-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        fs::permissions(base, fs::perms(0755));
        // Anyone's state folder may be made in here.
        fs::create_directory(base / "state");
        fs::permissions(base / "state", fs::perms(01777));
        dir = base / "game";
        fs::create_directory(dir);
        if (asRoot()) {
            ASSERT_EQ(::chown(dir.c_str(), ordinaryUser().uid, ordinaryUser().gid), 0);
        }
    }

    void TearDown() override {
        ::umount2((dir / "items.dat").c_str(), MNT_DETACH);
        (void)setAppendOnly(dir, false);
        std::error_code ec;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(base, ec);
    }

    fs::path base, dir;
};

TEST_P(FileCases, ASaveKeepsAllButRecordOne) {
    const Case& c = GetParam();
    std::string cannot = c.setup(dir, base);
    if (!cannot.empty())
        GTEST_SKIP() << cannot;
    std::string locale, locpath;
    if (c.german) {
        locale = germanLocale(base, locpath);
        if (locale.empty())
            GTEST_SKIP() << "no German locale here (the package locales makes one)";
    }
    const fs::path player = dir / "player.dat", items = dir / "items.dat";
    const std::string playerBefore = describe(player, playerRecordSize),
                      itemsBefore = describe(items, itemsRecordSize);
    const std::string playerMeta = metadataOf(player), itemsMeta = metadataOf(items);
    const std::string playerBytes = fs::is_regular_file(player) ? readFile(player) : "",
                      itemBytesBefore = fs::is_regular_file(items) ? readFile(items) : "";
    const auto others = othersIn(dir, c.alsoWritten);
    const std::string journalBefore = describe(dir / journalFile, journalSize);

    Played got = play(dir, c.who(), locale, locpath);

    std::cout << c.name << "\n  before: player.dat " << playerBefore << "\n          items.dat "
              << itemsBefore << "\n  after:  player.dat " << describe(player, playerRecordSize)
              << "\n          items.dat " << describe(items, itemsRecordSize) << "\n";
    if (!c.saveRefusal.empty()) {
        EXPECT_EQ(got.saved, std::vector<std::string>{c.saveRefusal});
        EXPECT_EQ(got.loaded, c.loadRefusal.empty() ? std::vector<std::string>{}
                                                    : std::vector<std::string>{c.loadRefusal});
        EXPECT_EQ(describe(player, playerRecordSize), playerBefore);
        EXPECT_EQ(describe(items, itemsRecordSize), itemsBefore);
        EXPECT_EQ(othersIn(dir, c.alsoWritten), others);
        EXPECT_EQ(describe(dir / journalFile, journalSize), journalBefore);
        return;
    }
    EXPECT_TRUE(got.saved.empty()) << got.saved[0];
    EXPECT_TRUE(got.loaded.empty()) << got.loaded[0];
    EXPECT_TRUE(got.gotItBack);

    // Record 1 is the new one, every later byte is kept, and so is all the
    // system keeps about the file.
    struct File {
        const fs::path& path;
        const std::string& before;
        const std::string& meta;
        const std::string& record;
    } files[] = {{player, playerBytes, playerMeta, veteranRecord},
                 {items, itemBytesBefore, itemsMeta, fullPackRecord}};
    for (const File& f : files) {
        SCOPED_TRACE(f.path.filename().string());
        std::string now = readFile(f.path);
        EXPECT_EQ(now.substr(0, f.record.size()), f.record);
        EXPECT_EQ(now.size() > f.record.size() ? now.substr(f.record.size()) : "",
                  f.before.size() > f.record.size() ? f.before.substr(f.record.size()) : "");
        if (f.meta != "missing") {
            EXPECT_EQ(metadataOf(f.path), f.meta);
        }
    }
    // Nothing else in the folder changed; of the game's own files that a
    // save cut short left, none is left.
    auto withoutLeftovers = [](std::map<std::string, std::string> entries) {
        std::erase_if(entries, [](const auto& e) { return leftover(e.first); });
        return entries;
    };
    auto now = othersIn(dir, c.alsoWritten);
    EXPECT_EQ(c.leftoversStay ? withoutLeftovers(now) : now, withoutLeftovers(others));
    if (c.alsoCheck)
        c.alsoCheck(dir, base);
    // Beside the two files the save keeps its journal, done, the saver's
    // own and nobody else's to read or write.
    const fs::path journal = dir / journalFile;
    struct stat js {};
    ASSERT_EQ(::lstat(journal.c_str(), &js), 0);
    EXPECT_TRUE(S_ISREG(js.st_mode));
    EXPECT_EQ(js.st_mode & 07777, 0600u);
    EXPECT_EQ(js.st_uid, c.who().uid);
    auto done = readJournal(readFile(journal));
    EXPECT_TRUE(done && done->done);
    // Nothing of the save goes into the player's state folder.
    EXPECT_TRUE(fs::is_empty(base / "state"));
}

INSTANTIATE_TEST_SUITE_P(Folders, FileCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace tarvokia
