// UTF-8 as people type their texts and fonts' unicode tables hold them.
#pragma once

#include <cstdint>
#include <string>

namespace showtool {

// Decodes UTF-8 into code points; false at a malformed sequence (its byte offset in
// bad_at): a byte out of place, a sequence cut short, an overlong form, a surrogate or
// a value past U+10FFFF.
bool decode_utf8(const std::string& text, std::u32string& out, std::size_t& bad_at);

// A code point as UTF-8.
std::string utf8_of(char32_t c);

} // namespace showtool
