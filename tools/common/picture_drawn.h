// A picture as the show's own decoder draws it, beside giflib's reading of it: pack uses
// a GIF as it is only where the two agree, and info says where they do not.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "presentation/show.h"

namespace showtool {

struct DrawnPicture {
    std::vector<uint8_t> pixels; // the 320 x 200 screen's palette indices
    presentation::PictureFault fault = presentation::PictureFault::None;
};

// What the show draws of the GIF in `gif`, decoded on a machine of its own from a copy
// of the bytes in memory.
DrawnPicture draw_as_show(std::span<const uint8_t> gif);

// Why the show would not draw the GIF87a in `gif`, a 320 x 200 image filling its
// screen, pixel for pixel as giflib decodes it, ready to stand behind "the show ";
// empty where it would.
std::string drawn_otherwise(std::span<const uint8_t> gif);

} // namespace showtool
