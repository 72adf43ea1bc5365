/*
 * Converts between UTF-8 and code points. Decoding is strict and stops at the first bad sequence,
 * with the code points before it left in out; encoding takes its value as given, without a check.
 */
#include "common/utf8.h"

namespace showtool {

bool decode_utf8(const std::string& text, std::u32string& out, std::size_t& bad_at) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = uint8_t(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // The last byte needed is at i + extra, which must lie inside the text.
        if (extra < 0 || (extra > 0 && i + std::size_t(extra) >= text.size())) {
            bad_at = i;
            return false;
        }
        // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. C3
        // A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t c = extra == 0 ? b : char32_t(b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto cont = uint8_t(text[i + std::size_t(k)]);
            if ((cont >> 6) != 2) {
                bad_at = i;
                return false;
            }
            c = c << 6 | (cont & 0x3F);
        }
        // The shortest form only (an overlong "/" hides from a check for "/"), and no
        // surrogate or value past U+10FFFF, which stand for no character.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
            bad_at = i;
            return false;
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
