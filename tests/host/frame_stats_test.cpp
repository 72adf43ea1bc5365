// The window's count of dropped frames: each frame of 70.086 Hz that the host never
// looked at between two it did is dropped; looks within one frame count once, and a
// hidden window starts the count again.
#include <gtest/gtest.h>

#include <vector>

#include "host/frame_stats.h"

namespace {

TEST(FrameStats, FramesNeverLookedAtBetweenTwoLooksAreDropped) {
    struct Case {
        std::vector<uint64_t> looks; // frame numbers, ~0 for the window hidden
        uint64_t seen, dropped, longest;
    };
    constexpr uint64_t kHidden = ~uint64_t(0);
    const Case cases[] = {
        {{}, 0, 0, 0},
        {{10, 11, 12, 13}, 4, 0, 0},
        {{10, 10, 10, 11, 11}, 2, 0, 0},      // two looks a frame: both edges of the retrace
        {{10, 12, 13}, 3, 1, 1},              // one frame missed
        {{10, 11, 15, 16, 18}, 5, 4, 3},      // three in a row, then one
        {{5, 6, kHidden, 100, 101}, 4, 0, 0}, // text mode in between is no drop
        {{1000000, 1000003}, 2, 2, 2},
    };
    for (const Case& c : cases) {
        host::FrameStats s;
        s.on = true;
        for (uint64_t f : c.looks) {
            if (f == kHidden)
                host::frame_stats_restart(s);
            else
                host::frame_stats_count(s, f);
        }
        SCOPED_TRACE(::testing::PrintToString(c.looks));
        EXPECT_EQ(s.seen, c.seen);
        EXPECT_EQ(s.dropped, c.dropped);
        EXPECT_EQ(s.longest_gap, c.longest);
    }
}

} // namespace
