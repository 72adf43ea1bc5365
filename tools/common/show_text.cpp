/*
 * Turns scroller codes into UTF-8, one character a code; a code without a printable character gets
 * one from the private use area, so that it is kept and not dropped.
 */
#include "common/show_text.h"

#include <algorithm>
#include <optional>

#include "common/utf8.h"
#include "presentation/block_format.h"
#include "presentation/builtin_font_codes.h"

namespace showtool {

std::string decode_text(const Bytes& codes, bool block_font) {
    std::string s;
    for (const uint8_t code : codes) {
        std::optional<char32_t> c;
        if (!block_font) {
            if (auto b = presentation::builtin_character_of(code)) c = char32_t(uint8_t(*b));
        } else if ((code >= 0x20 && code < 0x7F) || code >= 0xA0) {
            // Latin-1 codes equal their Unicode numbers: 0xE9 is U+00E9. The control codes left
            // out here, such as 0x85, become U+E085 below.
            c = code;
        }
        s += utf8_of(c.value_or(kAnyCode + code));
    }
    return s;
}

std::string show_text(const presentation::Show& show) {
    // The length is cut to the buffer's size, so that the copy stays inside it.
    const std::size_t n = std::min<std::size_t>(show.text_length, show.scroll_text.size());
    return decode_text(
        Bytes(show.scroll_text.begin(), show.scroll_text.begin() + std::ptrdiff_t(n)),
        show.font_kind == presentation::kBlockFontKind);
}

} // namespace showtool
