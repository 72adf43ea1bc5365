#include "common/temporary.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace showtool {

namespace {

// A render writes a few sound files, a video and a frame on each of its frame threads at
// once; the table holds many more than that.
constexpr int kSlots = 64;
// kMaking: a thread may be making the file whose name it will enter.
enum : int { kFree, kMaking, kLive };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

Slot slots[kSlots];
// Set by the handler before it reads the table; a thread takes a slot before it looks
// at it, and makes no file once it is set. So either the handler finds the slot taken
// (and waits for the name) or the thread finds the flag (and makes nothing): no file
// is made that the handler cannot see.
std::atomic<bool> ending{false};
static_assert(std::atomic<bool>::is_always_lock_free, "read in a signal handler");

constexpr int kChildren = 8;
std::atomic<pid_t> children[kChildren];
static_assert(std::atomic<pid_t>::is_always_lock_free, "read in a signal handler");

// How long the handler waits for a thread to enter the name of a file it is making.
constexpr long kMakingWaitNs = 200'000'000;

extern "C" void remove_and_resignal(int signal) {
    const int saved = errno;
    ending.store(true);
    for (std::atomic<pid_t>& c : children)
        if (const pid_t pid = c.load(); pid > 0) ::kill(pid, SIGKILL);
    long waited = 0;
    for (Slot& s : slots) {
        while (s.state.load() == kMaking && waited < kMakingWaitNs) {
            const timespec pause{0, 100'000};
            ::nanosleep(&pause, nullptr);
            waited += pause.tv_nsec;
        }
        if (s.state.load() == kLive) ::unlink(s.path);
    }
    // The signal is blocked while its handler runs; once the handler returns it comes
    // again and ends the program by its default action, core dump and status included.
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal, &plain, nullptr);
    ::raise(signal);
    errno = saved;
}

// Every signal whose default action ends the program and that a program can catch.
void install_handlers() {
    static constexpr int kEnding[] = {
        SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
        SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
        SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
        SIGSTKFLT,
#endif
#ifdef SIGPWR
        SIGPWR,
#endif
    };
    struct sigaction handler {};
    handler.sa_handler = remove_and_resignal;
    sigfillset(&handler.sa_mask);
    auto take = [&](int signal) {
        struct sigaction now {};
        // A signal that is ignored (nohup's SIGHUP) or handled by someone else (a
        // sanitizer's SIGSEGV) is left so.
        if (::sigaction(signal, nullptr, &now) == 0 && !(now.sa_flags & SA_SIGINFO) &&
            now.sa_handler == SIG_DFL)
            ::sigaction(signal, &handler, nullptr);
    };
    for (int signal : kEnding) take(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) take(signal);
}

// Signals of this thread are held back while a name enters the table, so that none
// comes between the file's making and its entry.
struct SignalsHeld {
    sigset_t old{};
    SignalsHeld() {
        sigset_t all;
        sigfillset(&all);
        ::pthread_sigmask(SIG_BLOCK, &all, &old);
    }
    ~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old, nullptr); }
};

void ensure_handlers() {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
}

} // namespace

namespace {

// mkostemp, but with the mode asked for: the umask is the system's to apply, never read
// or changed here, as other threads make files at the same time.
int open_unique(std::string& name, mode_t mode) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> made{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t state = uint64_t(now.tv_nsec) ^ (uint64_t(now.tv_sec) << 20) ^
                     (uint64_t(::getpid()) << 40) ^ (made.fetch_add(1) * 0x9E3779B97F4A7C15u);
    const std::size_t x = name.size() - 6;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        for (std::size_t i = 0; i < 6; ++i) {
            state = state * 6364136223846793005u + 1442695040888963407u;
            name[x + i] = kLetters[(state >> 33) % (sizeof kLetters - 1)];
        }
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

} // namespace

int create_temporary(const std::string& target, Temporary& t, mode_t mode) {
    ensure_handlers();
    namespace fs = std::filesystem;
    const fs::path place(target);
    const fs::path folder = place.has_parent_path() ? place.parent_path() : fs::path(".");
    std::string name = (folder / ("." + place.filename().string() + ".XXXXXX")).string();

    t = Temporary{};
    // Held, no handler runs on this thread while it holds a slot in kMaking.
    const SignalsHeld held;
    int slot = -1;
    for (int i = 0; i < kSlots && name.size() < PATH_MAX; ++i) {
        int expected = kFree;
        if (slots[i].state.compare_exchange_strong(expected, kMaking)) {
            slot = i;
            break;
        }
    }
    // The program is being ended by a signal on another thread: make nothing more, and
    // wait for the end.
    if (ending.load()) {
        if (slot >= 0) slots[slot].state.store(kFree);
        for (;;) ::pause();
    }
    // A name too long for the table, or one that finds it full, stays to a signal.
    const int fd = open_unique(name, mode);
    if (fd < 0) {
        const int error = errno;
        if (slot >= 0) slots[slot].state.store(kFree);
        errno = error;
        return -1;
    }
    if (slot >= 0) {
        std::memcpy(slots[slot].path, name.c_str(), name.size() + 1);
        slots[slot].state.store(kLive);
    }
    t.path = name;
    t.slot = slot;
    return fd;
}

void forget_temporary(Temporary& t) {
    if (t.slot >= 0) slots[t.slot].state.store(kFree);
    t = Temporary{};
}

void remove_temporary(Temporary& t) {
    if (!t.path.empty()) ::unlink(t.path.c_str());
    forget_temporary(t);
}

void enter_child(pid_t pid) {
    ensure_handlers();
    for (std::atomic<pid_t>& c : children) {
        pid_t none = 0;
        if (c.compare_exchange_strong(none, pid)) return;
    }
}

void forget_child(pid_t pid) {
    for (std::atomic<pid_t>& c : children) {
        pid_t was = pid;
        c.compare_exchange_strong(was, 0);
    }
}

int live_temporaries() {
    int n = 0;
    for (const Slot& s : slots) n += s.state.load() == kLive;
    return n;
}

} // namespace showtool
