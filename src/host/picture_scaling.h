// The picture in a window of any size: where the screen's picture stands in it (mode
// 13h's 320 x 200 or the text screen's 720 x 400, each shown at 4:3), and its rows drawn
// scaled with sharp pixels into 32-bit pixels.
//
// Two ways to scale it:
//   Integer  every screen pixel is a block of the same whole numbers of window pixels
//            across and down, the pair that brings the picture nearest to 4:3 (and the
//            larger of two as near), where the window holds the screen at least once;
//            otherwise as Fit. 320 x 200 in 640 x 480 is 640 x 400; in 1920 x 1080,
//            1280 x 1000 (4 x 5 a pixel).
//   Fit      the largest 4:3 rectangle, the pixels whole window pixels but not all of
//            one size (at 640 x 480, 120 of mode 13h's rows are 2 rows tall, 80 are 3).
// Both centred, black bars around.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

enum class Scaling { Integer, Fit };

// A rectangle of window pixels.
struct PictureRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// The largest 4:3 rectangle in a window of this size, centred.
PictureRect picture_rect(int window_w, int window_h);

// Each screen pixel's block in the window: column x covers window columns
// first_column_of[x] to first_column_of[x + 1] - 1 (from the rectangle's left), row y
// window rows first_row_of[y] to first_row_of[y + 1] - 1, so that every pixel is a block
// of whole window pixels, none blurred. across and down: the block's size where every
// pixel's is the same, 0 where not.
struct Scaler {
    PictureRect rect;
    int source_w = 0, source_h = 0;
    int across = 0, down = 0;
    std::vector<int> first_column_of; // source_w + 1 entries
    std::vector<int> first_row_of;    // source_h + 1 entries
};
Scaler make_scaler(int window_w, int window_h, int source_w, int source_h, Scaling scaling);

// Draws screen row y (source_w entries at `row`) into its window rows of `pixels` (32
// bits a pixel, `pitch` bytes a row, the window's top left at pixels).
void draw_row(const Scaler& scaler, const uint8_t* row, const std::array<uint32_t, 256>& table,
              uint8_t* pixels, int pitch, int y);
// Where a row's pixels of a set of entries stand, found once and kept while the row's
// bytes and the set stay as they are: palette cycling changes the same entries every
// frame, and most of a row's pixels are not theirs.
struct EntryPixels {
    EntryPixels(int source_w, int source_h);
    int source_w;
    std::array<uint64_t, 4> entries{}; // the set that the kept rows are for
    std::vector<uint8_t> kept;         // a row's list is kept
    std::vector<uint16_t> count;       // the number of pixels of a row's list
    std::vector<uint16_t> at;          // source_w places a row: the columns of its list
};
// Row y's bytes have changed: its list is found again when next asked for.
void entry_pixels_forget(EntryPixels& found, int y);

// The same as draw_row for the pixels of the entries in `entries` (one bit an entry)
// only: where only their colours changed, the rest of the row is in the window already.
// `found` is for the scaler's source size.
void draw_row_entries(const Scaler& scaler, const uint8_t* row,
                      const std::array<uint32_t, 256>& table,
                      const std::array<uint64_t, 4>& entries, EntryPixels& found, uint8_t* pixels,
                      int pitch, int y);

} // namespace host
