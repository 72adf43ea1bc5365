#include "host/picture_scaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace host {

namespace {

// How far a picture of w x h is from 4:3, as the size of the log of its ratio to it.
double shape_error(int64_t w, int64_t h) {
    return std::fabs(std::log(double(w) * 3.0 / (double(h) * 4.0)));
}

// The whole-number block for each pixel that brings the picture nearest to 4:3 in the
// window; false where the window does not hold the screen once.
bool integer_block(int window_w, int window_h, int source_w, int source_h, int& across, int& down) {
    const int most_across = window_w / source_w, most_down = window_h / source_h;
    if (most_across < 1 || most_down < 1) return false;
    double best = 1e9;
    for (int b = 1; b <= most_down; ++b) {
        // The block's width for this height, rounded both ways.
        const double ideal = double(b) * source_h * 4.0 / (3.0 * source_w);
        for (int a : {int(std::floor(ideal)), int(std::ceil(ideal))}) {
            a = a < 1 ? 1 : (a > most_across ? most_across : a);
            const double e = shape_error(int64_t(a) * source_w, int64_t(b) * source_h);
            if (e < best - 1e-9 || (e <= best + 1e-9 && a * b > across * down)) {
                best = e;
                across = a;
                down = b;
            }
        }
    }
    return true;
}

} // namespace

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

Scaler make_scaler(int window_w, int window_h, int source_w, int source_h, Scaling scaling) {
    Scaler s;
    s.source_w = source_w;
    s.source_h = source_h;
    int a = 0, b = 0;
    if (scaling == Scaling::Integer && source_w > 0 && source_h > 0 &&
        integer_block(window_w, window_h, source_w, source_h, a, b)) {
        s.rect.w = a * source_w;
        s.rect.h = b * source_h;
        s.rect.x = (window_w - s.rect.w) / 2;
        s.rect.y = (window_h - s.rect.h) / 2;
    } else {
        s.rect = picture_rect(window_w, window_h);
    }
    const PictureRect& r = s.rect;
    s.first_column_of.resize(std::size_t(source_w) + 1);
    s.first_row_of.resize(std::size_t(source_h) + 1);
    for (int x = 0; x <= source_w; ++x)
        s.first_column_of[std::size_t(x)] = int((int64_t(x) * r.w + source_w - 1) / source_w);
    for (int y = 0; y <= source_h; ++y)
        s.first_row_of[std::size_t(y)] = r.y + int((int64_t(y) * r.h + source_h - 1) / source_h);
    if (source_w > 0 && source_h > 0 && r.w % source_w == 0 && r.h % source_h == 0 && r.w > 0 &&
        r.h > 0) {
        s.across = r.w / source_w;
        s.down = r.h / source_h;
    }
    return s;
}

namespace {

// One window row of a screen row, each pixel `across` window pixels wide.
template <int Across>
void draw_run(const uint8_t* row, int n, const std::array<uint32_t, 256>& table, uint32_t* out) {
    for (int x = 0; x < n; ++x, out += Across) {
        const uint32_t v = table[row[x]];
        for (int k = 0; k < Across; ++k) out[k] = v;
    }
}

} // namespace

void draw_row(const Scaler& s, const uint8_t* row, const std::array<uint32_t, 256>& table,
              uint8_t* pixels, int pitch, int y) {
    const int first = s.first_row_of[std::size_t(y)];
    const int end = s.first_row_of[std::size_t(y) + 1];
    if (first >= end) return;
    auto* out = reinterpret_cast<uint32_t*>(pixels + std::ptrdiff_t(first) * pitch) + s.rect.x;
    switch (s.across) {
    case 1:
        draw_run<1>(row, s.source_w, table, out);
        break;
    case 2:
        draw_run<2>(row, s.source_w, table, out);
        break;
    case 3:
        draw_run<3>(row, s.source_w, table, out);
        break;
    case 4:
        draw_run<4>(row, s.source_w, table, out);
        break;
    default:
        // Blocks of other or of unequal widths.
        for (int x = 0; x < s.source_w; ++x) {
            const uint32_t v = table[row[x]];
            for (int dx = s.first_column_of[std::size_t(x)];
                 dx < s.first_column_of[std::size_t(x) + 1]; ++dx)
                out[dx] = v;
        }
        break;
    }
    for (int r = first + 1; r < end; ++r)
        std::memcpy(pixels + std::ptrdiff_t(r) * pitch + 4 * std::size_t(s.rect.x), out,
                    4 * std::size_t(s.rect.w));
}

EntryPixels::EntryPixels(int w, int h)
    : source_w(w), kept(std::size_t(h), 0), count(std::size_t(h), 0),
      at(std::size_t(w) * std::size_t(h), 0) {}

void entry_pixels_forget(EntryPixels& found, int y) {
    found.kept[std::size_t(y)] = 0;
}

void draw_row_entries(const Scaler& s, const uint8_t* row, const std::array<uint32_t, 256>& table,
                      const std::array<uint64_t, 4>& entries, EntryPixels& found, uint8_t* pixels,
                      int pitch, int y) {
    const int first = s.first_row_of[std::size_t(y)];
    const int end = s.first_row_of[std::size_t(y) + 1];
    if (first >= end || s.source_w != found.source_w || std::size_t(y) >= found.kept.size()) return;
    if (entries != found.entries) {
        std::fill(found.kept.begin(), found.kept.end(), uint8_t(0));
        found.entries = entries;
    }
    uint16_t* at = found.at.data() + std::size_t(y) * std::size_t(found.source_w);
    if (!found.kept[std::size_t(y)]) {
        uint16_t n = 0;
        for (int x = 0; x < s.source_w; ++x)
            if ((entries[row[x] >> 6] >> (row[x] & 63)) & 1) at[n++] = uint16_t(x);
        found.count[std::size_t(y)] = n;
        found.kept[std::size_t(y)] = 1;
    }
    // The block's first window row, then the whole of it copied below: the rest of
    // the row is there already, and whole rows copy faster than blocks are filled.
    auto* out = reinterpret_cast<uint32_t*>(pixels + std::ptrdiff_t(first) * pitch) + s.rect.x;
    const uint16_t n = found.count[std::size_t(y)];
    // Two across, the window's first size, without the column table: a third faster.
    if (s.across == 2) {
        for (uint16_t i = 0; i < n; ++i) {
            const uint32_t v = table[row[at[i]]];
            out[2 * at[i]] = v;
            out[2 * at[i] + 1] = v;
        }
    } else {
        for (uint16_t i = 0; i < n; ++i) {
            const uint32_t v = table[row[at[i]]];
            for (int dx = s.first_column_of[at[i]]; dx < s.first_column_of[at[i] + 1u]; ++dx)
                out[dx] = v;
        }
    }
    for (int r = first + 1; r < end; ++r)
        std::memcpy(pixels + std::ptrdiff_t(r) * pitch + 4 * std::size_t(s.rect.x), out,
                    4 * std::size_t(s.rect.w));
}

} // namespace host
