// The wall clock of the real-time host's files; its conversions are pc/clock.h's.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "pc/clock.h"

namespace host::sdl_time {

using pc::kNsPerMs;
using pc::kNsPerSecond;

inline int64_t wall_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

inline void sleep_until_ns(int64_t t) {
    timespec ts{time_t(t / kNsPerSecond), long(t % kNsPerSecond)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace host::sdl_time
