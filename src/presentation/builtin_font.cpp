// The font's tables are made from the glyph text while this file compiles, so that the
// text stays the one place where a glyph is drawn and edited.
#include "presentation/builtin_font.h"

#include <string_view>

namespace presentation {

namespace {

constexpr std::string_view kGlyphText =
#include "presentation/builtin_font_glyphs.inc"
    ;

struct GlyphSheet {
    std::array<std::array<FontColumn, kBuiltinGlyphWidth>, kBuiltinFontGlyphs> glyphs{};
    int bad_line = 0; // the first malformed line of the text, 0 when there is none
};

// Reads the text in one pass through a plain pointer: the compilers bound the steps of
// an evaluation, and calls per character would come near that bound.
struct Reader {
    const char* at;
    const char* end;
    int line = 1;

    constexpr bool at_end() const { return at == end; }
    constexpr char peek() const { return at == end ? '\n' : *at; }
    constexpr bool at_line_end() const { return at == end || *at == '\n'; }
    constexpr void skip_blanks() {
        while (at != end && (*at == ' ' || *at == '\t' || *at == '\r')) ++at;
    }
    constexpr bool at_word_end() const {
        return at == end || *at == ' ' || *at == '\t' || *at == '\r' || *at == '\n' || *at == '|';
    }
    constexpr void skip_line() {
        while (at != end && *at != '\n') ++at;
    }
    constexpr void next_line() {
        if (at != end) ++at;
        ++line;
    }
    // A number of 1 to max_digits digits in the given base that ends the word, or -1.
    constexpr int number(int base, int max_digits) {
        int value = 0, digits = 0;
        for (; !at_word_end(); ++at, ++digits) {
            const char c = *at;
            const int d = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : base;
            if (d >= base || digits == max_digits) return -1;
            value = value * base + d;
        }
        return digits == 0 ? -1 : value;
    }
};

constexpr GlyphSheet read_glyph_text(std::string_view text) {
    GlyphSheet sheet;
    Reader in{text.data(), text.data() + text.size()};
    int next_glyph = 0;  // the glyph that the next header must name
    int block_first = 0; // the first glyph of the block being read
    int block_width = 0; // its glyphs side by side
    int rows_read = kBuiltinGlyphHeight;
    std::array<int, kBuiltinFontGlyphs> base{};
    auto malformed = [&] {
        sheet.bad_line = in.line;
        return sheet;
    };
    for (; !in.at_end(); in.next_line()) {
        in.skip_blanks();
        if (in.at_line_end()) continue;
        if (in.peek() == '#') {
            in.skip_line();
            continue;
        }
        if (rows_read == kBuiltinGlyphHeight) {
            // A header: "0xCC BASE what it shows" for each glyph of the block.
            block_first = next_glyph;
            block_width = 0;
            for (bool more = true; more; ++block_width, ++next_glyph) {
                in.skip_blanks();
                if (next_glyph == kBuiltinFontGlyphs || in.peek() != '0') return malformed();
                ++in.at;
                if (in.peek() != 'x') return malformed();
                ++in.at;
                if (in.number(16, 2) != kBuiltinFontFirstCode + next_glyph) return malformed();
                in.skip_blanks();
                const int b = in.number(10, 3);
                if (b < 0 || b > 255) return malformed();
                base[std::size_t(next_glyph)] = b;
                while (!in.at_line_end() && in.peek() != '|') ++in.at;
                more = in.peek() == '|';
                if (more) ++in.at;
            }
            rows_read = 0;
            continue;
        }
        // A pixel row: 13 cells for each glyph of the block.
        for (int k = 0; k < block_width; ++k) {
            const auto g = std::size_t(block_first + k);
            for (auto& column : sheet.glyphs[g]) {
                in.skip_blanks();
                int entry = 0;
                if (in.peek() == '.') {
                    ++in.at;
                    if (!in.at_word_end()) return malformed();
                } else {
                    const char* from = in.at;
                    const int d = in.number(10, 2);
                    if (d < 0 || in.at - from != 2 || base[g] + d > 255) return malformed();
                    entry = base[g] + d;
                }
                column[std::size_t(rows_read)] = uint8_t(entry);
            }
            in.skip_blanks();
            const bool last = k + 1 == block_width;
            if (last ? !in.at_line_end() : in.peek() != '|') return malformed();
            if (!last) ++in.at;
        }
        ++rows_read;
    }
    if (next_glyph != kBuiltinFontGlyphs || rows_read != kBuiltinGlyphHeight) return malformed();
    return sheet;
}

constexpr GlyphSheet kSheet = read_glyph_text(kGlyphText);

// The template argument names the line in the compiler's message.
template <int Line> constexpr bool glyph_text_is_well_formed() {
    static_assert(Line == 0, "builtin_font_glyphs.inc is malformed at the line named here");
    return true;
}
static_assert(glyph_text_is_well_formed<kSheet.bad_line>());

struct FontTables {
    std::array<FontColumn, kBuiltinFontColumns> columns{};
    std::array<FontIndexRow, kBuiltinFontGlyphs> index{};
    int distinct = 0; // distinct columns found, also those past the table's end
};

constexpr uint64_t key_of(const FontColumn& column) {
    uint64_t key = 0;
    for (uint8_t pixel : column) key = key << 8 | pixel;
    return key;
}

// Each column is stored where it first appears, in code order, so A's 13 columns
// come first. Columns are found again through a small hash table, which keeps the
// evaluation's steps low.
constexpr FontTables make_tables(const GlyphSheet& sheet) {
    FontTables tables;
    constexpr std::size_t kCells = kBuiltinFontGlyphs * kBuiltinGlyphWidth;
    constexpr std::size_t kSlots = 2048; // over twice the cells: probe runs stay short
    std::array<uint64_t, kCells> keys{};
    std::array<int, kSlots> slots{}; // column number + 1; 0 for a free slot
    for (std::size_t g = 0; g < sheet.glyphs.size(); ++g)
        for (std::size_t k = 0; k < kBuiltinGlyphWidth; ++k) {
            const FontColumn& column = sheet.glyphs[g][k];
            const uint64_t key = key_of(column);
            std::size_t slot = std::size_t((key * 0x9E3779B97F4A7C15u) >> 53);
            while (slots[slot] != 0 && keys[std::size_t(slots[slot] - 1)] != key)
                slot = (slot + 1) % kSlots;
            if (slots[slot] == 0) {
                const auto v = std::size_t(tables.distinct++);
                keys[v] = key;
                slots[slot] = int(v) + 1;
                if (v < tables.columns.size()) tables.columns[v] = column;
            }
            tables.index[g][k] = uint16_t(slots[slot] - 1);
        }
    return tables;
}

constexpr FontTables kTables = make_tables(kSheet);

template <int Distinct> constexpr bool glyphs_fill_the_column_table() {
    static_assert(Distinct == kBuiltinFontColumns,
                  "the glyphs must make exactly 340 distinct columns; the count is named here");
    return true;
}
static_assert(glyphs_fill_the_column_table<kTables.distinct>());
static_assert(kTables.columns[kBlankFontColumn] == FontColumn{},
              "A's blank rightmost column must be column 12");

} // namespace

constexpr std::array<FontColumn, kBuiltinFontColumns> builtin_font_columns = kTables.columns;
constexpr std::array<FontIndexRow, kBuiltinFontGlyphs> builtin_font_index = kTables.index;

} // namespace presentation
