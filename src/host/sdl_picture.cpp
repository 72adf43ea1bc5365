/*
 * Fits the picture into the window, finds the rows that need drawing and draws them scaled. The
 * rectangle from picture_rect goes into make_scaler, whose two tables draw_row then follows
 * without any division per pixel. changed_rows keeps its state between calls in the ShownPicture
 * it is given.
 */
#include "host/sdl_picture.h"

#include <cstring>

namespace host {

PictureRect picture_rect(int window_w, int window_h) {
    PictureRect r;
    if (window_w <= 0 || window_h <= 0) return r;
    // Compares the ratios by cross-multiplying, in 64 bits against overflow. A 1920 x 1080 window
    // is wider than 4:3, so the picture is 1440 x 1080 at x = 240.
    if (int64_t(window_w) * 3 >= int64_t(window_h) * 4) {
        r.h = window_h;
        r.w = int(int64_t(window_h) * 4 / 3);
    } else {
        r.w = window_w;
        r.h = int(int64_t(window_w) * 3 / 4);
    }
    r.x = (window_w - r.w) / 2;
    r.y = (window_h - r.h) / 2;
    return r;
}

Scaler make_scaler(const PictureRect& rect) {
    Scaler s;
    s.rect = rect;
    s.column_of.resize(std::size_t(rect.w));
    for (int dx = 0; dx < rect.w; ++dx)
        s.column_of[std::size_t(dx)] = uint16_t(int64_t(dx) * kPictureColumns / rect.w);
    // Rounded up, with one entry past the last row to close it. At a height of 480 with 200 rows,
    // row 1 starts at 3 and row 2 at 5, so row 1 covers two window rows.
    for (int y = 0; y <= kPictureRows; ++y)
        s.first_row_of[std::size_t(y)] =
            rect.y + int((int64_t(y) * rect.h + kPictureRows - 1) / kPictureRows);
    return s;
}

namespace {

// A set of 256 bits in four words: byte 200 sets bit 8 of word 3.
std::array<uint64_t, 4> entries_of(const uint8_t* row) {
    std::array<uint64_t, 4> used{};
    for (int x = 0; x < kPictureColumns; ++x) used[row[x] >> 6] |= uint64_t(1) << (row[x] & 63);
    return used;
}

} // namespace

int changed_rows(ShownPicture& shown, const uint8_t* memory, const std::array<uint8_t, 768>& dac,
                 bool black, std::array<bool, kPictureRows>& rows) {
    const bool all = !shown.valid || black != shown.black;
    shown.valid = true;
    shown.black = black;
    // Still black, so the stored memory and colours may go stale: leaving black marks every row
    // and stores them afresh.
    if (!all && black) {
        rows.fill(false);
        return 0;
    }
    std::array<uint64_t, 4> recoloured{};
    if (!all)
        for (int i = 0; i < 256; ++i)
            if (std::memcmp(&dac[3 * i], &shown.dac[3 * i], 3) != 0)
                recoloured[i >> 6] |= uint64_t(1) << (i & 63);
    // Only after the comparison above, which needs the old colours.
    shown.dac = dac;
    int count = 0;
    for (int y = 0; y < kPictureRows; ++y) {
        const uint8_t* now = memory + kPictureColumns * y;
        uint8_t* before = shown.memory.data() + kPictureColumns * y;
        bool changed = all;
        if (all || std::memcmp(now, before, kPictureColumns) != 0) {
            std::memcpy(before, now, kPictureColumns);
            shown.row_entries[y] = entries_of(now);
            changed = true;
        } else {
            // The bytes are the same, so the stored entry set still holds; the row changes only if
            // it uses a recoloured entry.
            const std::array<uint64_t, 4>& used = shown.row_entries[y];
            changed = ((used[0] & recoloured[0]) | (used[1] & recoloured[1]) |
                       (used[2] & recoloured[2]) | (used[3] & recoloured[3])) != 0;
        }
        rows[y] = changed;
        count += changed;
    }
    return count;
}

void draw_row(const Scaler& scaler, const uint8_t* memory, const std::array<uint32_t, 256>& table,
              uint8_t* pixels, int pitch, int y) {
    const int first = scaler.first_row_of[std::size_t(y)];
    const int end = scaler.first_row_of[std::size_t(y) + 1];
    // In a picture with fewer window rows than screen rows, some screen rows get none.
    if (first >= end) return;
    const uint8_t* source = memory + kPictureColumns * y;
    auto* out = reinterpret_cast<uint32_t*>(pixels + std::ptrdiff_t(first) * pitch) + scaler.rect.x;
    const std::size_t w = scaler.column_of.size();
    for (std::size_t dx = 0; dx < w; ++dx) out[dx] = table[source[scaler.column_of[dx]]];
    // Scaled once, then copied to the row's other window rows.
    for (int row = first + 1; row < end; ++row)
        std::memcpy(pixels + std::ptrdiff_t(row) * pitch + 4 * std::size_t(scaler.rect.x), out,
                    4 * w);
}

} // namespace host
