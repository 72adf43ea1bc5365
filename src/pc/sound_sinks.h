// Sound output, where the frames go: the raw levels, or 16-bit samples past the DC filter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/sound_output.h"

// Only sound_output.cpp includes this. Internal linkage, as when the parts were one
// file, leaves the compiler as free to shape the rendering's loops.
namespace pc {
namespace {

// sound_output_render_raw's: the levels as they are.
struct RawSink {
    int32_t* out;
    void one(int64_t level) { *out++ = int32_t(level); }
    void run(int64_t level, std::size_t n) { out = std::fill_n(out, n, int32_t(level)); }
    int64_t dac = 0;
    template <bool kDac> void one(int64_t level, int64_t share) {
        dac = level;
        one(dac + share);
    }
    template <bool kDac> void held(int64_t share) { one(dac + share); }
    template <bool kDac> void run(int64_t level, int64_t share, std::size_t n) {
        dac = level;
        run(dac + share, n);
    }
};

[[gnu::always_inline]] inline bool fits(int64_t level) {
    return uint64_t((level >> 8) + 32768) <= 65535;
}
// Out of line, so that the compiler keeps the common case a test and a branch.
[[gnu::noinline, gnu::cold]] int16_t clamp16_outside(int64_t level) {
    return level < 0 ? int16_t(-32768) : int16_t(32767);
}
[[gnu::always_inline]] inline int16_t clamp16(int64_t level) {
    if (fits(level)) [[likely]]
        return int16_t(level >> 8);
    return clamp16_outside(level);
}

// sound_output_render's: a one-pole DC filter, corner near 30 Hz, which keeps the
// speaker's carrier and the song and drops the offset of the speaker's resting duty
// cycle. With the speaker stage it takes the DAC's share alone: the stage takes the
// speaker's offset itself.
struct MixSink {
    int16_t* out;
    int64_t last_in;
    int64_t dc;
    [[gnu::always_inline]] void step(int64_t in) {
        dc = in - last_in + dc - (dc >> 8);
        last_in = in;
    }
    // The same step with the input unchanged.
    [[gnu::always_inline]] void hold() { dc -= dc >> 8; }
    void one(int64_t level) {
        step(level);
        *out++ = clamp16(dc);
    }
    void run(int64_t level, std::size_t n) {
        one(level);
        hold_run(0, n - 1);
    }
    // n frames of hold(), each with `share` added. While the filter holds it only
    // decays, so the frames go from the last one out towards `share`: once that one
    // and `share` are within the 16-bit range, so are the rest, which need no clamp.
    [[gnu::always_inline]] void hold_run(int64_t share, std::size_t n) {
        for (; n > 0 && !(fits(dc + share) && fits(share)); --n) {
            hold();
            *out++ = clamp16(dc + share);
        }
        // Two at a time: most runs are a few frames long.
        for (; n >= 2; n -= 2) {
            hold();
            out[0] = int16_t((dc + share) >> 8);
            hold();
            out[1] = int16_t((dc + share) >> 8);
            out += 2;
        }
        if (n > 0) {
            hold();
            *out++ = int16_t((dc + share) >> 8);
        }
    }
    // The stage's share alone always fits (kStageShareBound), so it needs no clamp.
    [[gnu::always_inline]] static int16_t staged(int64_t share) { return int16_t(share >> 8); }
    template <bool kDac> void one(int64_t dac, int64_t share) {
        if constexpr (kDac) {
            step(dac);
            *out++ = clamp16(dc + share);
        } else {
            *out++ = staged(share);
        }
    }
    template <bool kDac> void held(int64_t share) {
        if constexpr (kDac) {
            hold();
            *out++ = clamp16(dc + share);
        } else {
            *out++ = staged(share);
        }
    }
    template <bool kDac> void run(int64_t dac, int64_t share, std::size_t n) {
        if constexpr (kDac) {
            one<true>(dac, share);
            hold_run(share, n - 1);
        } else {
            out = std::fill_n(out, n, staged(share));
        }
    }
};

} // namespace
} // namespace pc
