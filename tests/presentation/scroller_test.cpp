/*
 * Checks the scroller against a model of its own: a text drawn as ten one-row strips, bent along a
 * fixed wave and moved left as frames go by. Band builds strips with known contents, points the
 * Show at them and sets mode 13h; tests then call draw_scroller_band for a single drawing at
 * scroll_pos, or scroller_frame for the whole step with its timing, palette upload and movement.
 * Since each strip byte tells its strip or its column, a pixel read back shows what was drawn
 * there. The Show carries the position from one call to the next.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/headless.h"
#include "presentation/scroller.h"

namespace {

using presentation::Show;

// The wave as the table of rows per column range gives it: (first column, rows).
constexpr std::pair<int, int> kWaveTable[] = {
    {0, 0},    {6, 1},    {11, 2},   {21, 3},    {27, 4},   {33, 5},   {48, 6},
    {58, 7},   {104, 6},  {113, 5},  {121, 4},   {128, 3},  {134, 2},  {140, 1},
    {150, 0},  {156, -1}, {166, -2}, {171, -3},  {176, -4}, {182, -5}, {187, -6},
    {194, -7}, {200, -8}, {208, -9}, {218, -10}, {264, -9}, {274, -8}, {281, -7},
    {288, -6}, {294, -5}, {300, -4}, {305, -3},  {311, -2}, {316, -1}};

// The table is in ascending order and the loop runs to its end, so the last entry at or before x
// counts: column 10 gives 1, column 230 gives -10. Positive values are further down the screen.
int wave_rows(int x) {
    int d = 0;
    for (auto [first, rows] : kWaveTable)
        if (x >= first) d = rows;
    return d;
}

// A scroller with strips of its own: exactly 13 x length bytes each, so that a read
// past a strip's end is caught by the sanitizer build.
struct Band {
    host::HeadlessHost host;
    pc::Pc pc{host};
    Show show;
    // Owns the memory that show.glyph_strips points into. The fill methods write in place;
    // resizing a strip later would leave its pointer dangling.
    std::array<std::vector<uint8_t>, 10> strips;
    // With fewer than ten strips built, the remaining vectors stay empty and their pointers keep
    // the value Show gives them.
    explicit Band(uint16_t characters, int strips_built = 10) {
        show.text_length = characters;
        for (int s = 0; s < strips_built; ++s) {
            strips[s].resize(13u * characters);
            show.glyph_strips[s] = strips[s].data();
        }
        pc.bios_set_mode(0x13);
    }
    // Strip s holds s + 1 in every column.
    void fill_by_strip() {
        for (int s = 0; s < 10; ++s)
            for (uint8_t& b : strips[s]) b = uint8_t(s + 1);
    }
    // Every strip holds its column number, plus one, modulo 251.
    void fill_by_column() {
        // The plus one keeps 0 free to mean blank or not drawn. Column 250 holds 251 and column
        // 251 starts again at 1.
        for (auto& strip : strips)
            for (std::size_t c = 0; c < strip.size(); ++c) strip[c] = uint8_t(c % 251 + 1);
    }
    uint8_t pixel(int x, int y) const { return pc.frame_buffer()[std::size_t(320 * y + x)]; }
    void paint(uint8_t v) {
        // Covers the 320 x 200 visible pixels and leaves the last 1536 bytes of the buffer alone,
        // so a stray write there can still be noticed.
        for (int i = 0; i < 64000; ++i) pc.frame_buffer()[i] = v;
    }
    void frame() { presentation::scroller_frame(show, pc); }
    // The strip column that the band shows at screen column 0 (rows on the wave).
    int first_column(uint16_t row) const { return pixel(0, row) - 1; }
};

TEST(WaveOffsets, FollowTheTableOfRowsPerColumn) {
    // Each offset is the step in bytes from its column to the next, so d is compared before the
    // step is added. The entry for column 5 must be 320, as column 6 lies one row lower. Steps of
    // one row at most keep the wave unbroken.
    int d = 0;
    for (int x = 0; x < 320; ++x) {
        EXPECT_EQ(d, wave_rows(x)) << "column " << x;
        int16_t w = presentation::wave_offsets[std::size_t(x)];
        EXPECT_TRUE(w == 0 || w == 320 || w == -320);
        d += w / 320;
    }
}

TEST(Scroller, StripRowsAreClampedToTheBand) {
    struct Case {
        uint16_t scroll_row;
        // The strip (1 to 10) visible on rows 150 to 199 at column 0, 0 for none.
        std::array<uint8_t, 50> visible;
    };
    // Turns the few rows that show a strip into the full list of 50; the others stay 0, for
    // background.
    auto rows = [](std::initializer_list<std::pair<int, uint8_t>> at) {
        std::array<uint8_t, 50> v{};
        for (auto [row, strip] : at) v[std::size_t(row - 150)] = strip;
        return v;
    };
    // Strip s belongs on scroll_row + s, held between 166 and 188. When several land on one row
    // the last drawn shows: from row 160, strips 1 to 6 are held at 166 and covered by strip 7,
    // which belongs there, while 8 to 10 follow on 167 to 169.
    const Case cases[] = {
        {174, rows({{174, 1},
                    {175, 2},
                    {176, 3},
                    {177, 4},
                    {178, 5},
                    {179, 6},
                    {180, 7},
                    {181, 8},
                    {182, 9},
                    {183, 10}})},
        {160, rows({{166, 7}, {167, 8}, {168, 9}, {169, 10}})},
        {157, rows({{166, 10}})},
        {0, rows({{166, 10}})},
        {188, rows({{188, 10}})},
        // Strip 0 on row 65535, held at 188; strip 1 on row 0 (the sum wraps), held at 166.
        {65535, rows({{166, 10}, {188, 1}})},
        {40000, rows({{188, 10}})},
    };
    for (const Case& c : cases) {
        // 40 characters are 520 columns, more than the screen is wide, so no blank columns come
        // into it.
        Band b(40);
        b.fill_by_strip();
        b.show.scroll_row = c.scroll_row;
        b.paint(0xEE);
        presentation::draw_scroller_band(b.show, b.pc);
        // Columns at different heights of the wave: 0, 7, -1, -10 and -1 rows.
        for (int x : {0, 100, 160, 250, 319})
            for (int row = 150; row < 200; ++row) {
                const int y = row + wave_rows(x);
                // Some rows of the list are bent off the screen: row 199 at column 100 would be
                // 206.
                if (y < 0 || y >= 200) continue;
                const uint8_t want = c.visible[std::size_t(row - 150)];
                EXPECT_EQ(b.pixel(x, y), want ? want : 0xEE)
                    << "row " << c.scroll_row << " band row " << row << " column " << x;
            }
    }
}

TEST(Scroller, TheBandNeverLeavesRows156To195) {
    // The limits follow from the clamp and the wave: 166 - 10 is 156 and 188 + 7 is 195. The start
    // rows lie inside, across and far outside the clamp, 179 being the last whose tenth strip
    // reaches 188 unclamped.
    for (uint16_t scroll_row : {0, 100, 157, 166, 170, 178, 179, 180, 188, 300, 65535}) {
        Band b(40);
        b.fill_by_strip();
        b.show.scroll_row = scroll_row;
        b.paint(0xEE);
        b.frame();
        for (int y = 0; y < 200; ++y) {
            if (y >= 156 && y <= 195) continue;
            for (int x = 0; x < 320; ++x) ASSERT_EQ(b.pixel(x, y), 0xEE) << x << "," << y;
        }
        for (int i = 64000; i < 65536; ++i) ASSERT_EQ(b.pc.frame_buffer()[std::size_t(i)], 0);
    }
}

TEST(Scroller, FirstFrameShowsColumnsZeroTo319AlongTheWave) {
    Band b(40);
    b.fill_by_column();
    b.show.scroll_row = 174;
    b.show.scroll_speed = 10;
    b.frame();
    for (int s = 0; s < 10; ++s)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(b.pixel(x, 174 + s + wave_rows(x)), x % 251 + 1) << s << " " << x;
    // The frame is drawn first and moved afterwards: column 0 was at the left edge, and the
    // position is 1 for the next call.
    EXPECT_EQ(b.show.scroll_pos, 1);
}

TEST(Scroller, SpeedGivesColumnsPerDrawnFrameAndSkippedCalls) {
    struct Case {
        int16_t speed;
        int columns; // per drawn frame
        int skipped; // calls after each drawn one
    };
    // Up to 10, a frame moves 11 - speed columns, so 9 gives 2 and -5 gives 16. Above 10 it moves
    // one column and speed - 10 calls are skipped after it, so 20 skips ten.
    for (Case c : {Case{10, 1, 0}, Case{9, 2, 0}, Case{0, 11, 0}, Case{-5, 16, 0}, Case{11, 1, 1},
                   Case{20, 1, 10}}) {
        // Long enough that no case wraps: the furthest goes 60 x 16 = 960 columns, and the wrap
        // length is 2743.
        Band b(240);
        b.fill_by_column();
        b.show.scroll_row = 174;
        b.show.scroll_speed = c.speed;
        int drawn = 0, expected_first = 0;
        pc::Clock last_draw = 0;
        for (int call = 0; call < 60; ++call) {
            const pc::Clock before = b.pc.now();
            // Cleared before each call, so a pixel other than 0 on strip 0's row means that this
            // call drew.
            b.paint(0);
            b.frame();
            const bool draws = b.pixel(0, 174) != 0;
            // A drawn frame waited for a retrace start; a skipped call returns at once.
            EXPECT_EQ(draws, b.pc.now() != before) << "speed " << c.speed << " call " << call;
            EXPECT_EQ(draws, call % (c.skipped + 1) == 0) << "speed " << c.speed << " " << call;
            if (!draws) continue;
            // Now is inside the retrace and one tick earlier was not, so the wait ended exactly at
            // its start.
            EXPECT_TRUE(pc::vga_in_retrace(b.pc.now()) && !pc::vga_in_retrace(b.pc.now() - 1));
            // One retrace wait between two drawn frames, skipped calls or not.
            if (drawn > 0) {
                EXPECT_EQ(pc::display_frame_at(b.pc.now()), pc::display_frame_at(last_draw) + 1);
            }
            last_draw = b.pc.now();
            EXPECT_EQ(b.first_column(174), expected_first % 251) << "speed " << c.speed;
            // Movement is counted per drawn frame; skipped calls don't add to it.
            expected_first += c.columns;
            ++drawn;
        }
    }
}

TEST(Scroller, WrapLengthAndWrap) {
    {
        Band b(30);
        // From 30 characters on, the length is 13 x (characters - 29), here 13.
        EXPECT_EQ(presentation::scroll_wrap_length(b.show), 13);
        b.show.scroll_speed = 10;
        // Twice round, with the position back at 0 after calls 13 and 26.
        for (int i = 1; i <= 26; ++i) {
            b.frame();
            EXPECT_EQ(b.show.scroll_pos, i % 13);
        }
    }
    Band b(240);
    b.show.scroll_row = 174;
    // 13 x (240 - 29).
    EXPECT_EQ(presentation::scroll_wrap_length(b.show), 2743);
    b.show.scroll_speed = 9;
    b.show.scroll_pos = 2742; // 2742 + 1 wraps to 0, then + 1
    b.frame();
    EXPECT_EQ(b.show.scroll_pos, 1);
    // The last position reads up to column 13 x 240 - 59, inside the strip.
    b.fill_by_column();
    b.show.scroll_pos = 2742;
    presentation::draw_scroller_band(b.show, b.pc);
    // Column 3061 of the strip, which holds 3061 % 251 + 1 = 50.
    EXPECT_EQ(b.pixel(319, 174 + wave_rows(319)), (2742 + 319) % 251 + 1);
}

TEST(Scroller, ShortTextsScrollOutWithBlankPastTheirEnd) {
    // 1 to 29 characters: the text scrolls wholly out to the left, then starts again.
    for (uint16_t characters : {1, 5, 24, 25, 29}) {
        Band b(characters);
        b.fill_by_column();
        b.show.scroll_row = 174;
        b.show.scroll_speed = 10;
        const int length = 13 * characters;
        // Texts this short wrap after their whole width, not at the shorter length of long texts:
        // 29 characters give 377, while 30 give 13.
        EXPECT_EQ(presentation::scroll_wrap_length(b.show), length);
        for (int pos : {0, length / 2, length - 1}) {
            b.show.scroll_pos = uint16_t(pos);
            b.paint(0xEE);
            presentation::draw_scroller_band(b.show, b.pc);
            for (int x = 0; x < 320; ++x) {
                const int column = pos + x;
                // Past the text's end the band writes 0 over the background instead of leaving it.
                // Five characters are 65 columns: at position 32 the text fills screen columns 0
                // to 32, and blanks start at 33.
                const uint8_t want = column < length ? uint8_t(column % 251 + 1) : 0;
                ASSERT_EQ(b.pixel(x, 174 + wave_rows(x)), want)
                    << characters << " characters, position " << pos << " column " << x;
            }
        }
        b.show.scroll_pos = uint16_t(length - 1);
        // One column on from the last position is the full length, which wraps to 0.
        b.frame();
        EXPECT_EQ(b.show.scroll_pos, 0);
    }
}

TEST(Scroller, RowsOfStripsNotBuiltAreLeftAsThePictureHasThem) {
    Band b(40, 8); // a block font: strips 0 to 7
    b.fill_by_strip();
    b.show.scroll_row = 174;
    b.paint(0xEE);
    b.frame();
    for (int x = 0; x < 320; ++x) {
        // Strip 7, the last one built, is on row 174 + 7. Rows 182 and 183 belong to strips 8 and
        // 9, and must keep the background.
        EXPECT_EQ(b.pixel(x, 181 + wave_rows(x)), 8);
        EXPECT_EQ(b.pixel(x, 182 + wave_rows(x)), 0xEE);
        EXPECT_EQ(b.pixel(x, 183 + wave_rows(x)), 0xEE);
    }
}

TEST(Scroller, UploadsEntries100To255OnlyOnDrawnFrames) {
    Band b(40);
    b.show.scroll_speed = 12; // two skipped calls after each drawn one
    std::array<uint8_t, 768> start = b.pc.dac();
    for (int call = 0; call < 9; ++call) {
        // The palette differs on each call, so an upload during a skipped call would show up in
        // the DAC. The mask keeps values to the DAC's 6 bits.
        for (int i = 0; i < 768; ++i) b.show.palette[std::size_t(i)] = uint8_t((i + call * 5) & 63);
        const std::array<uint8_t, 768> before = b.pc.dac();
        b.frame();
        // Speed 12 draws on calls 0, 3 and 6.
        const bool drawn = call % 3 == 0;
        for (int i = 0; i < 768; ++i) {
            // Three bytes an entry put entry 100 at byte 300. Entries below it must keep their
            // starting colours although show.palette has others for them.
            const uint8_t want = i < 300 ? start[std::size_t(i)]
                                 : drawn ? b.show.palette[std::size_t(i)]
                                         : before[std::size_t(i)];
            ASSERT_EQ(b.pc.dac()[std::size_t(i)], want) << "call " << call << " byte " << i;
        }
    }
}

} // namespace
