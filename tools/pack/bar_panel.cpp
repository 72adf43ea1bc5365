/*
 * Gives the colours of the level bars' panel and paints its pixels, as palette entry numbers, into
 * a screen. The two jobs meet in the entry number: segment k of a bar is painted with the bar's
 * first entry plus k, and the same k picks its colour. Neither keeps state, so they may run in
 * either order.
 */
#include "pack/bar_panel.h"

#include <algorithm>
#include <cmath>

#include "presentation/palette_entries.h"

namespace showtool {

namespace {

using presentation::kLevelBarLength, presentation::LevelBarEntries;

// Segment k of a bar, 0 at the foot, as the 6-bit components before rounding.
std::array<double, 3> segment_colour(int k) {
    auto mix = [](std::array<double, 3> a, std::array<double, 3> b, double t) {
        return std::array<double, 3>{a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t,
                                     a[2] + (b[2] - a[2]) * t};
    };
    // Both mixes give {63, 60, 10} at k = 5, so the run has no jump there. For k = 2, t is 0.4 and
    // the result (31.2, 61.8, 16), later rounded to (31, 62, 16).
    return k < 5 ? mix({10, 63, 20}, {63, 60, 10}, k / 5.0)
                 : mix({63, 60, 10}, {63, 12, 10}, (k - 5) / 3.0);
}

} // namespace

std::array<uint8_t, 3> bar_panel_colour(int entry) {
    if (entry == kBarPanelEntry) return {3, 1, 8};
    if (entry == kBarPanelFrameEntry) return {36, 12, 44};
    for (const presentation::PaletteRange& bar : LevelBarEntries)
        if (bar.holds(entry)) {
            const std::array<double, 3> c = segment_colour(entry - bar.first);
            std::array<uint8_t, 3> out{};
            for (std::size_t i = 0; i < 3; ++i)
                out[i] = uint8_t(std::clamp(std::lround(c[i]), 0L, 63L));
            return out;
        }
    return {0, 0, 0};
}

void paint_bar_panel(std::vector<uint8_t>& screen, int left, int top) {
    auto set = [&](int x, int y, int entry) {
        // A screen of another size is left untouched, which keeps the index inside the vector.
        if (x >= 0 && x < 320 && y >= 0 && y < 200 && screen.size() == 320u * 200u)
            screen[std::size_t(y) * 320 + std::size_t(x)] = uint8_t(entry);
    };
    const int right = left + kBarPanelWidth - 1, bottom = top + kBarPanelHeight - 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const bool edge = x == left || x == right || y == top || y == bottom;
            set(x, y, edge ? kBarPanelFrameEntry : kBarPanelEntry);
        }
    for (int bar = 0; bar < 4; ++bar) {
        const int first = LevelBarEntries[std::size_t(bar)].first;
        const int bar_left = left + 5 + bar * 8;
        for (int k = 0; k < kLevelBarLength; ++k) {
            // Segments are six rows high and seven apart, which leaves one row of plate between
            // them.
            const int segment_bottom = bottom - 5 - k * 7;
            for (int y = segment_bottom - 5; y <= segment_bottom; ++y)
                for (int x = bar_left; x < bar_left + 6; ++x) set(x, y, first + k);
        }
    }
}

} // namespace showtool
