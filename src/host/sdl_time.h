// Wall time and its conversions for the real-time host's files.
#pragma once

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "pc/host.h"
#include "pc/sound_output.h"

namespace host::sdl_time {

__extension__ typedef __int128 i128;

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;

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

inline int64_t clocks_to_ns(pc::Clock t) {
    return int64_t(i128(t) * kNsPerSecond / pc::kTimerHz);
}
inline pc::Clock ns_to_clocks(int64_t ns) {
    return ns <= 0 ? 0 : pc::Clock(i128(ns) * pc::kTimerHz / kNsPerSecond);
}

// The timer clock at which output frame n begins (frame n covers up to the start of
// frame n + 1).
inline pc::Clock frame_start_clock(uint64_t n) {
    return pc::Clock(i128(n) * pc::kTimerHz / pc::kOutputRate);
}

} // namespace host::sdl_time
