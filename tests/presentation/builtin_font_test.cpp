/*
 * Checks the built-in font's tables against the glyph text by decoding both: read_glyph_text
 * parses the text into pixels, glyph_from_tables rebuilds pixels from the index and the shared
 * columns, and the two must agree for each glyph. The remaining tests use the rebuilt pixels or
 * the raw tables to pin down what drawing and colour cycling depend on: which palette entries a
 * glyph uses, how columns are shared, and which way the shading runs. The tests share no state, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "presentation/builtin_font.h"

namespace {

using presentation::builtin_font_columns;
using presentation::builtin_font_index;
using presentation::kBlankFontColumn;
using presentation::kBuiltinFontColumns;
using presentation::kBuiltinFontFirstCode;
using presentation::kBuiltinFontGlyphs;

using Pixels = std::array<std::array<int, 13>, 8>; // [row][column], 0 for no pixel

// The included file supplies the initializer itself, so it has to expand to an expression such as
// a string literal. The directive needs a line of its own, which is why the semicolon stands alone
// below it.
constexpr std::string_view kGlyphText =
#include "presentation/builtin_font_glyphs.inc"
    ;

// The pixels start at 0, so a row or cell that the text lacks reads as no pixel and shows up as a
// difference from the tables.
struct TextGlyph {
    int code = 0;
    Pixels pixels{};
};

// A line without a bar gives one part. An empty part between two bars is kept, but a bar at the
// very end of the line adds none.
std::vector<std::string> parts_of(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    return parts;
}

// The glyph text read again, by other code than the build's: blocks of a header line and
// 8 rows, glyphs side by side between "|", a cell "." or two digits added to the base.
std::vector<TextGlyph> read_glyph_text() {
    std::vector<TextGlyph> glyphs;
    // Runs parallel to glyphs: bases[i] is the number added to the cells of glyphs[i].
    std::vector<int> bases;
    std::size_t block_first = 0;
    // Rows read so far in the current block. 8 means that the block is complete and the next line
    // with content is a header, so the first line is taken as one.
    int row = 8;
    std::istringstream text{std::string(kGlyphText)};
    int line_number = 0;
    for (std::string line; std::getline(text, line);) {
        ++line_number;
        // The blank test comes first, so line[0] is looked at only when the line has a character.
        if (line.find_first_not_of(" \t\r") == std::string::npos || line[0] == '#') continue;
        const std::vector<std::string> parts = parts_of(line);
        if (row == 8) {
            block_first = glyphs.size();
            for (const std::string& part : parts) {
                std::istringstream words(part);
                std::string code;
                int base = -1;
                words >> code >> base;
                EXPECT_EQ(code.substr(0, 2), "0x") << "line " << line_number;
                glyphs.push_back({std::stoi(code.substr(2), nullptr, 16), {}});
                bases.push_back(base);
            }
            row = 0;
            continue;
        }
        // A row has to have as many parts as its header. The loop below also stops at the shorter
        // of the two, so a faulty line is reported without writing past the glyphs.
        EXPECT_EQ(parts.size(), glyphs.size() - block_first) << "line " << line_number;
        for (std::size_t k = 0; k < parts.size() && block_first + k < glyphs.size(); ++k) {
            std::istringstream cells(parts[k]);
            std::vector<std::string> words;
            for (std::string w; cells >> w;) words.push_back(w);
            EXPECT_EQ(words.size(), 13u) << "line " << line_number;
            // A "." stays 0, no pixel; any other cell is an offset. With a base of 200, for
            // example, the cell 14 becomes entry 214.
            for (std::size_t c = 0; c < words.size() && c < 13; ++c)
                glyphs[block_first + k].pixels[std::size_t(row)][c] =
                    words[c] == "." ? 0 : bases[block_first + k] + std::stoi(words[c]);
        }
        ++row;
    }
    // Text with no blocks also ends with row at 8; the glyph count in the test that calls this
    // catches that.
    EXPECT_EQ(row, 8) << "the last block is short of rows";
    return glyphs;
}

// Two lookups: the code's index row names 13 columns, and each of these holds 8 entries from top
// to bottom, so the loops turn columns into rows. The code must lie within the index, which starts
// at kBuiltinFontFirstCode.
Pixels glyph_from_tables(int code) {
    Pixels pixels{};
    const auto& row = builtin_font_index[std::size_t(code - kBuiltinFontFirstCode)];
    for (std::size_t c = 0; c < 13; ++c)
        for (std::size_t r = 0; r < 8; ++r) pixels[r][c] = builtin_font_columns[row[c]][r];
    return pixels;
}

TEST(BuiltinFont, TablesRebuildEveryGlyphOfTheText) {
    const std::vector<TextGlyph> glyphs = read_glyph_text();
    // Has to stop the test on a mismatch: the loop looks up each glyph of the text in the tables,
    // and surplus glyphs would index past their end.
    ASSERT_EQ(glyphs.size(), std::size_t(kBuiltinFontGlyphs));
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        // The text must list its codes in sequence without gaps, because the tables find a glyph
        // by its distance from the first code.
        EXPECT_EQ(glyphs[g].code, kBuiltinFontFirstCode + int(g));
        EXPECT_EQ(glyph_from_tables(glyphs[g].code), glyphs[g].pixels)
            << "glyph 0x" << std::hex << glyphs[g].code;
    }
}

TEST(BuiltinFont, GlyphAIsTheGivenTableAndOwnsTheFirstThirteenColumns) {
    constexpr Pixels kA{{
        {214, 216, 218, 220, 222, 224, 226, 228, 230, 232, 234, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 230, 232, 234, 234, 0},
        {0, 216, 218, 220, 222, 0, 0, 0, 229, 231, 232, 232, 0},
        {0, 215, 217, 219, 221, 0, 225, 226, 228, 229, 230, 230, 0},
        {0, 214, 216, 218, 220, 0, 0, 0, 226, 227, 228, 228, 0},
        {0, 214, 215, 217, 219, 0, 0, 0, 225, 225, 226, 226, 0},
        {0, 213, 214, 216, 218, 0, 0, 0, 223, 224, 224, 224, 0},
        {0, 212, 213, 215, 216, 0, 0, 0, 221, 222, 222, 222, 0},
    }};
    EXPECT_EQ(glyph_from_tables('A'), kA);
    // A's 13 columns differ from each other and are stored first, in order. Its last one is empty,
    // which makes the blank column number 12.
    for (uint16_t k = 0; k < 13; ++k) EXPECT_EQ(builtin_font_index[0][k], k);
    // A's left stem, with the top bar above it, is shared by the letters with that bar.
    for (char letter : {'B', 'D', 'M', 'N', 'P', 'R'})
        for (uint16_t k = 1; k <= 4; ++k)
            EXPECT_EQ(builtin_font_index[std::size_t(letter - 'A')][k], k) << letter;
}

TEST(BuiltinFont, EachCodeDrawsInItsOwnEntries) {
    struct Range {
        int first_code, last_code, low, high;
    };
    // The ranges join up without a gap from 0x41 to 0x78; the codes after that are blank and are
    // checked at the end.
    constexpr Range kRanges[] = {
        {0x41, 0x75, 212, 236}, // letters, strokes, digits and signs
        {0x76, 0x76, 208, 211}, // the cross
        {0x77, 0x77, 203, 207}, // the first block
        {0x78, 0x78, 144, 175}, // the second block
    };
    for (const Range& range : kRanges)
        for (int code = range.first_code; code <= range.last_code; ++code) {
            int drawn = 0;
            for (const auto& row : glyph_from_tables(code))
                for (int entry : row) {
                    // 0 marks a cell without a pixel, not a palette entry to hold against the
                    // range.
                    if (entry == 0) continue;
                    ++drawn;
                    EXPECT_GE(entry, range.low) << "glyph 0x" << std::hex << code;
                    EXPECT_LE(entry, range.high) << "glyph 0x" << std::hex << code;
                }
            // Without this an empty glyph would pass, as it has no entry to be out of range.
            EXPECT_GT(drawn, 0) << "glyph 0x" << std::hex << code;
        }
    for (int code = 0x79; code <= 0x82; ++code)
        for (uint16_t v : builtin_font_index[std::size_t(code - kBuiltinFontFirstCode)])
            EXPECT_EQ(v, kBlankFontColumn) << "glyph 0x" << std::hex << code;
}

TEST(BuiltinFont, ColumnsAreDistinctAllUsedAndOnlyColumnTwelveIsBlank) {
    std::set<presentation::FontColumn> seen;
    for (std::size_t v = 0; v < builtin_font_columns.size(); ++v) {
        const auto& column = builtin_font_columns[v];
        // insert reports false for a column already in the set, so each column must be stored once
        // and shared through the index.
        EXPECT_TRUE(seen.insert(column).second) << "column " << v << " is stored twice";
        const bool blank = column == presentation::FontColumn{};
        // Works both ways: the blank column must be empty, and no other column may be.
        EXPECT_EQ(blank, v == kBlankFontColumn) << "column " << v;
    }
    std::vector<bool> used(kBuiltinFontColumns);
    for (const auto& row : builtin_font_index) {
        for (uint16_t v : row) {
            // Stops the test before a bad number is used as an index into used.
            ASSERT_LT(v, kBuiltinFontColumns);
            used[v] = true;
        }
        EXPECT_EQ(row[12], kBlankFontColumn) << "the rightmost column spaces the glyphs";
    }
    // A column that no glyph refers to would be dead weight in the table.
    for (std::size_t v = 0; v < used.size(); ++v) EXPECT_TRUE(used[v]) << "column " << v;
}

// The shading that the colour cycling runs through: entries rise from left to right
// and mostly fall from top to bottom (the lit top of each piece can step up).
TEST(BuiltinFont, ShadingRisesToTheRightAndFallsDownwards) {
    for (int code = 0x41; code <= 0x75; ++code) {
        const Pixels p = glyph_from_tables(code);
        int across = 0, rising = 0, down = 0, falling = 0;
        for (std::size_t r = 0; r < 8; ++r)
            for (std::size_t c = 0; c < 13; ++c) {
                // Only neighbours that both have a pixel count, so a gap inside a glyph is not
                // taken for a fall to 0. A's row 215 217 219 221, gap, 225 226 228 229 230 230
                // gives 3 + 5 = 8 pairs, and the equal pair at its end counts as rising.
                if (c + 1 < 13 && p[r][c] && p[r][c + 1]) {
                    ++across;
                    rising += p[r][c + 1] >= p[r][c];
                }
                if (r + 1 < 8 && p[r][c] && p[r + 1][c]) {
                    ++down;
                    falling += p[r + 1][c] <= p[r][c];
                }
            }
        EXPECT_EQ(rising, across) << "glyph 0x" << std::hex << code;
        // At least 70 percent, in whole numbers: of 10 vertical pairs 7 must not rise. A glyph
        // without vertical pairs passes, as 0 >= 0.
        EXPECT_GE(falling * 10, down * 7) << "glyph 0x" << std::hex << code;
    }
}

} // namespace
