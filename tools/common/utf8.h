// UTF-8 as people type their texts and fonts' unicode tables hold them.
#pragma once

#include <cstdint>
#include <string>

namespace showtool {

// Decodes UTF-8 into code points; false at a malformed sequence (its byte offset in
// bad_at).
bool decode_utf8(const std::string& text, std::u32string& out, std::size_t& bad_at);

// A code point as UTF-8.
std::string utf8_of(char32_t c);

} // namespace showtool
