#include "temporary.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace showtool {

namespace {

// A render writes a few sound files, a video and a frame on each of its frame threads at
// once; the table holds many more than that.
constexpr int kSlots = 64;
enum : int { kFree, kTaken, kLive };

struct Slot {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "read in a signal handler");

Slot slots[kSlots];

extern "C" void remove_and_resignal(int signal) {
    const int saved = errno;
    for (Slot& s : slots)
        if (s.state.load(std::memory_order_acquire) == kLive) ::unlink(s.path);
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

} // namespace

int create_temporary(const std::string& target, Temporary& t) {
    static std::once_flag installed;
    std::call_once(installed, install_handlers);
    namespace fs = std::filesystem;
    const fs::path place(target);
    const fs::path folder = place.has_parent_path() ? place.parent_path() : fs::path(".");
    std::string name = (folder / ("." + place.filename().string() + ".XXXXXX")).string();

    t = Temporary{};
    const SignalsHeld held;
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    t.path = name;
    if (name.size() >= PATH_MAX) return fd; // too long for the table: not removed on a signal
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!slots[i].state.compare_exchange_strong(expected, kTaken, std::memory_order_acq_rel))
            continue;
        std::memcpy(slots[i].path, name.c_str(), name.size() + 1);
        slots[i].state.store(kLive, std::memory_order_release);
        t.slot = i;
        break;
    }
    return fd;
}

void forget_temporary(Temporary& t) {
    if (t.slot >= 0) slots[t.slot].state.store(kFree, std::memory_order_release);
    t = Temporary{};
}

void remove_temporary(Temporary& t) {
    if (!t.path.empty()) ::unlink(t.path.c_str());
    forget_temporary(t);
}

int live_temporaries() {
    int n = 0;
    for (const Slot& s : slots) n += s.state.load(std::memory_order_acquire) == kLive;
    return n;
}

} // namespace showtool
