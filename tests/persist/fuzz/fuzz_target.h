// SPDX-License-Identifier: GPL-3.0-or-later
// The entry point that libFuzzer calls with each input, and that the replay
// runner calls with each file of a corpus.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
