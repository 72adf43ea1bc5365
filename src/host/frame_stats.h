// The window's dropped frames, counted for MUSICSHOW_AUDIO_STATS=1 (sdl_window.cpp).
#pragma once

#include <cstdint>

namespace host {

// The frames of 70.086 Hz in which the host looked at the picture while the window was
// shown, and those it never got to: the guest or the host fell a whole frame or more
// behind, and what those frames would have shown was not seen.
struct FrameStats {
    bool on = false;
    uint64_t last = ~uint64_t(0); // the last frame looked at; none since the window showed
    uint64_t seen = 0;
    uint64_t dropped = 0;
    uint64_t longest_gap = 0; // the most frames dropped in a row
};

// Counts a look at the picture in `frame` (looks within one frame count once).
void frame_stats_count(FrameStats& stats, uint64_t frame);
// The window was hidden: the frames until it shows again are no drops.
inline void frame_stats_restart(FrameStats& stats) {
    stats.last = ~uint64_t(0);
}

} // namespace host
