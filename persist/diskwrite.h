// SPDX-License-Identifier: GPL-3.0-or-later
// The one place where the game hands bytes to a file. It is a plain
// function pointer so that a test can stand in for a disk that fills up
// part-way through a write.
#pragma once

#include <cstddef>
#include <sys/types.h>

namespace tarvokia {

// Like pwrite(2): writes up to `size` bytes at `offset`, returns how many
// were written, or -1 with errno set.
using WriteAtFn = ssize_t (*)(int fd, const void* data, std::size_t size, off_t offset);

// pwrite(2) unless a test has put something else here.
extern WriteAtFn writeAt;

} // namespace tarvokia
