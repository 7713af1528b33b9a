// SPDX-License-Identifier: GPL-3.0-or-later
// Checks of the documents an install carries beside the game: the manual
// page, the changelog and the machine-readable copyright file. The staged
// install and the Debian package are held to the same checks.
#pragma once

#include "installed.h"

#include <fnmatch.h>

namespace tarvokia::test {

// Whether bytes are a gzip stream made as Debian wants its manual pages and
// changelogs: at the best level (-9) and without a name or a time (-n), so
// that the same text always gives the same bytes.
inline ::testing::AssertionResult isGzipBestNoName(const std::string& bytes) {
    if (bytes.size() < 18 || static_cast<unsigned char>(bytes[0]) != 0x1f ||
        static_cast<unsigned char>(bytes[1]) != 0x8b || bytes[2] != 8) {
        return ::testing::AssertionFailure() << "not gzip";
    }
    const char fname = 0x08;
    if ((bytes[3] & fname) != 0) {
        return ::testing::AssertionFailure() << "keeps the file's name";
    }
    if (bytes.compare(4, 4, std::string(4, '\0')) != 0) {
        return ::testing::AssertionFailure() << "keeps the file's time";
    }
    const char best = 2;
    if (bytes[8] != best) {
        return ::testing::AssertionFailure() << "not at the best level";
    }
    return ::testing::AssertionSuccess();
}

inline std::string gunzip(const fs::path& p) {
    return output("gzip -dc " + quoted(p));
}

// The manual page: section 6 of this version, rendered by man without a
// warning, and saying what a player needs to find the saved game and the
// pictures.
inline void expectManualPage(const fs::path& usr, const std::string& version) {
    fs::path page = usr / "share/man/man6/tarvokia.6.gz";
    ASSERT_TRUE(fs::is_regular_file(page)) << page;
    EXPECT_TRUE(isGzipBestNoName(readFile(page))) << page;
    std::string roff = gunzip(page);
    size_t th = roff.find("\n.TH TARVOKIA 6 ");
    ASSERT_NE(th, std::string::npos) << roff.substr(0, 400);
    std::string title = roff.substr(th + 1, roff.find('\n', th + 1) - th - 1);
    EXPECT_NE(title.find("\"Tarvokia " + version + "\""), std::string::npos) << title;

    std::string warnings = output("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E "
                                  "UTF-8 -l -Tutf8 -Z " +
                                  quoted(page) + " 2>&1 >/dev/null");
    EXPECT_EQ(warnings, "");
    std::string text = output("LC_ALL=C MANWIDTH=80 man -l " + quoted(page) + " 2>/dev/null");
    for (const char* needed :
         {"NAME", "SYNOPSIS", "OPTIONS", "--help", "--version", "EXIT STATUS", "HOW TO PLAY",
          "FILES", "player.dat", "items.dat", "tarvokia-desktop", "XDG_DATA_HOME", "bmp/"}) {
        EXPECT_NE(text.find(needed), std::string::npos) << needed;
    }
    // What can be set, each under ENVIRONMENT.
    const size_t environment = text.find("\nENVIRONMENT\n");
    ASSERT_NE(environment, std::string::npos) << text;
    // The section runs up to the next heading, a line that starts with no blank.
    size_t end = environment + 1;
    do {
        end = text.find('\n', end + 1);
    } while (end != std::string::npos && end + 1 < text.size() &&
             (text[end + 1] == ' ' || text[end + 1] == '\n'));
    const std::string section = text.substr(environment, end - environment);
    for (const char* variable :
         {"QT_SCALE_FACTOR", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "TMPDIR", "QT_QPA_PLATFORM"}) {
        EXPECT_NE(section.find(variable), std::string::npos) << variable << " in " << section;
    }
}

// The changelog: CHANGELOG.md as a Debian changelog, newest release first,
// which must be this version.
inline void expectChangelog(const fs::path& usr, const std::string& version) {
    fs::path changelog = usr / "share/doc/tarvokia/changelog.gz";
    ASSERT_TRUE(fs::is_regular_file(changelog)) << changelog;
    EXPECT_TRUE(isGzipBestNoName(readFile(changelog))) << changelog;
    std::string text = gunzip(changelog);
    EXPECT_EQ(text.substr(0, text.find('\n')),
              "tarvokia (" + version + ") unstable; urgency=medium");
    EXPECT_NE(text.find("\n -- The Tarvokia developers <"), std::string::npos) << text;
}

// One paragraph of a deb822 file: each field's value, its lines after the
// first joined with '\n' and their leading blank removed.
using Paragraph = std::map<std::string, std::string>;

inline std::vector<Paragraph> paragraphs(const std::string& text) {
    std::vector<Paragraph> all;
    Paragraph current;
    std::string field;
    std::istringstream in(text);
    std::string line;
    auto close = [&] {
        if (!current.empty()) {
            all.push_back(current);
        }
        current.clear();
        field.clear();
    };
    while (std::getline(in, line)) {
        if (line.empty()) {
            close();
        } else if (line[0] == ' ' && !field.empty()) {
            current[field] += "\n" + line.substr(1);
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            field = line.substr(0, colon);
            size_t start = line.find_first_not_of(' ', colon + 1);
            current[field] = start == std::string::npos ? "" : line.substr(start);
        }
    }
    close();
    return all;
}

// The licence the copyright file gives a file of the source: the short name
// of the last Files paragraph with a pattern that matches its path, where
// '*' matches any characters, '/' too.
inline std::string licenseOf(const std::vector<Paragraph>& copyright, const std::string& path) {
    std::string license;
    for (const Paragraph& p : copyright) {
        auto files = p.find("Files");
        if (files == p.end()) {
            continue;
        }
        std::istringstream patterns(files->second);
        std::string pattern;
        while (patterns >> pattern) {
            if (fnmatch(pattern.c_str(), path.c_str(), 0) == 0) {
                license = p.at("License").substr(0, p.at("License").find('\n'));
            }
        }
    }
    return license;
}

// The text of a stand-alone License paragraph, with its " ." lines made
// blank again, or nothing when there is none.
inline std::string licenseText(const std::vector<Paragraph>& copyright, const std::string& name) {
    for (const Paragraph& p : copyright) {
        auto license = p.find("License");
        if (!p.contains("Files") && license != p.end() &&
            license->second.substr(0, license->second.find('\n')) == name) {
            std::string text = license->second.substr(license->second.find('\n') + 1);
            std::string unfolded;
            std::istringstream in(text);
            std::string line;
            while (std::getline(in, line)) {
                unfolded += (line == "." ? "" : line) + "\n";
            }
            return unfolded;
        }
    }
    return "";
}

// The copyright file: in the machine-readable format, the code under the
// GPL, every picture and icon of the source under CC-BY-SA-4.0 with that
// licence's full text as kept beside the art.
inline void expectCopyright(const fs::path& usr, const fs::path& source) {
    fs::path file = usr / "share/doc/tarvokia/copyright";
    std::vector<Paragraph> copyright = paragraphs(readFile(file));
    ASSERT_FALSE(copyright.empty()) << file;
    EXPECT_EQ(copyright[0]["Format"],
              "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/");
    EXPECT_EQ(copyright[0]["Upstream-Name"], "Tarvokia");

    const std::pair<const char*, const char*> cases[] = {
        {"ui/main.cpp", "GPL-3+"},
        {"tools/makeart/screens.cpp", "GPL-3+"},
        {"packaging/tarvokia-desktop", "GPL-3+"},
        {"assets/CMakeLists.txt", "GPL-3+"},
        {"assets/bmp/gg.bmp", "CC-BY-SA-4.0"},
        {"assets/icons/tarvokia-48.png", "CC-BY-SA-4.0"},
        {"docs/screenshot-2x.png", "CC-BY-SA-4.0"},
        {"packaging/io.github.tarvokia.Tarvokia.metainfo.xml", "CC0-1.0"},
    };
    for (const auto& [path, license] : cases) {
        EXPECT_EQ(licenseOf(copyright, path), license) << path;
    }

    // Every picture of the source, wherever it is, outside build folders.
    for (auto it = fs::recursive_directory_iterator(source);
         it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (it->is_directory() &&
            (p.filename().string().rfind('.', 0) == 0 || fs::exists(p / "CMakeCache.txt"))) {
            it.disable_recursion_pending();
        } else if (p.extension() == ".bmp" || p.extension() == ".png") {
            std::string rel = p.lexically_relative(source).string();
            EXPECT_EQ(licenseOf(copyright, rel), "CC-BY-SA-4.0") << rel;
        }
    }

    // Each licence named has its text: the GPL by the copy every Debian
    // system has, the pictures' licence in full.
    for (const Paragraph& p : copyright) {
        if (p.contains("Files")) {
            std::string name = p.at("License");
            EXPECT_NE(licenseText(copyright, name), "") << "no text for " << name;
        }
    }
    EXPECT_NE(licenseText(copyright, "GPL-3+").find("/usr/share/common-licenses/GPL-3"),
              std::string::npos);
    EXPECT_EQ(licenseText(copyright, "CC-BY-SA-4.0"), readFile(source / "assets/LICENSE"));
}

} // namespace tarvokia::test
