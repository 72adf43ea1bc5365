// The built-in font's character codes as people type them: which code's glyph shows a
// typed character, and back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace showtool {

// The code whose built-in glyph shows this character (letters of either case), or
// nothing when no glyph shows it.
std::optional<uint8_t> builtin_code_for(char32_t character);

// The character that the built-in glyph of this code shows, or nothing for a code
// without one.
std::optional<char> builtin_character_of(uint8_t code);

// Decodes UTF-8 into code points; false at a malformed sequence (its byte offset in
// bad_at).
bool decode_utf8(const std::string& text, std::u32string& out, std::size_t& bad_at);

// A code point as UTF-8.
std::string utf8_of(char32_t c);

} // namespace showtool
