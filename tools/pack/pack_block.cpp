// showtool pack's text and block: the typed text as character codes, and the block's
// bytes laid out by the show's own format, every field checked against its limits.
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/utf8.h"
#include "pack/pack.h"
#include "presentation/block_format.h"
#include "presentation/builtin_font_codes.h"
#include "presentation/scroller.h"
#include "presentation/text_key.h"

namespace showtool {

namespace {

// Writes the low byte first, whatever the machine's own order: 300, which is 0x012C, becomes 2C
// 01. The caller sees to it that at + 1 lies inside b.
void put16(Bytes& b, uint32_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

} // namespace

// Walks the decoded text once and adds one code for each character, except that the \r of a \r\n
// pair adds none. Line and column are counted along the way for the error message alone.
Bytes encode_text(const std::string& utf8, const LoadedFont* font) {
    std::u32string chars;
    std::size_t bad = 0;
    if (!decode_utf8(utf8, chars, bad))
        throw PackError("text: not UTF-8 at byte " + std::to_string(bad + 1) +
                        " (UTF-8 in its shortest form, no surrogates, at most U+10FFFF)");
    Bytes codes;
    std::size_t line = 1, column = 0;
    // A text of one line is reported by character number only, as a line number would add nothing.
    const bool several_lines = chars.find(U'\n') != std::u32string::npos;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        ++column;
        // The \n that follows gives the space, so "A\r\nB" becomes three codes and not four. A \r
        // on its own is turned into a space below.
        if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;
        if (c == U'\n' || c == U'\r' || c == U'\t') c = U' ';
        std::optional<uint8_t> code;
        if (!font)
            code = presentation::builtin_code_for(c);
        else if (!font->unicode.empty()) {
            // A character missing from the table gets no code here, even below 256: Latin-1 is
            // used only for a font without a table.
            auto it = font->unicode.find(c);
            if (it != font->unicode.end()) code = it->second;
        } else if (c < 256)
            code = uint8_t(c);
        // The last resort, tried after the font's own mapping so that the mapping wins: U+E041
        // stands for code 0x41.
        if (!code && c >= kAnyCode && c <= kAnyCode + 0xFF) code = uint8_t(c - kAnyCode);
        if (!code) {
            char unicode[16];
            std::snprintf(unicode, sizeof unicode, "U+%04X", unsigned(c));
            std::string where = "character " + std::to_string(i + 1);
            if (several_lines)
                where +=
                    " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
            // A control character is named by its code alone: a NUL would end the message.
            const bool control = c < 0x20 || (c >= 0x7F && c < 0xA0);
            throw PackError("text: " + (control ? std::string() : "'" + utf8_of(c) + "' ") + "(" +
                            unicode + "), " + where + ", has no glyph in " +
                            (font ? std::string("the font")
                                  : std::string("the built-in font, which has A-Z, 0-9, space and "
                                                "\\ / ? ! ( ) . , + - < > [ ] ' : $")));
        }
        codes.push_back(*code);
        // Looks at chars[i], since c has already become a space. The column goes back to 0 because
        // the loop raises it before use, which makes the next character column 1.
        if (chars[i] == U'\n') {
            ++line;
            column = 0;
        }
    }
    return codes;
}

// Gathers neighbouring strips on the same row into runs and reports those of two or more. If
// strips 0 to 2 shared a row and strip 3 had its own, there would be one line, for 0 to 2.
std::vector<std::string> shared_strip_rows(uint16_t row) {
    std::vector<std::string> lines;
    for (uint16_t first = 0; first < presentation::kBandStrips;) {
        const uint16_t y = presentation::scroller_strip_row(row, first);
        uint16_t last = first;
        while (last + 1 < presentation::kBandStrips &&
               presentation::scroller_strip_row(row, uint16_t(last + 1)) == y)
            ++last;
        if (last > first)
            lines.push_back("strips " + std::to_string(first) + " to " + std::to_string(last) +
                            " all land on row " + std::to_string(y) + ", where only strip " +
                            std::to_string(last) + " shows");
        // The loop's only step: it moves past the whole run, by at least one strip, so the loop
        // ends.
        first = uint16_t(last + 1);
    }
    return lines;
}

// Checks first and writes after, because the counts are narrowed to 16 and 8 bits below and a
// value over its limit could be cut short unnoticed.
Bytes layout_block(const BlockFields& f) {
    using namespace presentation;
    if (f.text_codes.size() > kMaxTextLength)
        throw PackError("text: " + std::to_string(f.text_codes.size()) +
                        " characters, the show holds at most " + std::to_string(kMaxTextLength));
    // A shorter text leaves the band empty before it starts again.
    if (!f.text_codes.empty() && f.text_codes.size() < kShortestWrappingText)
        throw PackError("text: " + std::to_string(f.text_codes.size()) +
                        " characters; a scroller text needs at least " +
                        std::to_string(kShortestWrappingText) + " (pad it with spaces)");
    if (f.ranges.size() > std::size_t(kMaxRanges))
        throw PackError("--cycle: " + std::to_string(f.ranges.size()) +
                        " ranges, the show holds at most " + std::to_string(kMaxRanges));
    for (auto [first, last] : f.ranges)
        if (first > last) throw PackError("--cycle: a range runs backwards");
    if (f.song.size() > kMaxNameLength)
        throw PackError("--song: '" + f.song + "' is " + std::to_string(f.song.size()) +
                        " characters long, the show holds at most " +
                        std::to_string(kMaxNameLength));
    // Compared as unsigned, so that bytes from 0x80 up, as in a UTF-8 name, do not count as
    // negative and get refused.
    for (char c : f.song)
        if (uint8_t(c) < 0x20) throw PackError("--song: the name holds a control character");
    if (f.picture.empty()) throw PackError("no picture");

    const BlockLayout at =
        block_layout(uint16_t(f.text_codes.size()), int8_t(f.ranges.size()),
                     f.font ? kBlockFontKind : kBuiltinFontKind, uint8_t(f.song.size()));
    // The picture goes last and runs to the end of the block, so its offset plus its size is the
    // whole length. The vector starts out as zeros.
    Bytes b(at.picture + f.picture.size());
    put16(b, at.text_length, uint16_t(f.text_codes.size()));
    // Scrambled with XOR, so applying the same key again gives the plain codes back.
    for (std::size_t i = 0; i < f.text_codes.size(); ++i)
        b[at.text + i] = uint8_t(f.text_codes[i] ^ text_key);
    b[at.range_count] = uint8_t(f.ranges.size());
    // Two bytes a range, first and then last: range 1 lies at ranges + 2 and ranges + 3.
    for (std::size_t i = 0; i < f.ranges.size(); ++i) {
        b[at.ranges + 2 * i] = f.ranges[i].first;
        b[at.ranges + 2 * i + 1] = f.ranges[i].second;
    }
    put16(b, at.scroll_row, f.row);
    b[at.text_colour] = f.colour;
    // A negative speed is stored as two's complement, so -1 becomes FF FF.
    put16(b, at.scroll_speed, uint16_t(f.speed));
    b[at.font_kind] = f.font ? kBlockFontKind : kBuiltinFontKind;
    // With the built-in font no glyphs are written, and the kind byte above records that.
    if (f.font) std::memcpy(&b[at.font], f.font->data(), f.font->size());
    b[at.name_length] = uint8_t(f.song.size());
    // No zero byte ends the name; the length byte before it tells where it stops.
    std::memcpy(&b[at.song_name], f.song.data(), f.song.size());
    std::memcpy(&b[at.picture], f.picture.data(), f.picture.size());
    return b;
}

} // namespace showtool
