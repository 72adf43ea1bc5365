#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "engine/engine.h"
#include "host/headless.h"
#include "presentation/driver.h"
#include "presentation/palette_effects.h"

namespace {

using presentation::Show;

using Colour = std::array<uint8_t, 3>;

// Every entry a colour of its own.
void distinct_palette(Show& show) {
    for (int n = 0; n < 256; ++n) {
        show.palette[3 * n] = uint8_t(n & 63);
        show.palette[3 * n + 1] = uint8_t((n >> 6) | 32);
        show.palette[3 * n + 2] = uint8_t(63 - (n & 63));
    }
}

Colour entry(const Show& show, int n) {
    return {show.palette[3 * n], show.palette[3 * n + 1], show.palette[3 * n + 2]};
}

Colour original(int n) {
    Show s;
    distinct_palette(s);
    return entry(s, n);
}

TEST(RotatePaletteRange, MovesEachColourUpAndTheLastToTheFirst) {
    Show show;
    distinct_palette(show);
    presentation::rotate_palette_range(show, 212, 236);
    EXPECT_EQ(entry(show, 212), original(236));
    for (int n = 213; n <= 236; ++n) EXPECT_EQ(entry(show, n), original(n - 1)) << n;
    for (int n : {0, 211, 237, 255}) EXPECT_EQ(entry(show, n), original(n)) << n;
    // 25 entries: after 25 calls the range is as it started.
    for (int i = 1; i < 25; ++i) presentation::rotate_palette_range(show, 212, 236);
    Show fresh;
    distinct_palette(fresh);
    EXPECT_EQ(show.palette, fresh.palette);
}

TEST(RotatePaletteRange, WholePaletteAndRangesThatMoveNothing) {
    struct Case {
        uint8_t first, last;
    };
    // A single entry; a range that runs backwards, which moves nothing at all.
    for (Case c : {Case{7, 7}, Case{0, 0}, Case{255, 255}, Case{200, 100}, Case{255, 0}}) {
        Show show;
        distinct_palette(show);
        presentation::rotate_palette_range(show, c.first, c.last);
        Show fresh;
        distinct_palette(fresh);
        EXPECT_EQ(show.palette, fresh.palette) << int(c.first) << "-" << int(c.last);
    }
    Show show;
    distinct_palette(show);
    presentation::rotate_palette_range(show, 0, 255);
    EXPECT_EQ(entry(show, 0), original(255));
    EXPECT_EQ(entry(show, 255), original(254));
}

// A pass of the loop with no text: rotations in block order, then the bars.
struct Pass {
    host::HeadlessHost host;
    pc::Pc pc{host};
    Show show;
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
    void run() { presentation::presentation_pass(show, *engine, pc); }
};

TEST(PresentationPass, OverlappingRangesApplyInBlockOrder) {
    Pass p;
    distinct_palette(p.show);
    presentation::save_level_bar_colours(p.show);
    p.show.cycle_count = 2;
    p.show.cycle_first = {10, 11};
    p.show.cycle_last = {12, 13};
    p.run();
    // 10-12 first: c12 c10 c11 in 10 to 12; then 11-13 moves c13 to 11.
    EXPECT_EQ(entry(p.show, 10), original(12));
    EXPECT_EQ(entry(p.show, 11), original(13));
    EXPECT_EQ(entry(p.show, 12), original(10));
    EXPECT_EQ(entry(p.show, 13), original(11));
}

TEST(PresentationPass, BarEntriesInsideARangeAreRewrittenAndCarriedOn) {
    Pass p;
    distinct_palette(p.show);
    presentation::save_level_bar_colours(p.show);
    p.show.cycle_count = 1;
    p.show.cycle_first[0] = 95;
    p.show.cycle_last[0] = 110; // holds bar 0, entries 100 to 108
    p.engine->channels[0].channel_level = 9;
    p.run();
    // The rotation moved c108 into 109; the bar then took back 100 to 108: three
    // saved colours lit, six black.
    for (int n = 100; n <= 102; ++n) EXPECT_EQ(entry(p.show, n), original(n)) << n;
    for (int n = 103; n <= 108; ++n) EXPECT_EQ(entry(p.show, n), (Colour{0, 0, 0})) << n;
    EXPECT_EQ(entry(p.show, 109), original(108));
    p.run();
    // Now the bar's black entry 108 has moved on into 109, and c108 into 110.
    EXPECT_EQ(entry(p.show, 109), (Colour{0, 0, 0}));
    EXPECT_EQ(entry(p.show, 110), original(108));
    for (int n = 100; n <= 102; ++n) EXPECT_EQ(entry(p.show, n), original(n)) << n;
}

TEST(UpdateLevelBars, LightsCounterDividedByThreeAndNeverPastTheNinthEntry) {
    struct Case {
        uint16_t level;
        int lit;
    };
    const Case cases[] = {{0, 0},  {2, 0},  {3, 1},  {5, 1},  {6, 2},   {14, 4},    {26, 8},
                          {27, 9}, {29, 9}, {30, 9}, {32, 9}, {100, 9}, {0xFFFF, 9}};
    constexpr int kFirst[4] = {100, 176, 185, 194};
    for (Case c : cases) {
        Pass p;
        distinct_palette(p.show);
        presentation::save_level_bar_colours(p.show);
        // Each bar on its own, the others dark.
        for (int bar = 0; bar < 4; ++bar) {
            for (auto& ch : p.engine->channels) ch.channel_level = 0;
            p.engine->channels[bar].channel_level = c.level;
            p.run();
            for (int other = 0; other < 4; ++other)
                for (int k = 0; k < 9; ++k) {
                    const int n = kFirst[other] + k;
                    const bool lit = other == bar && k < c.lit;
                    const Colour want = lit ? original(n) : Colour{0, 0, 0};
                    EXPECT_EQ(entry(p.show, n), want)
                        << "level " << c.level << " bar " << bar << " entry " << n;
                }
        }
        // The entries around the bars are not theirs.
        for (int n : {99, 109, 175, 203}) EXPECT_EQ(entry(p.show, n), original(n)) << n;
    }
}

TEST(UpdateLevelBars, ShowsOnlyTheColoursSavedAtTheStart) {
    Pass p;
    distinct_palette(p.show);
    presentation::save_level_bar_colours(p.show);
    // A later change of the palette under a bar does not reach it.
    p.show.palette[3 * 176] = 1;
    p.engine->channels[1].channel_level = 32;
    p.run();
    EXPECT_EQ(entry(p.show, 176), original(176));
}

} // namespace
