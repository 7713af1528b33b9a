// SPDX-License-Identifier: GPL-3.0-or-later
#include "pictures/stepmarks.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/fanotify.h>
#include <unistd.h>

namespace tarvokia {

namespace {

// A change to the step itself. A folder's entries are never told of.
constexpr std::uint64_t itself = FAN_ATTRIB | FAN_MOVE_SELF | FAN_DELETE_SELF | FAN_ONDIR;

// The handle type and bytes of a handle, as one key.
std::string keyOf(const char* handle, std::size_t size) {
    // Copied out rather than read in place, since `handle` is a plain char pointer that promises
    // no alignment. The caller must pass a `size` no smaller than this head, or the subtraction
    // below wraps around.
    file_handle head{};
    std::memcpy(&head, handle, sizeof head);
    const std::size_t bytes = std::min<std::size_t>(head.handle_bytes, size - sizeof head);
    // The type leads the key, so equal bytes under different handle types stay apart. `mark` and
    // `drain` both build their keys here, which is what lets a notice be matched with its mark.
    std::string key(reinterpret_cast<const char*>(&head.handle_type), sizeof head.handle_type);
    key.append(handle + sizeof head, bytes);
    return key;
}

// The file handle of what `path` names, a link not followed.
std::optional<std::string> handleOf(const std::string& path) {
    constexpr std::size_t most = 128; // MAX_HANDLE_SZ
    alignas(file_handle) std::array<char, sizeof(file_handle) + most> buffer{};
    file_handle head{};
    // Room on the way in, the handle's true length on the way out: the kernel refuses a handle
    // that needs more.
    head.handle_bytes = most;
    std::memcpy(buffer.data(), &head, sizeof head);
    int mountId = 0;
    if (::name_to_handle_at(AT_FDCWD, path.c_str(), reinterpret_cast<file_handle*>(buffer.data()),
                            &mountId, 0) != 0)
        return std::nullopt;
    return keyOf(buffer.data(), buffer.size());
}

} // namespace

StepMarks::StepMarks(bool wanted) {
    // A refusal leaves `fd_` negative, the same state as marks not wanted. Reads must not block,
    // because `drain` reads until nothing is left.
    if (wanted)
        fd_ = ::fanotify_init(FAN_CLASS_NOTIF | FAN_REPORT_FID | FAN_CLOEXEC | FAN_NONBLOCK,
                              O_RDONLY | O_CLOEXEC);
}

StepMarks::~StepMarks() {
    if (fd_ >= 0)
        ::close(fd_);
}

StepMarks::Marked StepMarks::mark(const std::string& path) {
    if (fd_ < 0)
        return {.key = std::nullopt, .error = ENOSYS};
    // Marked first, then named: a change between the two is told.
    if (::fanotify_mark(fd_, FAN_MARK_ADD | FAN_MARK_DONT_FOLLOW, itself, AT_FDCWD, path.c_str()) !=
        0)
        return {.key = std::nullopt, .error = errno};
    std::optional<std::string> key = handleOf(path);
    if (!key) {
        // Kept before the removal, which may overwrite errno: the caller chooses its other way of
        // watching by this error. The mark itself must go, as its notices would carry a key nobody
        // holds.
        const int error = errno;
        (void)::fanotify_mark(fd_, FAN_MARK_REMOVE | FAN_MARK_DONT_FOLLOW, itself, AT_FDCWD,
                              path.c_str());
        return {.key = std::nullopt, .error = error};
    }
    return {.key = std::move(key), .error = 0};
}

void StepMarks::unmark(const std::string& path, const std::string& key) {
    // The handle is asked for afresh, so a name that is gone or now leads to another step matches
    // nothing, and that other step's mark stays.
    if (fd_ >= 0 && handleOf(path) == key)
        (void)::fanotify_mark(fd_, FAN_MARK_REMOVE | FAN_MARK_DONT_FOLLOW, itself, AT_FDCWD,
                              path.c_str());
}

void StepMarks::drain(const std::function<void(std::optional<std::string_view> key)>& changed) {
    if (fd_ < 0)
        return;
    alignas(fanotify_event_metadata) std::array<char, 4096> buffer{};
    ssize_t n = 0;
    while ((n = ::read(fd_, buffer.data(), buffer.size())) > 0) {
        for (std::size_t at = 0; at + sizeof(fanotify_event_metadata) <= std::size_t(n);) {
            fanotify_event_metadata ev{};
            std::memcpy(&ev, buffer.data() + at, sizeof ev);
            // A length shorter than the metadata would keep `at` from moving on properly, and one
            // past `n` would read bytes that never came.
            if (ev.event_len < sizeof ev || at + ev.event_len > std::size_t(n))
                break;
            const char* info = buffer.data() + at + ev.metadata_len;
            const std::size_t infoSize = ev.event_len - ev.metadata_len;
            // Moved on before any `continue` below, so a skipped notice is still passed over.
            at += ev.event_len;
            if ((ev.mask & FAN_Q_OVERFLOW) != 0) {
                changed(std::nullopt);
                continue;
            }
            fanotify_event_info_fid fid{};
            if (infoSize < sizeof fid + sizeof(file_handle))
                continue;
            std::memcpy(&fid, info, sizeof fid);
            if (fid.hdr.info_type != FAN_EVENT_INFO_TYPE_FID)
                continue;
            const std::string key = keyOf(info + sizeof fid, infoSize - sizeof fid);
            // The view is of a local string: `changed` must copy the key if it wants it after
            // returning.
            changed(std::string_view(key));
        }
    }
}

} // namespace tarvokia
