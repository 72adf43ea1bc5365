// Test helpers for running the real programs: a child with its own descriptors,
// environment, folder and terminal; bounded waits; a private X server.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace test_support {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

inline bool executable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

inline std::string find_in_path(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= dirs.size();) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (executable(candidate)) return candidate;
        start = end + 1;
    }
    return "";
}

struct Spawn {
    std::vector<std::string> argv;
    // NAME=VALUE sets, a bare NAME unsets.
    std::vector<std::string> env;
    int in = -1, out = -1, err = -1; // -1 keeps the test's (or takes the terminal)
    std::string folder;              // the working directory ("": the test's)
    std::string terminal;            // its own session with this controlling terminal
};

struct Child {
    pid_t pid = -1;
};

inline Child spawn(const Spawn& s) {
    Child c;
    c.pid = ::fork();
    if (c.pid != 0) return c;
    int in = s.in, out = s.out, err = s.err;
    if (!s.terminal.empty()) {
        ::setsid();
        int t = ::open(s.terminal.c_str(), O_RDWR); // becomes the controlling terminal
        if (t < 0) ::_exit(126);
        in = out = t;
        if (err < 0) err = t;
    }
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1);
    if (err >= 0) ::dup2(err, 2);
    if (!s.folder.empty() && ::chdir(s.folder.c_str()) != 0) ::_exit(125);
    for (const std::string& e : s.env) {
        std::size_t eq = e.find('=');
        if (eq == std::string::npos)
            ::unsetenv(e.c_str());
        else
            ::setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> args;
    for (const std::string& a : s.argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
}

// The child's wait status, or nothing when it has not ended within the time.
inline std::optional<int> wait_for(Child& c, std::chrono::milliseconds limit) {
    auto deadline = SteadyClock::now() + limit;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(c.pid, &status, WNOHANG);
        if (r == c.pid) {
            c.pid = -1;
            return status;
        }
        if (r < 0 || SteadyClock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

inline void kill_and_reap(Child& c) {
    if (c.pid <= 0) return;
    ::kill(c.pid, SIGKILL);
    ::waitpid(c.pid, nullptr, 0);
    c.pid = -1;
}

// Reads from fd until `text` has come or the time is up; returns all that came.
inline std::string read_until(int fd, const std::string& text, std::chrono::milliseconds limit) {
    std::string got;
    auto deadline = SteadyClock::now() + limit;
    while (got.find(text) == std::string::npos) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
        if (left <= 0ms) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) break;
        char buffer[512];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, std::size_t(n));
    }
    return got;
}

// Runs a short helper program to its end (bounded) and returns its standard output.
inline std::string run_output(const std::vector<std::string>& argv,
                              const std::vector<std::string>& env) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return "";
    Child c = spawn({argv, env, -1, fds[1], -1, "", ""});
    ::close(fds[1]);
    std::string out = read_until(fds[0], "\n", 5000ms);
    ::close(fds[0]);
    if (!wait_for(c, 5000ms)) kill_and_reap(c);
    return out;
}

// A pseudo-terminal: the test writes keys to master; the program gets the slave.
struct PseudoTerminal {
    int master = -1;
    int slave = -1; // kept open so that its settings can be read after the end
    std::string slave_name;
    bool open() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0) return false;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        if (::grantpt(master) != 0 || ::unlockpt(master) != 0) return false;
        slave_name = ::ptsname(master);
        slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        return slave >= 0;
    }
    ~PseudoTerminal() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

// An X server of the test's own; display is ":N" once it runs.
struct XServer {
    Child server;
    std::string display;
    bool start() {
        std::string xvfb = find_in_path("Xvfb");
        if (xvfb.empty()) return false;
        // Xvfb picks a free display and tells its number once it is ready.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        ::fcntl(fds[1], F_SETFD, 0); // Xvfb writes to it
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        server = spawn({{xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                         "-nolisten", "tcp"},
                        {},
                        null,
                        null,
                        null,
                        "",
                        ""});
        ::close(null);
        ::close(fds[1]);
        std::string number = read_until(fds[0], "\n", 10000ms);
        ::close(fds[0]);
        if (number.find('\n') == std::string::npos) return false;
        display = ":" + number.substr(0, number.find('\n'));
        return true;
    }
    ~XServer() {
        if (server.pid > 0) {
            ::kill(server.pid, SIGTERM);
            if (!wait_for(server, 5000ms)) kill_and_reap(server);
        }
    }
};

} // namespace test_support
