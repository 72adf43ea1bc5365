// The machine's time and every conversion between its units. Nothing else in the tree
// divides by kTimerHz or turns one rate into another (a duration of whole seconds may
// be n * kTimerHz): a new conversion goes here, with its rule.
//
//   clock          one input clock of the interval timer, 1 / 1,193,180 s. A pc::Clock
//                  counts them from the machine's power-on, 64 bits wide.
//   sound frame    one frame of the 48 kHz sound the hosts play: frame k spans the
//                  times from k to k + 1 times 1,193,180 / 48,000 clocks (24.86).
//   display frame  one refresh of the VGA, 800 x 449 dots at 25.175 MHz (70.086 a
//                  second), from time 0; the retrace fills its first two lines.
//   second, ns     wall time, for messages, options and the real-time host's waits.
//
// Rounding: a count of whole units (frames, whole seconds, nanoseconds, clocks from
// nanoseconds) is rounded down, so it counts the units that have ended by then. A
// time asked for in seconds (an option, a test's moment) is rounded to the nearest
// clock, and so are tenths of a second shown to the user. Products are taken in 128
// bits: no conversion overflows for any 64-bit time.
#pragma once

#include <cstdint>
#include <numeric>

namespace pc {

using Clock = uint64_t;

constexpr uint32_t kTimerHz = 1'193'180;
constexpr uint32_t kSoundFrameHz = 48'000;

// The display: mode 13h's dot clock and its display frame of 800 dots by 449 lines.
constexpr uint32_t kDotHz = 25'175'000;
constexpr uint32_t kDotsPerLine = 800;
constexpr uint32_t kLinesPerDisplayFrame = 449;
constexpr uint32_t kRetraceLines = 2;
constexpr uint32_t kDotsPerDisplayFrame = kDotsPerLine * kLinesPerDisplayFrame;

// Display frames a second as a reduced fraction (125,875 / 1,796), for a video's rate.
struct Ratio {
    uint32_t num, den;
};
constexpr Ratio kDisplayFrameRate{kDotHz / std::gcd(kDotHz, kDotsPerDisplayFrame),
                                  kDotsPerDisplayFrame / std::gcd(kDotHz, kDotsPerDisplayFrame)};

namespace clock_detail {
__extension__ typedef unsigned __int128 u128;
constexpr uint64_t scale_down(uint64_t v, uint64_t mul, uint64_t div) {
    return uint64_t(u128(v) * mul / div);
}
constexpr uint64_t scale_nearest(uint64_t v, uint64_t mul, uint64_t div) {
    return uint64_t((u128(v) * mul + div / 2) / div);
}
} // namespace clock_detail

// ---------------------------------------------------------------- seconds

// The clock nearest to s seconds (a half rounds up); s from 0.
constexpr Clock clocks_from_seconds(double s) {
    const double x = s * kTimerHz;
    const Clock whole = Clock(x);
    return x - double(whole) >= 0.5 ? whole + 1 : whole;
}
constexpr double seconds_from_clocks(Clock t) {
    return double(t) / kTimerHz;
}
constexpr uint64_t whole_seconds(Clock t) {
    return t / kTimerHz;
}
// Tenths of a second, to the nearest tenth.
constexpr uint64_t tenths_of_seconds(Clock t) {
    return clock_detail::scale_nearest(t, 10, kTimerHz);
}
// Whole milliseconds.
constexpr uint64_t ms_from_clocks(Clock t) {
    return clock_detail::scale_down(t, 1'000, kTimerHz);
}
constexpr uint64_t microseconds_from_clocks(Clock t) {
    return clock_detail::scale_down(t, 1'000'000, kTimerHz);
}

// ---------------------------------------------------------------- nanoseconds

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;

constexpr int64_t ns_from_clocks(Clock t) {
    return int64_t(clock_detail::scale_down(t, kNsPerSecond, kTimerHz));
}
// Before time 0 counts as 0.
constexpr Clock clocks_from_ns(int64_t ns) {
    return ns <= 0 ? 0 : clock_detail::scale_down(uint64_t(ns), kTimerHz, kNsPerSecond);
}
constexpr int64_t ns_from_sound_frames(uint64_t frames) {
    return int64_t(clock_detail::scale_down(frames, kNsPerSecond, kSoundFrameHz));
}
// Sound frames that have ended after ns nanoseconds; before 0 counts as 0.
constexpr uint64_t sound_frames_in_ns(int64_t ns) {
    return ns <= 0 ? 0 : clock_detail::scale_down(uint64_t(ns), kSoundFrameHz, kNsPerSecond);
}

// ---------------------------------------------------------------- sound frames

// The clock in which sound frame n starts (its start rounded down).
constexpr Clock sound_frame_start(uint64_t n) {
    return clock_detail::scale_down(n, kTimerHz, kSoundFrameHz);
}
// The sound frames that have ended by time t: those whose end is t or earlier.
constexpr uint64_t sound_frames_before(Clock t) {
    return clock_detail::scale_down(t, kSoundFrameHz, kTimerHz);
}

// Sound frames to time t, with their fraction, and milliseconds of sound frames: for
// a page's waits, which the browser counts in fractional milliseconds.
constexpr double sound_frames_exact(Clock t) {
    return double(t) * kSoundFrameHz / kTimerHz;
}
constexpr double ms_from_sound_frames(double frames) {
    return frames * 1000 / kSoundFrameHz;
}

// ---------------------------------------------------------------- display frames

// The display frame that time t falls in.
constexpr uint64_t display_frame_at(Clock t) {
    return clock_detail::scale_down(t, kDotHz, uint64_t(kDotsPerDisplayFrame) * kTimerHz);
}
// Clocks of one display frame, rounded down (17,024).
constexpr Clock kDisplayFrameClocks = Clock(uint64_t(kTimerHz) * kDotsPerDisplayFrame / kDotHz);

static_assert(kDisplayFrameRate.num == 125'875 && kDisplayFrameRate.den == 1'796);
static_assert(kDisplayFrameClocks == 17'024);

} // namespace pc
