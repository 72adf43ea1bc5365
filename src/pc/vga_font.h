// The VGA's character set: 256 glyphs of 8 x 16 pixels in code page 437 order, read
// while the build compiles from vga_font.inc.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

// Per code 16 rows, the top first; bit 7 is the leftmost pixel.
using VgaGlyphs = std::array<std::array<uint8_t, 16>, 256>;
extern const VgaGlyphs VgaFont;

} // namespace pc
