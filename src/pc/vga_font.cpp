/*
 * Turns the glyph text of vga_font.inc, included as one string, into the table VgaFont during
 * compilation. parse_font walks the text line by line and stops at the first malformed one.
 * check_font then fails the build if a line number was recorded, so VgaFont is not built from a
 * malformed line.
 */
#include "pc/vga_font.h"

#include <string_view>

namespace pc {

namespace {

constexpr std::string_view kFontText =
#include "pc/vga_font.inc"
    ;

constexpr int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The glyphs, and in `bad` the number of the first malformed line (0: none): a line
// is the code and 16 bytes, each two hex digits after a space, every code once, in
// order.
struct Parsed {
    VgaGlyphs glyphs{};
    int bad = 0;
};

constexpr Parsed parse_font() {
    Parsed p;
    int line = 0, next_code = 0;
    std::size_t at = 0;
    while (at < kFontText.size()) {
        std::size_t end = kFontText.find('\n', at);
        if (end == std::string_view::npos) end = kFontText.size();
        const std::string_view text = kFontText.substr(at, end - at);
        at = end + 1;
        ++line;
        if (text.empty() || text[0] == '#') continue;
        // Two digits for the code and three characters for each of the 16 bytes make 50. The last
        // byte starts at 48 with no separator after it, so i == 16 avoids reading text[50].
        bool ok = text.size() == 2 + 16 * 3;
        int values[17] = {};
        for (int i = 0; ok && i < 17; ++i) {
            const std::size_t c = std::size_t(i) * 3;
            const int high = hex_digit(text[c]), low = hex_digit(text[c + 1]);
            ok = high >= 0 && low >= 0 && (i == 16 || text[c + 2] == ' ');
            values[i] = high * 16 + low;
        }
        if (!ok || values[0] != next_code || next_code > 255) {
            p.bad = line;
            return p;
        }
        for (int row = 0; row < 16; ++row)
            p.glyphs[std::size_t(next_code)][std::size_t(row)] = uint8_t(values[row + 1]);
        ++next_code;
    }
    if (next_code != 256) p.bad = line;
    return p;
}

constexpr Parsed kParsed = parse_font();
template <int Line> constexpr void check_font() {
    static_assert(Line == 0, "vga_font.inc is malformed at the line named here");
}
// The line number is a template argument so that the compiler's message shows it.
[[maybe_unused]] constexpr bool kChecked = (check_font<kParsed.bad>(), true);

} // namespace

const VgaGlyphs VgaFont = kParsed.glyphs;

} // namespace pc
