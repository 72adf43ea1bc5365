// The time conversions: each unit's boundaries fall where its rounding rule says, and
// none overflows late in a 64-bit clock.
#include <gtest/gtest.h>

#include <cstdint>

#include "pc/clock.h"
#include "pc/vga.h"

namespace {

using pc::Clock;

TEST(Clock, SecondsRoundToTheNearestClock) {
    const struct {
        double seconds;
        Clock clocks;
    } cases[] = {
        {0, 0},
        {1, 1'193'180},
        {0.1, 119'318},
        {60, 71'590'800},
        {0.5 / 1'193'180, 1},     // half a clock rounds up
        {0.49 / 1'193'180, 0},    // less than half rounds down
        {1.5 / 1'193'180, 2},     // and so does every later half
        {3600, 4'295'448'000ull}, // past 32 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::clocks_from_seconds(c.seconds), c.clocks) << c.seconds;
    EXPECT_DOUBLE_EQ(pc::seconds_from_clocks(1'789'770), 1.5);
}

TEST(Clock, CountsOfWholeUnitsRoundDown) {
    // Tenths shown to a user round to the nearest.
    EXPECT_EQ(pc::tenths_of_seconds(59'658), 0u);
    EXPECT_EQ(pc::tenths_of_seconds(59'659), 1u);
    EXPECT_EQ(pc::whole_seconds(1'193'179), 0u);
    EXPECT_EQ(pc::whole_seconds(1'193'180), 1u);
    EXPECT_EQ(pc::ms_from_clocks(1'193), 0u);
    EXPECT_EQ(pc::ms_from_clocks(1'194), 1u);
    EXPECT_EQ(pc::microseconds_from_clocks(1'193'180), 1'000'000u);
    EXPECT_EQ(pc::ns_from_clocks(1), 838);
    EXPECT_EQ(pc::clocks_from_ns(838), 0u);
    EXPECT_EQ(pc::clocks_from_ns(839), 1u);
    EXPECT_EQ(pc::clocks_from_ns(-5), 0u);
    EXPECT_EQ(pc::sound_frames_in_ns(-1), 0u);
    EXPECT_EQ(pc::sound_frames_in_ns(pc::kNsPerSecond), 48'000u);
    EXPECT_EQ(pc::ns_from_sound_frames(48'000), pc::kNsPerSecond);
}

TEST(Clock, SoundFramesTileTheClocks) {
    // Frame 0 ends 24.86 clocks in: it has ended at clock 25, not at 24, where frame 1
    // begins (rounded down). 48,000 frames end exactly on the second.
    EXPECT_EQ(pc::sound_frame_start(1), 24u);
    EXPECT_EQ(pc::sound_frames_before(24), 0u);
    EXPECT_EQ(pc::sound_frames_before(25), 1u);
    EXPECT_EQ(pc::sound_frame_start(48'000), 1'193'180u);
    EXPECT_EQ(pc::sound_frames_before(1'193'179), 47'999u);
    EXPECT_EQ(pc::sound_frames_before(1'193'180), 48'000u);
    // Every frame starts within the clock before its real start.
    for (uint64_t k : {2ull, 3ull, 47'999ull, 1'000'003ull})
        EXPECT_EQ(pc::sound_frames_before(pc::sound_frame_start(k) + 1), k) << k;
    EXPECT_DOUBLE_EQ(pc::sound_frames_exact(1'193'180 / 2), 24'000);
    EXPECT_DOUBLE_EQ(pc::ms_from_sound_frames(480), 10);
}

TEST(Clock, DisplayFramesFollowTheRetrace) {
    // A frame begins with its retrace: the retrace bit rises where the frame number
    // steps, and a frame lasts 17,024.4 clocks.
    Clock t = 0;
    for (uint64_t frame = 1; frame <= 500; ++frame) {
        t = pc::vga_next_retrace_change(pc::vga_next_retrace_change(t)); // next rise
        ASSERT_EQ(pc::display_frame_at(t), frame);
        ASSERT_EQ(pc::display_frame_at(t - 1), frame - 1);
        ASSERT_TRUE(pc::vga_in_retrace(t));
    }
    EXPECT_EQ(pc::display_frame_at(pc::clocks_from_seconds(1000)), 70'086u);
}

TEST(Clock, LateTimesDoNotOverflow) {
    const uint64_t n = uint64_t(1) << 40; // seconds: about 34,800 years
    const Clock late = n * pc::kTimerHz;
    EXPECT_EQ(pc::sound_frames_before(late), n * 48'000);
    EXPECT_EQ(pc::sound_frame_start(n * 48'000), late);
    EXPECT_EQ(pc::display_frame_at(late), n * 125'875 / 1'796);
    // Nanoseconds reach 292 years in 64 bits.
    const int64_t ns = (int64_t(1) << 33) * pc::kNsPerSecond;
    EXPECT_EQ(pc::clocks_from_ns(ns), (uint64_t(1) << 33) * pc::kTimerHz);
    EXPECT_EQ(pc::ns_from_clocks((uint64_t(1) << 33) * pc::kTimerHz), ns);
}

} // namespace
