// The scroller text rendered once into ten pixel-row strips, so that the scroller only
// copies bytes: strip s is pixel row s of the whole text, 13 columns a character, each
// byte a palette entry.
#pragma once

#include <algorithm>
#include <cstdint>

#include "pc/pc.h"
#include "presentation/show.h"

namespace presentation {

constexpr uint32_t kCellWidth = 13;
constexpr uint32_t kBlockFontStrips = 8;
constexpr uint32_t kBuiltinFontStrips = 10;
constexpr const char* kOutOfMemoryMessage = "Out of memory!!!\n";

// The bytes of each strip.
inline uint32_t strip_bytes(const Show& show) {
    return kCellWidth * uint32_t(std::min<std::size_t>(show.text_length, show.scroll_text.size()));
}

// De-scrambles the text and builds the strips from the block's font (kind 1: strips 0
// to 7) or the built-in one (strips 0 to 9, 0 and 9 blank). Where the heap runs out:
// text mode, kOutOfMemoryMessage and exit status 1.
void build_glyph_strips(Show& show, pc::Pc& pc);

} // namespace presentation
