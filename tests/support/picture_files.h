// SPDX-License-Identifier: GPL-3.0-or-later
// Picture files for the tests, made without Qt: bitmaps of any size and
// colour, a bitmap's header that claims more than its file holds, the
// game's nineteen pictures in a folder, and the things that may lie where
// a picture belongs, each with what the game must make of it.
#pragma once

#include "core/picturenames.h"
#include "pictures/picturefiles.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tarvokia::test {

inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A bitmap of 24 bits a pixel, bottom row first, all in one colour
// (0xRRGGBB).
inline std::string bitmapBytes(std::int32_t width, std::int32_t height, std::uint32_t rgb) {
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const std::uint32_t row = (w * 3 + 3) & ~3u;
    std::string b(54, '\0');
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, 54 + row * h);
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, w);
    put32(b, 22, h);
    b[26] = 1;  // one plane
    b[28] = 24; // bits a pixel
    put32(b, 34, row * h);
    std::string line(row, '\0');
    for (std::size_t x = 0; x < w; ++x) {
        line[3 * x] = static_cast<char>(rgb & 0xFF);
        line[3 * x + 1] = static_cast<char>((rgb >> 8) & 0xFF);
        line[3 * x + 2] = static_cast<char>((rgb >> 16) & 0xFF);
    }
    for (std::uint32_t y = 0; y < h; ++y)
        b += line;
    return b;
}

// A bitmap's header that claims the given sides, with `fill` bytes after it.
inline std::string claimedBitmap(std::int32_t width, std::int32_t height, int fill) {
    std::string b = bitmapBytes(4, 4, 0xFF0000).substr(0, 54);
    put32(b, 2, static_cast<std::uint32_t>(54 + fill));
    put32(b, 18, static_cast<std::uint32_t>(width));
    put32(b, 22, static_cast<std::uint32_t>(height));
    b.append(static_cast<std::size_t>(fill), '\0');
    return b;
}

inline void writeFile(const std::string& path, const std::string& bytes, int flags = O_TRUNC) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | flags, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The game's nineteen pictures in folder/bmp, each of its size in a plain
// colour: the screens 298 x 200, the hero 25 x 39, the monsters 57 x 57.
inline void writePictureFiles(const std::string& folder) {
    std::filesystem::create_directories(folder + "/bmp");
    for (std::string_view tail : pics::all) {
        const std::string name(pics::fileName(tail));
        const bool hero = tail == pics::hero1 || tail == pics::hero2;
        const bool monster =
            tail == pics::greenSlime || tail == pics::redSlime || tail == pics::redRouge;
        const std::int32_t w = hero ? 25 : monster ? 57 : 298;
        const std::int32_t h = hero ? 39 : monster ? 57 : 200;
        std::string path = folder;
        path += "/bmp/";
        path += name;
        writeFile(path, bitmapBytes(w, h, 0x3366CC));
    }
}

// What may lie where a picture belongs, and what the game makes of it:
// `make` puts it at `file` in `folder` (the bmp folder), where a whole
// bitmap lies before.
struct InPlace {
    const char* what;
    void (*make)(const std::string& file, const std::string& folder);
    PictureState state;
};

inline const InPlace inPlace[] = {
    {"a whole bitmap", [](const std::string&, const std::string&) {}, PictureState::Read},
    {"a bitmap of the largest size, 4096 a side",
     [](const std::string& f, const std::string&) { writeFile(f, bitmapBytes(4096, 1, 0xFF0000)); },
     PictureState::Read},
    {"a bitmap at the start of a sparse file of a gigabyte",
     [](const std::string& f, const std::string&) {
         writeFile(f, bitmapBytes(25, 39, 0xFF0000));
         ASSERT_EQ(::truncate(f.c_str(), 1LL << 30), 0);
     },
     PictureState::Read},
    {"nothing", [](const std::string& f, const std::string&) { ::unlink(f.c_str()); },
     PictureState::Missing},
    {"a link to nothing",
     [](const std::string& f, const std::string& folder) {
         ::unlink(f.c_str());
         ASSERT_EQ(::symlink((folder + "/gone.bmp").c_str(), f.c_str()), 0);
     },
     PictureState::Missing},
    {"no bmp folder at all",
     [](const std::string&, const std::string& folder) { std::filesystem::remove_all(folder); },
     PictureState::Missing},
    {"a folder",
     [](const std::string& f, const std::string&) {
         ::unlink(f.c_str());
         ASSERT_EQ(::mkdir(f.c_str(), 0755), 0);
     },
     PictureState::Unreadable},
    {"a FIFO with no writer",
     [](const std::string& f, const std::string&) {
         ::unlink(f.c_str());
         ASSERT_EQ(::mkfifo(f.c_str(), 0644), 0);
     },
     PictureState::Unreadable},
    {"a link to a device",
     [](const std::string& f, const std::string&) {
         ::unlink(f.c_str());
         ASSERT_EQ(::symlink("/dev/zero", f.c_str()), 0);
     },
     PictureState::Unreadable},
    {"a link that leads back to itself",
     [](const std::string& f, const std::string& folder) {
         ::unlink(f.c_str());
         ASSERT_EQ(::symlink((folder + "/loop").c_str(), f.c_str()), 0);
         ASSERT_EQ(::symlink(f.c_str(), (folder + "/loop").c_str()), 0);
     },
     PictureState::Unreadable},
    {"a bitmap cut to half of its bytes",
     [](const std::string& f, const std::string&) {
         const std::string whole = bitmapBytes(298, 200, 0xFF0000);
         writeFile(f, whole.substr(0, whole.size() / 2));
     },
     PictureState::Unreadable},
    {"4 KB whose header says 5000 by 5000",
     [](const std::string& f, const std::string&) {
         writeFile(f, claimedBitmap(5000, 5000, 4000));
     },
     PictureState::Unreadable},
    {"a whole bitmap of 4097 by 1",
     [](const std::string& f, const std::string&) { writeFile(f, bitmapBytes(4097, 1, 0xFF0000)); },
     PictureState::Unreadable},
    {"a bitmap 4096 high, stored top row first, with one row",
     [](const std::string& f, const std::string&) { writeFile(f, claimedBitmap(1, -4096, 4)); },
     PictureState::Unreadable},
    {"words, not a bitmap",
     [](const std::string& f, const std::string&) { writeFile(f, "BM, but no bitmap"); },
     PictureState::Unreadable},
};

} // namespace tarvokia::test
