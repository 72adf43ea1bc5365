// The byte that scrambles the scroller text in a resource block. The show program and
// the tool that writes the blocks must agree on it, so both take it from here.
#pragma once

#include <cstdint>

namespace presentation {

constexpr uint8_t text_key = 0xB3;

} // namespace presentation
