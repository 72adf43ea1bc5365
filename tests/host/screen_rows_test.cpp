// The rows that a change of the frame buffer or the DAC makes a host draw again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "display/display.h"
#include "host/headless.h"
#include "host/screen_rows.h"

namespace {

using host::kPictureRows;

struct Changes {
    std::unique_ptr<host::ShownPicture> shown = std::make_unique<host::ShownPicture>();
    std::vector<uint8_t> memory = std::vector<uint8_t>(65536, 0);
    std::array<uint8_t, 768> dac{};
    std::array<bool, kPictureRows> rows{};
    int take(bool black = false) {
        return host::changed_rows(*shown, memory.data(), dac, black, rows);
    }
};

TEST(ScreenRows, RowsChangeWithTheirBytesOrTheColoursOfTheirEntries) {
    Changes c;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) c.memory[std::size_t(y) * 320 + x] = uint8_t(y < 100 ? 5 : 6);
    c.memory[320 * 150 + 7] = 200; // one pixel of entry 200, on row 150
    EXPECT_EQ(c.take(), 200);      // the first time, everything
    EXPECT_EQ(c.take(), 0);        // nothing changed
    // A byte of row 42.
    c.memory[320 * 42 + 319] = 9;
    EXPECT_EQ(c.take(), 1);
    EXPECT_TRUE(c.rows[42]);
    // A colour of an entry: the rows that use it, now 9 on row 42 too.
    c.dac[3 * 9 + 1] = 33;
    EXPECT_EQ(c.take(), 1);
    EXPECT_TRUE(c.rows[42]);
    c.dac[3 * 200] = 1;
    c.dac[3 * 6 + 2] = 1;
    EXPECT_EQ(c.take(), 100);
    EXPECT_TRUE(c.rows[150] && c.rows[199] && !c.rows[99]);
    // An entry that no pixel shows; bytes behind the 64,000 that are shown.
    c.dac[3 * 77] = 5;
    c.memory[64000] = 1;
    EXPECT_EQ(c.take(), 0);
}

TEST(ScreenRows, BlankingRedrawsAllOnceAndNothingWhileBlack) {
    Changes c;
    EXPECT_EQ(c.take(), 200);
    EXPECT_EQ(c.take(true), 200);
    c.memory[5] = 3;
    c.dac[0] = 9;
    EXPECT_EQ(c.take(true), 0);
    EXPECT_EQ(c.take(false), 200);
    c.shown->valid = false; // the window's surface is new
    EXPECT_EQ(c.take(false), 200);
}

// What the machine shows: black while it is blanked or in text mode, whatever its DAC
// holds; its own colours, and the rows it draws, once the screen is on.
TEST(ScreenRows, TheMachinesScreenIsBlackBlankedAndInTextMode) {
    host::HeadlessHost h;
    pc::Pc machine(h);
    auto shown = std::make_unique<host::ShownPicture>();
    std::array<bool, kPictureRows> rows{};
    auto red_of = [&](int entry) {
        return host::screen_pixels(machine, [](uint8_t r, uint8_t, uint8_t) { return r; })[entry];
    };
    EXPECT_TRUE(host::screen_black(machine)); // text mode
    display::enter_graphics_mode(machine);    // mode 13h, blanked
    EXPECT_TRUE(host::screen_black(machine));
    EXPECT_EQ(red_of(15), 0u);
    EXPECT_EQ(host::changed_rows(*shown, machine, rows), 200);
    machine.frame_buffer()[320 * 9] = 15;
    EXPECT_EQ(host::changed_rows(*shown, machine, rows), 0);
    display::screen_on(machine);
    EXPECT_FALSE(host::screen_black(machine));
    EXPECT_EQ(red_of(15), 255u); // the BIOS's white
    EXPECT_EQ(host::changed_rows(*shown, machine, rows), 200);
    machine.frame_buffer()[320 * 9 + 1] = 15;
    EXPECT_EQ(host::changed_rows(*shown, machine, rows), 1);
    EXPECT_TRUE(rows[9]);
    display::enter_text_mode(machine);
    EXPECT_TRUE(host::screen_black(machine));
    EXPECT_EQ(red_of(15), 0u);
    EXPECT_EQ(host::changed_rows(*shown, machine, rows), 200);
}

} // namespace
