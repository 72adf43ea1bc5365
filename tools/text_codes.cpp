/*
 * Converts typed characters to font codes and back, and UTF-8 to code points and back. Letters and
 * the space keep their ASCII values as codes; the other characters come from one table, searched
 * in either direction. No state is kept between calls.
 */
#include "text_codes.h"

#include <array>

namespace showtool {

namespace {

// Codes 0x5B to 0x75 show digits and punctuation; 0x76 to 0x82 show shapes or
// nothing, which no typed character stands for.
constexpr std::array<std::pair<char, uint8_t>, 27> kPunctuation{{
    {'\\', 0x5B}, {'/', 0x5C}, {'?', 0x5D}, {'!', 0x5E},  {'(', 0x5F}, {')', 0x60}, {'0', 0x61},
    {'1', 0x62},  {'2', 0x63}, {'3', 0x64}, {'4', 0x65},  {'5', 0x66}, {'6', 0x67}, {'7', 0x68},
    {'8', 0x69},  {'9', 0x6A}, {'.', 0x6B}, {',', 0x6C},  {'+', 0x6D}, {'-', 0x6E}, {'<', 0x6F},
    {'>', 0x70},  {'[', 0x71}, {']', 0x72}, {'\'', 0x73}, {':', 0x74}, {'$', 0x75},
}};

} // namespace

std::optional<uint8_t> builtin_code_for(char32_t c) {
    if (c == U' ') return uint8_t(0x20);
    if (c >= U'A' && c <= U'Z') return uint8_t(c);
    // Folding goes one way: 'g' gives 0x47, which builtin_character_of turns back into 'G'.
    if (c >= U'a' && c <= U'z') return uint8_t(c - U'a' + U'A');
    for (auto [typed, code] : kPunctuation)
        if (c == char32_t(typed)) return code;
    return std::nullopt;
}

std::optional<char> builtin_character_of(uint8_t code) {
    if (code == 0x20) return ' ';
    if (code >= 0x41 && code <= 0x5A) return char(code);
    for (auto [typed, c] : kPunctuation)
        if (c == code) return typed;
    return std::nullopt;
}

// On failure out keeps the characters decoded before bad_at, which is the offset of the sequence's
// first byte.
bool decode_utf8(const std::string& text, std::u32string& out, std::size_t& bad_at) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        // The lead byte's high bits tell how many bytes follow; a stray continuation byte, or 0xF8
        // and up, gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // The last byte needed is at i + extra, so a sequence cut off by the end of the text is
        // refused before it is read.
        if (extra < 0 || (extra > 0 && i + std::size_t(extra) >= text.size())) {
            bad_at = i;
            return false;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes.
        char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto cont = uint8_t(text[i + std::size_t(k)]);
            if ((cont >> 6) != 2) {
                bad_at = i;
                return false;
            }
            // For C3 A9, 3 << 6 | 0x29 gives 0xE9.
            c = c << 6 | (cont & 0x3F);
        }
        out.push_back(c);
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::string utf8_of(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s += char(c);
    } else if (c < 0x800) {
        s += char(0xC0 | (c >> 6));
        s += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC comes out as E2 82 AC: its top 4 bits, then two groups of 6.
        s += char(0xE0 | (c >> 12));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    } else {
        s += char(0xF0 | (c >> 18));
        s += char(0x80 | ((c >> 12) & 0x3F));
        s += char(0x80 | ((c >> 6) & 0x3F));
        s += char(0x80 | (c & 0x3F));
    }
    return s;
}

} // namespace showtool
