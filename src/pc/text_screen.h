// Mode 3's screen: 80 x 25 character cells, each a code and an attribute, written by the
// BIOS teletype (int 10h AH=0Eh), through which the run time's console output goes, and
// the picture that the monitor shows of it: 720 x 400 pixels, a glyph of the VGA's
// character set (vga_font.h) in 9 x 16 pixels a cell.
//
// Byte       What the teletype does
// 0x0D (CR)  the cursor to column 0
// 0x0A (LF)  the cursor a row down; on the last row the screen scrolls up a row and
//            the new row is blank
// 0x08 (BS)  the cursor a column left, not past column 0; nothing is erased
// 0x07 (BEL) nothing (there is no beep in the window)
// 0x09 (TAB) blanks to the next column that is a multiple of 8, as DOS's console does
// other      the glyph at the cursor, the cell keeping its attribute; the cursor moves
//            right, and past column 79 to column 0 of the next row (scrolling as LF)
//
// A mode set clears the screen to blanks in light grey on black and puts the cursor
// home, as the BIOS does. Text written in mode 13h goes into these cells all the same
// (which the monitor does not show then): the picture in display memory stays as the
// program drew it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pc {

constexpr int kTextColumns = 80;
constexpr int kTextRows = 25;
constexpr int kGlyphWidth = 9; // the VGA's 8 dots and a ninth column between cells
constexpr int kGlyphHeight = 16;
constexpr int kTextPictureWidth = kTextColumns * kGlyphWidth; // 720
constexpr int kTextPictureHeight = kTextRows * kGlyphHeight;  // 400
constexpr uint8_t kTextAttribute = 0x07;                      // light grey on black

struct TextCell {
    uint8_t code = ' ';
    uint8_t attribute = kTextAttribute;
    bool operator==(const TextCell&) const = default;
};

struct TextScreen {
    std::array<TextCell, kTextColumns * kTextRows> cells{};
    uint8_t row = 0;
    uint8_t column = 0;
    uint32_t changes = 0; // counts every change, for a host that draws it again
};

// The screen blank and the cursor home.
void text_screen_clear(TextScreen& screen);
// The BIOS teletype, byte by byte (see the table above).
void teletype_write(TextScreen& screen, const char* text, std::size_t length);

// The 16 colours of the attributes' nibbles, as the VGA's text palette gives them: 6-bit
// red, green, blue.
extern const std::array<uint8_t, 16 * 3> TextColours;

// The monitor's picture of the screen: kTextPictureWidth x kTextPictureHeight pixels, one
// byte each, the colour 0 to 15 of TextColours. A cell's ninth column is blank, but for
// the line-drawing codes 0xC0 to 0xDF, which repeat their eighth there so that lines
// join, as the VGA does. Blinking is not shown: bit 7 of an attribute is ignored.
void text_screen_picture(const TextScreen& screen, uint8_t* pixels);

} // namespace pc
