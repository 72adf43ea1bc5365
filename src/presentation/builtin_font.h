// The scroller's built-in font: 66 shaded glyphs of 13 columns by 8 rows for the codes
// 0x41 to 0x82, each pixel a palette entry. A glyph is a row of column numbers into a
// table of distinct 8-pixel columns, so that letters share their stems.
#pragma once

#include <array>
#include <cstdint>

namespace presentation {

constexpr int kBuiltinFontFirstCode = 0x41;
constexpr int kBuiltinFontLastCode = 0x82;
constexpr int kBuiltinFontGlyphs = kBuiltinFontLastCode - kBuiltinFontFirstCode + 1;
constexpr int kBuiltinFontColumns = 340;
constexpr int kBuiltinGlyphWidth = 13;
constexpr int kBuiltinGlyphHeight = 8;

// The one column without pixels; every blank glyph column is this one.
constexpr uint16_t kBlankFontColumn = 12;

// Pixel r (top to bottom) of a glyph column: a palette entry, 0 for no pixel.
using FontColumn = std::array<uint8_t, kBuiltinGlyphHeight>;
using FontIndexRow = std::array<uint16_t, kBuiltinGlyphWidth>;

extern const std::array<FontColumn, kBuiltinFontColumns> builtin_font_columns;

// Row x - 0x41: the column numbers of the glyph of code x, left to right.
extern const std::array<FontIndexRow, kBuiltinFontGlyphs> builtin_font_index;

} // namespace presentation
