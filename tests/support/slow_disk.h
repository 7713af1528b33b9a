// SPDX-License-Identifier: GPL-3.0-or-later
// A slow disk for a test: a real folder shown through the tests' own FUSE
// file system (tests/slowdisk), whose answers can be made late or held.
// The mount is taken down when the test ends, however it ends: here, by
// fusermount3's guard when the file system is killed, and by the file
// system itself when the test's process goes.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tarvokia::test {

class SlowDisk {
  public:
    // Why no slow disk can be had here; empty when it can.
    static std::string unavailable() {
        const std::string program = TARVOKIA_SLOWDISK;
        if (program.empty())
            return "libfuse 3 was not found when the tests were built";
        const int fd = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
        if (fd < 0)
            return "/dev/fuse cannot be opened here (FUSE needs it; CI runs as root)";
        ::close(fd);
        if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0)
            return "fusermount3 is not installed (Debian's fuse3)";
        return {};
    }

    // Shows `source` at `mountPoint`, with the control files in `control`
    // (all three folders that exist).
    SlowDisk(const std::string& source, std::string mountPoint, std::string control)
        : mount_(std::move(mountPoint)), control_(std::move(control)) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const std::string program = TARVOKIA_SLOWDISK;
            ::execl(program.c_str(), program.c_str(), source.c_str(), mount_.c_str(),
                    control_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        struct stat root {};
        ::stat((mount_ + "/..").c_str(), &root);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            struct stat st {};
            if (::stat(mount_.c_str(), &st) == 0 && st.st_dev != root.st_dev) {
                mounted_ = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~SlowDisk() {
        release();
        setDelay(0);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (::waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > until) {
                    ::kill(pid_, SIGKILL);
                    ::waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        // Whatever was left, lazily: nothing the test still holds keeps it.
        const std::string down = "fusermount3 -u -z '" + mount_ + "' >/dev/null 2>&1";
        [[maybe_unused]] const int rc = std::system(down.c_str());
    }
    SlowDisk(const SlowDisk&) = delete;
    SlowDisk& operator=(const SlowDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Each request waits `ms` before its answer (0: none).
    void setDelay(int ms) { write("delay", std::to_string(ms)); }
    // Requests wait without end, until released.
    void hold() { write("hold", ""); }
    void release() { ::unlink((control_ + "/hold").c_str()); }
    // Only requests on this path of the file system (and below) wait.
    void only(const std::string& path) { write("only", path); }

    // Each request from now on is logged: the thread that asked, the
    // request, the path.
    void startLog() { write("log", ""); }
    std::string log() const {
        std::ifstream in(control_ + "/log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    void write(const char* name, const std::string& text) {
        const std::string path = control_ + "/" + name;
        const std::string part = path + ".new";
        std::ofstream(part) << text;
        std::rename(part.c_str(), path.c_str());
    }

    std::string mount_;
    std::string control_;
    pid_t pid_ = -1;
    bool mounted_ = false;
};

} // namespace tarvokia::test
