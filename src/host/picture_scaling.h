// The picture in a window of any size: where the 4:3 picture stands in it, and mode
// 13h's rows drawn scaled with sharp pixels into 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/screen_rows.h"

namespace host {

// A rectangle of window pixels.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle in a window of this size, centred; black bars around it.
PictureRect picture_rect(int window_w, int window_h);

// Each screen pixel's rectangle in the window: column x covers window columns
// columns[x] to columns[x + 1] - 1, row y rows rows[y] to rows[y + 1] - 1, so that
// every pixel is a block of whole window pixels, none blurred.
struct Scaler {
    PictureRect rect;
    std::vector<uint16_t> column_of;                  // per window column of rect: screen column
    std::array<int, kPictureRows + 1> first_row_of{}; // per screen row: its first window row
};
Scaler make_scaler(const PictureRect& rect);

// Draws screen row y into its window rows of `pixels` (32 bits a pixel, `pitch` bytes
// a row, the window's top left at pixels).
void draw_row(const Scaler& scaler, const uint8_t* memory, const std::array<uint32_t, 256>& table,
              uint8_t* pixels, int pitch, int y);

} // namespace host
