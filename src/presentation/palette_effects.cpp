#include "presentation/palette_effects.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace presentation {

namespace {

// The first palette entry of each bar: bar 0 stands apart, bars 1 to 3 follow one
// another without a gap.
constexpr std::array<uint16_t, 4> kBarFirstEntry{100, 176, 185, 194};
constexpr uint16_t kBarEntries = 9;
constexpr std::size_t kBarBytes = kBarEntries * 3;

} // namespace

void rotate_palette_range(Show& show, uint8_t first, uint8_t last) {
    if (first >= last) return;
    uint8_t* p = show.palette.data();
    uint8_t saved[3];
    std::memcpy(saved, p + 3 * last, 3);
    std::memmove(p + 3 * (first + 1), p + 3 * first, 3 * std::size_t(last - first));
    std::memcpy(p + 3 * first, saved, 3);
}

void save_level_bar_colours(Show& show) {
    for (std::size_t bar = 0; bar < kBarFirstEntry.size(); ++bar)
        std::memcpy(show.level_bar_saved[bar].data(), show.palette.data() + 3 * kBarFirstEntry[bar],
                    kBarBytes);
}

void update_level_bars(Show& show, const engine::Engine& engine) {
    for (std::size_t bar = 0; bar < kBarFirstEntry.size(); ++bar) {
        uint8_t* entries = show.palette.data() + 3 * kBarFirstEntry[bar];
        std::memset(entries, 0, kBarBytes);
        const uint16_t level = engine.channels[bar].channel_level.load(std::memory_order_relaxed);
        // A loud note's counter (30 to 32) would light a tenth entry: the bar stays full.
        const std::size_t lit = std::min<std::size_t>(level / 3, kBarEntries);
        std::memcpy(entries, show.level_bar_saved[bar].data(), 3 * lit);
    }
}

} // namespace presentation
