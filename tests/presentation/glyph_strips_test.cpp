#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host/headless.h"
#include "presentation/builtin_font.h"
#include "presentation/glyph_strips.h"
#include "presentation/text_key.h"

namespace {

using presentation::Show;

struct Build {
    host::HeadlessHost host;
    pc::Pc pc{host};
    Show show;
    int status = -1;
    Build(const std::vector<uint8_t>& text, uint8_t font_kind) {
        show.text_length = uint16_t(text.size());
        for (std::size_t i = 0; i < text.size(); ++i)
            show.scroll_text[i] = uint8_t(text[i] ^ presentation::text_key);
        show.font_kind = font_kind;
        host.echo_errors = false;
    }
    int run() {
        status = pc::run_program([&] {
            presentation::build_glyph_strips(show, pc);
            return 0;
        });
        return status;
    }
    // Column k of character j in strip s.
    uint8_t at(int s, int j, int k) const { return show.glyph_strips[s][13 * j + k]; }
};

std::vector<uint8_t> codes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(GlyphStrips, OneCharacterGivesStripsOf13BytesWithTheGlyphOfA) {
    Build b(codes("A"), 2);
    b.pc.set_heap_limit(10 * 13); // exactly ten strips of 13 bytes
    ASSERT_EQ(b.run(), 0);
    EXPECT_EQ(b.show.scroll_text[0], 'A'); // de-scrambled in place
    // The glyph's top row as given, and its blank last column.
    const int top[13] = {214, 216, 218, 220, 222, 224, 226, 228, 230, 232, 234, 0, 0};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(b.at(1, 0, k), top[k]) << k;
    const int bottom[13] = {0, 212, 213, 215, 216, 0, 0, 0, 221, 222, 222, 222, 0};
    for (int k = 0; k < 13; ++k) EXPECT_EQ(b.at(8, 0, k), bottom[k]) << k;
    for (int k = 0; k < 13; ++k) {
        EXPECT_EQ(b.at(0, 0, k), 0); // blank rows above and below
        EXPECT_EQ(b.at(9, 0, k), 0);
    }
}

TEST(GlyphStrips, BuiltinFontBlanksTheSpaceAndEveryCodeWithoutAGlyph) {
    // Codes with no index row, the space, and the ten blank glyphs 0x79 to 0x82.
    std::vector<uint8_t> text = {0x00, 0x1F, 0x20, 0x21, 0x40, 0x83, 0xC0, 0xFF};
    for (int c = 0x79; c <= 0x82; ++c) text.push_back(uint8_t(c));
    text.push_back('W'); // and one that shows, so that the strips are not blank anyway
    Build b(text, 0);
    ASSERT_EQ(b.run(), 0);
    for (int s = 0; s < 10; ++s)
        for (std::size_t j = 0; j + 1 < text.size(); ++j)
            for (int k = 0; k < 13; ++k)
                ASSERT_EQ(b.at(s, int(j), k), 0) << "code " << int(text[j]) << " strip " << s;
    int lit = 0;
    for (int s = 1; s <= 8; ++s)
        for (int k = 0; k < 13; ++k) lit += b.at(s, int(text.size() - 1), k) != 0;
    EXPECT_GT(lit, 20);
}

TEST(GlyphStrips, LowerCaseCodesShowTheDigitsAndSignsOfTheirCodes) {
    // ASCII 'a' is code 0x61: the digit 0, not the letter A; '\x5B' the falling stroke.
    Build b(codes("aA0"), 2);
    ASSERT_EQ(b.run(), 0);
    const presentation::FontIndexRow& zero = presentation::builtin_font_index[0x61 - 0x41];
    bool differs_from_a = false;
    for (int s = 1; s <= 8; ++s)
        for (int k = 0; k < 13; ++k) {
            EXPECT_EQ(b.at(s, 0, k), presentation::builtin_font_columns[zero[k]][s - 1]);
            differs_from_a |= b.at(s, 0, k) != b.at(s, 1, k);
            // ASCII '0' (0x30) has no glyph.
            EXPECT_EQ(b.at(s, 2, k), 0);
        }
    EXPECT_TRUE(differs_from_a);
}

TEST(GlyphStrips, BlockFontDrawsBitsSevenToOneOverThirteenColumns) {
    Build b(codes("x x"), 1);
    b.show.text_colour = 77;
    // Glyph 'x': one row a single bit, from bit 7 down to bit 0.
    for (int r = 0; r < 8; ++r) b.show.block_font[8 * 'x' + r] = uint8_t(0x80 >> r);
    // The space is a glyph like any other.
    b.show.block_font[8 * ' ' + 3] = 0xFF;
    ASSERT_EQ(b.run(), 0);
    EXPECT_EQ(b.show.glyph_strips[8], nullptr);
    EXPECT_EQ(b.show.glyph_strips[9], nullptr);
    for (int r = 0; r < 8; ++r) {
        std::array<uint8_t, 13> want{};
        if (r < 6) want[2 * r] = want[2 * r + 1] = 77;
        if (r == 6) want[12] = 77; // bit 1 alone, one column wide; bit 0 never shows
        for (int k = 0; k < 13; ++k) {
            EXPECT_EQ(b.at(r, 0, k), want[k]) << "row " << r << " column " << k;
            EXPECT_EQ(b.at(r, 2, k), want[k]);
            EXPECT_EQ(b.at(r, 1, k), r == 3 ? 77 : 0) << "space, row " << r;
        }
    }
}

TEST(GlyphStrips, BlockFontInColourZeroIsAllZero) {
    Build b(codes("##"), 1);
    for (int r = 0; r < 8; ++r) b.show.block_font[8 * '#' + r] = 0xFF;
    ASSERT_EQ(b.run(), 0);
    for (int s = 0; s < 8; ++s)
        for (int k = 0; k < 26; ++k) EXPECT_EQ(b.show.glyph_strips[s][k], 0);
}

TEST(GlyphStrips, AFailedAllocationEndsInTextModeWithTheMessageAndStatusOne) {
    struct Case {
        uint8_t font_kind;
        std::size_t heap;
        std::size_t strips_before;
    };
    // The first, a middle and the last strip out of reach.
    for (Case c :
         {Case{2, 0, 0}, Case{2, 5 * 26, 5}, Case{2, 9 * 26 + 25, 9}, Case{1, 7 * 26, 7}}) {
        Build b(codes("AB"), c.font_kind);
        b.pc.bios_set_mode(0x13);
        b.pc.set_heap_limit(c.heap);
        EXPECT_EQ(b.run(), 1);
        EXPECT_EQ(b.host.console, "Out of memory!!!\n");
        EXPECT_EQ(b.pc.video_mode(), 0x03);
        std::size_t built = 0;
        for (uint8_t* s : b.show.glyph_strips) built += s != nullptr;
        EXPECT_EQ(built, c.strips_before) << "heap " << c.heap;
    }
}

TEST(GlyphStrips, AThousandAndTwentyFourCharactersFitTheHeap) {
    std::vector<uint8_t> text(1024);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = uint8_t(0x41 + i % 66);
    Build b(text, 2);
    ASSERT_EQ(b.run(), 0);
    // The last cell is the glyph of its code, as the first one of that code is.
    const int last = 1023, first_same = 1023 % 66;
    for (int s = 0; s < 10; ++s)
        EXPECT_EQ(std::memcmp(b.show.glyph_strips[s] + 13 * last,
                              b.show.glyph_strips[s] + 13 * first_same, 13),
                  0);
}

} // namespace
