// SPDX-License-Identifier: GPL-3.0-or-later
#include "persist/journalfile.h"

#include "persist/savetarget.h"
#include "posix/disk.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// What a file at the journal's name is, where it is not the player's own.
std::string whyNotOwn(const struct stat& st) {
    if (S_ISDIR(st.st_mode))
        return "a folder has the note's name";
    if (S_ISLNK(st.st_mode))
        return "a symbolic link has the note's name";
    if (!S_ISREG(st.st_mode))
        return "something that is no file has the note's name";
    if (st.st_uid != ::geteuid())
        return "another user's file has the note's name";
    // What is left once type and owner have passed: both callers come here only with a file that
    // is not regular or that playersOwn refused.
    return "others may write the note";
}

} // namespace

JournalFile openJournal(int base) {
    JournalFile j;
    // With O_NOFOLLOW a symbolic link at this name makes the open fail with ELOOP, so its target
    // is never opened.
    j.fd = openIn(base, journalFile, O_RDWR | O_NOFOLLOW);
    j.writable = j.fd.open();
    // A journal that may be read but not written still tells a load about a save under way.
    // `writable` stays false, and writeJournal and markDone then refuse to write.
    if (!j.fd.open() && (errno == EACCES || errno == EROFS || errno == EPERM))
        j.fd = openIn(base, journalFile, O_RDONLY | O_NOFOLLOW);
    if (!j.fd.open()) {
        // Kept at once, since the fstatat below may overwrite errno.
        const int err = errno;
        struct stat st {};
        // `is` still says missing here, which is what sends writeJournal to makeJournal.
        if (err == ENOENT)
            return j;
        // A link, or a file of another's that the player may not open, is
        // left alone; any other failure is the note's own.
        if (::fstatat(base, journalFile, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            (!S_ISREG(st.st_mode) || !playersOwn(st))) {
            j.is = JournalFile::Is::anothers;
            j.why = whyNotOwn(st);
        } else if (err == ELOOP) {
            // The open met a link, but fstatat failed or found a file of the player's own, so the
            // open's error decides.
            j.is = JournalFile::Is::anothers;
            j.why = "a symbolic link has the note's name";
        } else {
            j.is = JournalFile::Is::unreadable;
            j.why = reasonOf(err);
        }
        return j;
    }
    struct stat st {};
    // Asks the open descriptor, not the name, so the checks below hold for the very file that is
    // read and written.
    if (::fstat(j.fd.get(), &st) != 0) {
        j.is = JournalFile::Is::unreadable;
        j.why = reasonOf(errno);
        return j;
    }
    if (!S_ISREG(st.st_mode) || !playersOwn(st)) {
        j.is = JournalFile::Is::anothers;
        j.why = whyNotOwn(st);
        j.fd.reset();
        return j;
    }
    j.is = JournalFile::Is::own;
    // Set before the size test: a torn journal comes back as `own` without `whole`, so settleSaves
    // applies nothing from it and writeJournal reuses the file, cutting it when `size` is beyond
    // the new bytes.
    j.size = st.st_size;
    // A journal of another size is torn, and need not be read.
    if (st.st_size != static_cast<off_t>(journalSize))
        return j;
    std::string bytes;
    if (auto t = readAt(j.fd.get(), 0, journalSize, bytes)) {
        j.is = JournalFile::Is::unreadable;
        j.why = *t;
        return j;
    }
    j.whole = readJournal(bytes);
    return j;
}

std::optional<std::string> makeJournal(int base, JournalFile& j, const std::string& bytes) {
    // O_EXCL fails on a name already taken, so the unlink below can only follow a file this call
    // made.
    j.fd = openIn(base, journalFile, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!j.fd.open())
        return "the saved game's folder cannot take the save's note: " + reasonOf(errno);
    j.is = JournalFile::Is::own;
    j.writable = true;
    // The order matters: the bytes are flushed before the folder, and the folder's flush is what
    // keeps the new name after a crash. The first failure skips the rest.
    std::optional<std::string> failed;
    if (auto t = writeAll(j.fd.get(), bytes, 0))
        failed = "the save's note cannot be written: " + *t;
    else if (auto f = flush(j.fd.get()))
        failed = "the save's note cannot be flushed: " + *f;
    else if (auto d = flush(base))
        failed = "the saved game's folder cannot be flushed: " + *d;
    if (failed) {
        (void)disk.unlinkAt(base, journalFile);
        // Closes the descriptor and puts `j` back to missing, in step with the removed file.
        j = JournalFile{};
    }
    return failed;
}

Trouble markDone(const JournalFile& j) {
    if (!j.writable)
        return because(EACCES);
    return writeAll(j.fd.get(), std::string_view(&journalDone, 1),
                    static_cast<off_t>(journalMarkAt));
}

} // namespace tarvokia
