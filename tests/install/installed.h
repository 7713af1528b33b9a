// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for the tests of the installed game: what an install holds, and
// starting the installed game in a child process for a moment.
#pragma once

#include "core/picturenames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvokia::test {

namespace fs = std::filesystem;

inline constexpr const char* appId = "io.github.tarvokia.Tarvokia";
inline constexpr const char* missingPictures = "Some pictures of the game are missing from";

// The two layouts of an install: into a prefix of one's own, and Debian's
// layout of games, which the Debian package takes.
enum class Layout { Prefix, Games };

// Where the command and the game's folder go under the prefix.
inline std::string commandDir(Layout layout) {
    return layout == Layout::Games ? "games" : "bin";
}
inline std::string programDir(Layout layout) {
    return layout == Layout::Games ? "lib/games/tarvokia" : "lib/tarvokia";
}
// Where the pictures go: beside the program, or in the games layout with
// the data that is the same on every architecture, a link in the program's
// folder leading there.
inline std::string dataDir(Layout layout) {
    return layout == Layout::Games ? "share/games/tarvokia" : "lib/tarvokia";
}

// Every path that an install puts under its prefix, with a letter for its
// kind: 'x' an executable file, 'f' a plain file, 'l' a symlink.
inline std::map<std::string, char> expectedInstall(Layout layout) {
    const std::string lib = programDir(layout) + "/";
    std::map<std::string, char> files = {
        {commandDir(layout) + "/tarvokia", 'l'},
        {lib + "tarvokia", 'x'},
        {lib + "tarvokia-desktop", 'x'},
        {std::string("share/applications/") + appId + ".desktop", 'f'},
        {std::string("share/metainfo/") + appId + ".metainfo.xml", 'f'},
        {"share/man/man6/tarvokia.6.gz", 'f'},
        {"share/doc/tarvokia/copyright", 'f'},
        {"share/doc/tarvokia/changelog.gz", 'f'},
    };
    if (layout == Layout::Games) {
        files["share/lintian/overrides/tarvokia"] = 'f';
    }
    for (int size : {16, 32, 48, 64, 128, 256}) {
        std::string dir = std::to_string(size) + "x" + std::to_string(size);
        files[std::string("share/icons/hicolor/") + dir + "/apps/" + appId + ".png"] = 'f';
    }
    if (dataDir(layout) != programDir(layout)) {
        files[lib + "bmp"] = 'l';
    }
    // The pictures the game loads, each as its tail under the data folder.
    for (std::string_view tail : pics::all) {
        std::string rel(tail.substr(1));
        for (char& c : rel) {
            if (c == '\\') {
                c = '/';
            }
        }
        files[dataDir(layout) + "/" + rel] = 'f';
    }
    return files;
}

// What lies under root: every file and symlink, by its kind as above
// ('f' for a file without execute permission, 'x' with it, '?' otherwise).
inline std::map<std::string, char> listTree(const fs::path& root) {
    std::map<std::string, char> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
         ++it) {
        const fs::directory_entry& e = *it;
        std::string rel = e.path().lexically_relative(root).string();
        if (e.is_symlink()) {
            found[rel] = 'l';
        } else if (e.is_regular_file()) {
            auto perms = e.status().permissions();
            bool exec = (perms & fs::perms::owner_exec) != fs::perms::none;
            found[rel] = exec ? 'x' : 'f';
        } else if (!e.is_directory()) {
            found[rel] = '?';
        }
    }
    return found;
}

// The mode that every installed folder and file has, whatever the umask of
// the one who installed or packaged it: rwxr-xr-x for a folder or a
// program, rw-r--r-- for any other file. `kind` is 'd' for a folder, or a
// letter of listTree.
inline unsigned fixedMode(char kind) {
    return kind == 'd' || kind == 'x' ? 0755u : 0644u;
}

// Each folder and file under root (root itself too) whose mode is not its
// fixed one, one line each; empty when all have theirs.
inline std::string modeDifference(const fs::path& root) {
    std::string diff;
    auto check = [&](const fs::path& p) {
        struct stat st {};
        if (lstat(p.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            return;
        }
        const unsigned mode = static_cast<unsigned>(st.st_mode) & 07777u;
        const char kind = S_ISDIR(st.st_mode) ? 'd' : (st.st_mode & S_IXUSR) != 0 ? 'x' : 'f';
        if (mode != fixedMode(kind)) {
            std::ostringstream line;
            line << std::oct << mode << " instead of " << fixedMode(kind) << ": "
                 << p.lexically_relative(root.parent_path()).string() << "\n";
            diff += line.str();
        }
    };
    check(root);
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        check(e.path());
    }
    return diff;
}

// What tells two listings apart, one line per path; empty when they agree.
inline std::string treeDifference(const std::map<std::string, char>& found,
                                  const std::map<std::string, char>& expected) {
    std::string diff;
    for (const auto& [rel, kind] : expected) {
        auto it = found.find(rel);
        if (it == found.end()) {
            diff += "missing: " + rel + "\n";
        } else if (it->second != kind) {
            diff +=
                "of kind " + std::string(1, it->second) + " instead of " + kind + ": " + rel + "\n";
        }
    }
    for (const auto& [rel, kind] : found) {
        if (!expected.contains(rel)) {
            diff += "not expected: " + rel + "\n";
        }
    }
    return diff;
}

