// The built-in font's character codes as people type them: which code's glyph shows a
// typed character, and back. Capitals stand at their ASCII codes; the digits and signs
// follow them from 0x5B on, where ASCII has other characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "presentation/builtin_font.h"

namespace presentation {

constexpr uint8_t kSpaceCode = 0x20; // a blank cell

// What the glyphs of codes 0x41 on show, one character a code. The codes behind
// them, 0x76 to 0x82, show shapes or nothing, which no typed character stands for.
inline constexpr std::string_view BuiltinFontCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\\/?!()0123456789.,+-<>[]':$";
static_assert(kBuiltinFontFirstCode + BuiltinFontCharacters.size() == 0x76);

// The code whose glyph shows this character (letters of either case), or nothing
// when no glyph shows it.
constexpr std::optional<uint8_t> builtin_code_for(char32_t c) {
    if (c == U' ') return kSpaceCode;
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    for (std::size_t i = 0; i < BuiltinFontCharacters.size(); ++i)
        if (c == char32_t(BuiltinFontCharacters[i])) return uint8_t(kBuiltinFontFirstCode + i);
    return std::nullopt;
}

// The character that the glyph of this code shows, or nothing for a code whose glyph
// no typed character stands for.
constexpr std::optional<char> builtin_character_of(uint8_t code) {
    if (code == kSpaceCode) return ' ';
    if (code >= kBuiltinFontFirstCode &&
        code - kBuiltinFontFirstCode < int(BuiltinFontCharacters.size()))
        return BuiltinFontCharacters[code - kBuiltinFontFirstCode];
    return std::nullopt;
}

} // namespace presentation
