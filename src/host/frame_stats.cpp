/*
 * Counts the distinct frames looked at and the gaps between them.
 */
#include "host/frame_stats.h"

#include <algorithm>

namespace host {

void frame_stats_count(FrameStats& s, uint64_t frame) {
    if (frame == s.last) return;
    if (s.last != ~uint64_t(0) && frame > s.last + 1) {
        // From frame 10 to 13 the gap is 2: 11 and 12.
        const uint64_t gap = frame - s.last - 1;
        s.dropped += gap;
        s.longest_gap = std::max(s.longest_gap, gap);
    }
    s.last = frame;
    ++s.seen;
}

} // namespace host
