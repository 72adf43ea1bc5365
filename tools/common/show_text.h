// A show's scroller text read back as UTF-8: its codes as the characters that pack's
// encode_text (pack/pack.h) takes for them again.
#pragma once

#include <string>

#include "common/files.h"
#include "presentation/show.h"

namespace showtool {

// A code that no printable character stands for: U+E000 plus the code.
constexpr char32_t kAnyCode = 0xE000;

// Codes as characters: with the built-in font by the glyph each shows, with a block's
// font (block_font) as Latin-1.
std::string decode_text(const Bytes& codes, bool block_font);

// The show's text, de-scrambled already, as characters by the font it is drawn with.
std::string show_text(const presentation::Show& show);

} // namespace showtool
