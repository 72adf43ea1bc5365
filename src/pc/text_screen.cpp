/*
 * Keeps the text-mode cell grid up to date from a stream of console bytes and draws it as a
 * picture of palette indices. Teletype bytes move the cursor or store a glyph, and both paths
 * share one line feed, which scrolls at the bottom. The cursor stays inside the grid between
 * calls, so cells are indexed without a check.
 */
#include "pc/text_screen.h"

#include <algorithm>

#include "pc/vga_font.h"

namespace pc {

// The VGA's default text palette: black, blue, green, cyan, red, magenta, brown, light
// grey, then the bright eight.
const std::array<uint8_t, 16 * 3> TextColours = {
    0,  0,  0,  0,  0,  42, 0,  42, 0,  0,  42, 42, 42, 0,  0,  42, 0,  42, 42, 21, 0,  42, 42, 42,
    21, 21, 21, 21, 21, 63, 21, 63, 21, 21, 63, 63, 63, 21, 21, 63, 21, 63, 63, 63, 21, 63, 63, 63,
};

namespace {

// Leaves the column alone: only a carriage return or a wrap resets it.
void line_feed(TextScreen& s) {
    if (s.row + 1 < kTextRows) {
        ++s.row;
        return;
    }
    // The copy runs forward onto earlier cells, so the overlapping ranges are safe for std::copy.
    std::copy(s.cells.begin() + kTextColumns, s.cells.end(), s.cells.begin());
    std::fill(s.cells.end() - kTextColumns, s.cells.end(), TextCell{});
}

void put_glyph(TextScreen& s, uint8_t code) {
    s.cells[std::size_t(s.row) * kTextColumns + s.column].code = code;
    if (++s.column < kTextColumns) return;
    s.column = 0;
    line_feed(s);
}

} // namespace

void text_screen_clear(TextScreen& s) {
    s.cells.fill(TextCell{});
    s.row = 0;
    s.column = 0;
    ++s.changes;
}

void teletype_write(TextScreen& s, const char* text, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) {
        const auto code = uint8_t(text[i]);
        switch (code) {
        case '\r':
            s.column = 0;
            break;
        case '\n':
            line_feed(s);
            break;
        case '\b':
            if (s.column > 0) --s.column;
            break;
        case '\a':
            break;
        case '\t':
            // Writes at least one blank: from column 8 it fills eight, up to 16. From 79 it wraps
            // to column 0, which also ends the loop.
            do put_glyph(s, ' ');
            while (s.column % 8 != 0);
            break;
        default:
            put_glyph(s, code);
            break;
        }
    }
    // Counts once per call, however many bytes came.
    if (length > 0) ++s.changes;
}

void text_screen_picture(const TextScreen& s, uint8_t* pixels) {
    for (int row = 0; row < kTextRows; ++row)
        for (int column = 0; column < kTextColumns; ++column) {
            const TextCell cell = s.cells[std::size_t(row) * kTextColumns + std::size_t(column)];
            const std::array<uint8_t, 16>& glyph = VgaFont[cell.code];
            const uint8_t ink = cell.attribute & 0x0F;
            const uint8_t paper = (cell.attribute >> 4) & 0x07;
            const bool line_drawing = cell.code >= 0xC0 && cell.code <= 0xDF;
            for (int y = 0; y < kGlyphHeight; ++y) {
                // Row 1, column 2 starts at pixel 16 * 720 + 18 = 11538.
                uint8_t* out = pixels + std::size_t(row * kGlyphHeight + y) * kTextPictureWidth +
                               std::size_t(column) * kGlyphWidth;
                const uint8_t bits = glyph[std::size_t(y)];
                for (int x = 0; x < 8; ++x) out[x] = (bits & (0x80 >> x)) ? ink : paper;
                out[8] = line_drawing && (bits & 1) ? ink : paper;
            }
        }
}

} // namespace pc
