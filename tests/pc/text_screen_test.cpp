// Mode 3's screen: the BIOS teletype's carriage return, line feed, wrap and scroll, the
// mode set that clears it, and the picture that the monitor shows of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/text_screen.h"
#include "pc/vga_font.h"

namespace {

using pc::kTextColumns;
using pc::kTextRows;

// Row r of the screen as text, without its trailing blanks.
std::string row_text(const pc::TextScreen& s, int r) {
    std::string text;
    for (int c = 0; c < kTextColumns; ++c)
        text += char(s.cells[std::size_t(r * kTextColumns + c)].code);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

struct TeletypeCase {
    const char* name;
    std::string input;
    std::vector<std::pair<int, std::string>> rows; // rows to check: number, text
    int row, column;                               // the cursor afterwards
};

std::string repeat(char c, int n) {
    return std::string(std::size_t(n), c);
}

// Lines 0 to n - 1, each "line k" and CR LF.
std::string lines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\r\n";
    return s;
}

TEST(Teletype, WritesWrapsAndScrolls) {
    const TeletypeCase cases[] = {
        {"plain text", "abc", {{0, "abc"}, {1, ""}}, 0, 3},
        {"LF keeps the column", "ab\ncd", {{0, "ab"}, {1, "  cd"}}, 1, 4},
        {"CR goes to column 0", "abcd\rX", {{0, "Xbcd"}}, 0, 1},
        {"CR LF", "ab\r\ncd\r\n", {{0, "ab"}, {1, "cd"}, {2, ""}}, 2, 0},
        {"BS moves left, erases nothing", "abc\b\bX", {{0, "aXc"}}, 0, 2},
        {"BS stops at column 0", "\b\bX", {{0, "X"}}, 0, 1},
        {"BEL does nothing", "a\ab", {{0, "ab"}}, 0, 2},
        {"TAB to the next multiple of 8", "a\tb\t", {{0, "a       b"}}, 0, 16},
        {"80 columns wrap to the next row",
         repeat('x', 80) + "y",
         {{0, repeat('x', 80)}, {1, "y"}},
         1,
         1},
        {"exactly 80 leaves the cursor on the next row", repeat('x', 80), {{1, ""}}, 1, 0},
        {"the 25th line feed scrolls",
         lines(25),
         {{0, "line 1"}, {23, "line 24"}, {24, ""}},
         24,
         0},
        {"a scroll blanks the new row",
         lines(24) + "last" + "\n",
         {{0, "line 1"}, {22, "line 23"}, {23, "last"}, {24, ""}},
         24,
         4},
        {"wrapping on the last row scrolls",
         lines(24) + repeat('z', 81),
         {{0, "line 1"}, {23, repeat('z', 80)}, {24, "z"}},
         24,
         1},
        {"the banner and menu",
         "Music player (V1.03) by Velkor\n\n 1 - Sound Blaster\n",
         {{0, "Music player (V1.03) by Velkor"},
          {1, ""},
          {2, repeat(' ', 30) + " 1 - Sound Blaster"}},
         3,
         48},
    };
    for (const TeletypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        pc::TextScreen s;
        pc::teletype_write(s, c.input.data(), c.input.size());
        for (const auto& [r, text] : c.rows) EXPECT_EQ(row_text(s, r), text) << "row " << r;
        EXPECT_EQ(s.row, c.row);
        EXPECT_EQ(s.column, c.column);
        for (const pc::TextCell& cell : s.cells) ASSERT_EQ(cell.attribute, pc::kTextAttribute);
    }
}

TEST(Teletype, KeepsEveryByteAsAGlyphCode) {
    pc::TextScreen s;
    const char bytes[] = {char(0x01), char(0xC4), char(0xFF), char(0x7F)};
    pc::teletype_write(s, bytes, sizeof bytes);
    EXPECT_EQ(s.cells[0].code, 0x01);
    EXPECT_EQ(s.cells[1].code, 0xC4);
    EXPECT_EQ(s.cells[2].code, 0xFF);
    EXPECT_EQ(s.cells[3].code, 0x7F);
}

struct NullHost : pc::Host {
    std::string written;
    pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
    void on_poll(pc::Pc&, pc::Poll) override {}
    void wait_key(pc::Pc&) override {}
    void console_write(const char* text, std::size_t length) override {
        written.append(text, length);
    }
};

// The console's bytes go to the host unchanged and to the screen, where the run time
// writes a line feed as carriage return and line feed; a mode set, to either mode,
// clears the screen and homes the cursor.
TEST(Teletype, ConsoleWritesReachTheScreenAndAModeSetClearsIt) {
    NullHost host;
    pc::Pc machine(host);
    machine.console_write("one\r\ntwo\n\n three");
    EXPECT_EQ(host.written, "one\r\ntwo\n\n three");
    EXPECT_EQ(row_text(machine.text_screen(), 0), "one");
    EXPECT_EQ(row_text(machine.text_screen(), 1), "two");
    EXPECT_EQ(row_text(machine.text_screen(), 2), "");
    EXPECT_EQ(row_text(machine.text_screen(), 3), " three");
    EXPECT_EQ(machine.text_screen().column, 6);
    for (uint8_t mode : {uint8_t(0x13), uint8_t(0x03)}) {
        machine.console_write("x");
        const uint32_t before = machine.text_screen().changes;
        machine.bios_set_mode(mode);
        EXPECT_NE(machine.text_screen().changes, before);
        for (int r = 0; r < kTextRows; ++r) EXPECT_EQ(row_text(machine.text_screen(), r), "");
        EXPECT_EQ(machine.text_screen().row, 0);
        EXPECT_EQ(machine.text_screen().column, 0);
    }
}

// Each cell is 9 x 16 pixels of its glyph in the attribute's colours; the ninth column
// repeats the eighth only for the line-drawing codes.
TEST(TextPicture, DrawsGlyphsInNineBySixteenCells) {
    pc::TextScreen s;
    const char text[] = {'A', char(0xC4), char(0xDB), ' '};
    pc::teletype_write(s, text, sizeof text);
    s.cells[3].attribute = 0x1E; // yellow on blue
    std::vector<uint8_t> pixels(std::size_t(pc::kTextPictureWidth) * pc::kTextPictureHeight, 99);
    pc::text_screen_picture(s, pixels.data());
    auto at = [&](int x, int y) {
        return pixels[std::size_t(y) * pc::kTextPictureWidth + std::size_t(x)];
    };
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool on = (pc::VgaFont['A'][std::size_t(y)] & (0x80 >> x)) != 0;
            ASSERT_EQ(at(x, y), on ? 7 : 0) << x << "," << y;
        }
    for (int y = 0; y < 16; ++y) EXPECT_EQ(at(8, y), 0) << "A's ninth column is blank";
    // The full block (0xDB) fills its ninth column; the horizontal line (0xC4) joins.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(at(2 * 9 + 8, y), 7);
    bool joined = false;
    for (int y = 0; y < 16; ++y) joined |= at(9 + 8, y) == 7 && at(9 + 7, y) == 7;
    EXPECT_TRUE(joined);
    EXPECT_EQ(at(3 * 9, 0), 1) << "paper of attribute 0x1E";
    for (uint8_t p : pixels) ASSERT_LT(p, 16);
}

// The character set: the blank codes are blank, the letters are not, and the glyphs
// that the menu uses differ from each other.
TEST(VgaFont, HoldsTheCodePage) {
    auto blank = [](uint8_t code) {
        for (uint8_t row : pc::VgaFont[code])
            if (row) return false;
        return true;
    };
    EXPECT_TRUE(blank(0x00));
    EXPECT_TRUE(blank(' '));
    EXPECT_TRUE(blank(0xFF));
    for (int code = 0x21; code < 0x7F; ++code) EXPECT_FALSE(blank(uint8_t(code))) << code;
    for (int code = 0x01; code < 0x20; ++code) EXPECT_FALSE(blank(uint8_t(code))) << code;
    for (int code = 0x80; code < 0xFF; ++code) EXPECT_FALSE(blank(uint8_t(code))) << code;
    EXPECT_NE(pc::VgaFont['O'], pc::VgaFont['0']);
    EXPECT_NE(pc::VgaFont['l'], pc::VgaFont['1']);
    // The full block is all on in its 8 columns.
    for (uint8_t row : pc::VgaFont[0xDB]) EXPECT_EQ(row, 0xFF);
}

} // namespace
