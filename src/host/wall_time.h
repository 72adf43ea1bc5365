// The wall clock, for the real-time host's waits and its figures; its conversions are
// pc/clock.h's.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "pc/clock.h"

namespace host {

// Nanoseconds of the monotonic clock.
inline int64_t wall_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * pc::kNsPerSecond + ts.tv_nsec;
}

inline void sleep_until_ns(int64_t t) {
    timespec ts{time_t(t / pc::kNsPerSecond), long(t % pc::kNsPerSecond)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

} // namespace host
