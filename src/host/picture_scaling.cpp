#include "host/picture_scaling.h"

#include <cstring>

namespace host {

PictureRect picture_rect(int window_w, int window_h) {
    PictureRect r;
    if (window_w <= 0 || window_h <= 0) return r;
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
    for (int y = 0; y <= kPictureRows; ++y)
        s.first_row_of[std::size_t(y)] =
            rect.y + int((int64_t(y) * rect.h + kPictureRows - 1) / kPictureRows);
    return s;
}

void draw_row(const Scaler& scaler, const uint8_t* memory, const std::array<uint32_t, 256>& table,
              uint8_t* pixels, int pitch, int y) {
    const int first = scaler.first_row_of[std::size_t(y)];
    const int end = scaler.first_row_of[std::size_t(y) + 1];
    if (first >= end) return;
    const uint8_t* source = memory + kPictureColumns * y;
    auto* out = reinterpret_cast<uint32_t*>(pixels + std::ptrdiff_t(first) * pitch) + scaler.rect.x;
    const std::size_t w = scaler.column_of.size();
    for (std::size_t dx = 0; dx < w; ++dx) out[dx] = table[source[scaler.column_of[dx]]];
    for (int row = first + 1; row < end; ++row)
        std::memcpy(pixels + std::ptrdiff_t(row) * pitch + 4 * std::size_t(scaler.rect.x), out,
                    4 * w);
}

} // namespace host