inline std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The value of one key of a desktop entry's main group, as written.
inline std::optional<std::string> desktopValue(const std::string& entry, const std::string& key) {
    std::istringstream in(entry);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) {
            return line.substr(key.size() + 1);
        }
    }
    return std::nullopt;
}

// The words of a desktop entry's Exec value, as a launcher splits them:
// the value's own escapes first, then the quoting of the command line.
inline std::vector<std::string> execWords(const std::string& value) {
    std::string unescaped;
    for (size_t i = 0; i < value.size(); ++i) {
        char next = i + 1 < value.size() ? value[i + 1] : '\0';
        if (value[i] == '\\' && std::string_view("sntr\\").find(next) != std::string_view::npos) {
            unescaped += next == 's'   ? ' '
                         : next == 'n' ? '\n'
                         : next == 't' ? '\t'
                         : next == 'r' ? '\r'
                                       : '\\';
            ++i;
        } else {
            unescaped += value[i];
        }
    }
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    for (size_t i = 0; i < unescaped.size(); ++i) {
        char c = unescaped[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\' && i + 1 < unescaped.size()) {
                word += unescaped[++i];
            } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
                word += '%';
                ++i;
            } else {
                word += c;
            }
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ') {
            if (inWord) {
                words.push_back(word);
            }
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < unescaped.size() && unescaped[i + 1] == '%') {
            word += '%';
            ++i;
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
    }
    return words;
}

// Runs a command and gives its exit status; its output goes to the log.
inline int run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string quoted(const fs::path& p) {
    std::string s = "'";
    for (char c : p.string()) {
        s += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return s + "'";
}

// What a command writes to its standard output, its last line ends cut off;
// what it writes to stderr goes to the log.
inline std::string output(const std::string& command) {
    std::string text;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            text.append(buf, n);
        }
        pclose(p);
    }
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

// A folder of its own for one test, removed when the test ends.
class ScratchDir {
  public:
    explicit ScratchDir(const std::string& name = "tarvokia") {
        std::string templ = (fs::temp_directory_path() / (name + "-XXXXXX")).string();
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("no scratch folder");
        }
        path_ = templ;
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// What a child did in the moment it was given.
struct ChildRun {
    bool stillRunning = false;
    int status = 0;          // wait status, when it had ended by itself
    fs::path cwd;            // its working folder while it ran
    std::string output;      // all it wrote to stdout
    std::string errorOutput; // all it wrote to stderr
};

// What a child wrote into a file of its own, read back from the start.
inline std::string readBack(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char buf[4096];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) {
        text.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    return text;
}

// An unnamed file for what a child writes.
inline int scratchFile() {
    char name[] = "/tmp/tarvokia-output-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) {
        throw std::runtime_error("no file for the child's output");
    }
    unlink(name);
    return fd;
}

// Starts argv in cwd with the environment changed as given (an empty
// optional removes the variable), lets it run for the given time, notes its
// working folder and whether it is still running, then kills it.
inline ChildRun runFor(const std::vector<std::string>& argv, const fs::path& cwd,
                       const std::map<std::string, std::optional<std::string>>& env,
                       std::chrono::milliseconds time = std::chrono::seconds(2)) {
    std::map<std::string, std::string> vars;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string kv(*e);
        auto eq = kv.find('=');
        if (eq != std::string::npos) {
            vars[kv.substr(0, eq)] = kv.substr(eq + 1);
        }
    }
    for (const auto& [k, v] : env) {
        if (v) {
            vars[k] = *v;
        } else {
            vars.erase(k);
        }
    }
    std::vector<std::string> envStrings;
    envStrings.reserve(vars.size());
    for (const auto& [k, v] : vars) {
        envStrings.push_back(k);
        envStrings.back().append("=").append(v);
    }
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    argp.reserve(args.size() + 1);
    for (auto& a : args) {
        argp.push_back(a.data());
    }
    argp.push_back(nullptr);

    int outFd = scratchFile();
    int errFd = scratchFile();

    pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, 1);
        dup2(errFd, 2);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        if (chdir(cwd.c_str()) != 0) {
            _exit(126);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }

    ChildRun r;
    auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &r.status, WNOHANG) == pid) {
            break;
        }
        std::error_code ec;
        fs::path cwdNow = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", ec);
        if (!ec) {
            r.cwd = cwdNow;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (waitpid(pid, &r.status, WNOHANG) == 0) {
        r.stillRunning = true;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }

    r.output = readBack(outFd);
    r.errorOutput = readBack(errFd);
    return r;
}

// The game started headless for a moment.
inline ChildRun runGameFor(const std::vector<std::string>& argv, const fs::path& cwd,
                           std::map<std::string, std::optional<std::string>> env = {}) {
    env.emplace("QT_QPA_PLATFORM", "offscreen");
    return runFor(argv, cwd, env);
}

// Checks that the game ran and found every picture.
inline void expectFoundItsPictures(const ChildRun& r) {
    EXPECT_TRUE(r.stillRunning) << "the game ended (wait status " << r.status << "); it wrote:\n"
                                << r.errorOutput;
    EXPECT_EQ(r.errorOutput.find(missingPictures), std::string::npos) << r.errorOutput;
}

} // namespace tarvokia::test
