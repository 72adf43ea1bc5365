// The window's picture without SDL: where the 4:3 picture stands in the window, which
// of mode 13h's rows changed since the last present (the frame buffer's bytes, or the
// DAC colours of the entries a row uses), and those rows drawn scaled with sharp
// pixels into 32-bit pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "pc/screen_picture.h"

namespace host {

constexpr int kPictureRows = pc::kScreenHeight;
constexpr int kPictureColumns = pc::kScreenWidth;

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

// What the window shows, to find what changed since.
struct ShownPicture {
    bool valid = false; // false: all of it is to be drawn
    bool black = true;
    std::array<uint8_t, kPictureColumns * kPictureRows> memory{};
    std::array<uint8_t, 768> dac{};
    // The palette entries that each row uses, one bit an entry.
    std::array<std::array<uint64_t, 4>, kPictureRows> row_entries{};
};

// Marks in `rows` the screen rows whose picture differs from `shown` and takes the
// new picture into `shown`. black: text mode or a blanked screen. Returns the number
// of rows marked.
int changed_rows(ShownPicture& shown, const uint8_t* memory, const std::array<uint8_t, 768>& dac,
                 bool black, std::array<bool, kPictureRows>& rows);

// 32-bit pixels for the 256 entries, from a function that packs 8-bit red, green and
// blue in the window's format.
template <class Pack>
std::array<uint32_t, 256> pixel_table(const std::array<uint8_t, 768>& dac, Pack pack) {
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = pack(pc::dac_to_8bit(dac[3 * i]), pc::dac_to_8bit(dac[3 * i + 1]),
                        pc::dac_to_8bit(dac[3 * i + 2]));
    return table;
}

// Draws screen row y into its window rows of `pixels` (32 bits a pixel, `pitch` bytes
// a row, the window's top left at pixels).
void draw_row(const Scaler& scaler, const uint8_t* memory, const std::array<uint32_t, 256>& table,
              uint8_t* pixels, int pitch, int y);

} // namespace host
