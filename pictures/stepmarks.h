// SPDX-License-Identifier: GPL-3.0-or-later
// Marks on the steps of a picture's way that tell of changes to the step
// itself and never of its entries: a folder's own permissions, links,
// rename or removal, but not a file touched, chmod-ed, written, made or
// removed inside it. The kernel names the step that changed by its file
// handle, which a mark remembers as its key. Where no such mark can be had
// (an older kernel, a file system without file handles), `mark` says so,
// and the caller watches the step in another way.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvokia {

class StepMarks {
  public:
    // With `wanted` false, or where the kernel has none, no mark is had.
    explicit StepMarks(bool wanted = true);
    ~StepMarks();
    StepMarks(const StepMarks&) = delete;
    StepMarks& operator=(const StepMarks&) = delete;

    // Readable when a marked step has changed; -1 where there are no marks.
    int fd() const { return fd_; }

    struct Marked {
        std::optional<std::string> key; // the step's file handle, when marked
        int error = 0;                  // else why not
    };
    // Marks the step at `path` itself, a link as the link it is.
    Marked mark(const std::string& path);
    // Takes the mark of `key` off, if `path` still leads to that step (a
    // step moved elsewhere keeps its mark, and tells of nothing the game
    // still asks about).
    void unmark(const std::string& path, const std::string& key);
    // Reads what came: `changed` for each step that changed, with no key
    // where marks' notices were lost and anything may have changed.
    void drain(const std::function<void(std::optional<std::string_view> key)>& changed);

  private:
    int fd_ = -1;
};

} // namespace tarvokia
