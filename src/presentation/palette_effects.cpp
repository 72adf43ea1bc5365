/*
 * Works on the bytes of `palette`, three to an entry. The bars are relit from saved colours, so
 * the save must come before the first update, which blackens the entries it reads.
 */
#include "presentation/palette_effects.h"

#include <algorithm>
#include <cstring>

#include "presentation/palette_entries.h"

namespace presentation {

namespace {
constexpr std::size_t kBarBytes = 3 * kLevelBarLength;
static_assert(kBarBytes == std::tuple_size_v<decltype(Show::level_bar_saved)::value_type>);
} // namespace

void rotate_palette_range(Show& show, uint8_t first, uint8_t last) {
    // Also keeps last - first from going negative and turning into a huge size below.
    if (first >= last) return;
    uint8_t* p = show.palette.data();
    uint8_t saved[3];
    std::memcpy(saved, p + 3 * last, 3);
    // The two spans overlap, hence memmove: for 10 to 12, six bytes go from offset 30 to 33, over
    // entry 12, already saved.
    std::memmove(p + 3 * (first + 1), p + 3 * first, 3 * std::size_t(last - first));
    std::memcpy(p + 3 * first, saved, 3);
}

void save_level_bar_colours(Show& show) {
    for (std::size_t bar = 0; bar < LevelBarEntries.size(); ++bar)
        std::memcpy(show.level_bar_saved[bar].data(),
                    show.palette.data() + 3 * LevelBarEntries[bar].first, kBarBytes);
}

void update_level_bars(Show& show, const engine::Engine& engine) {
    for (std::size_t bar = 0; bar < LevelBarEntries.size(); ++bar) {
        uint8_t* entries = show.palette.data() + 3 * LevelBarEntries[bar].first;
        std::memset(entries, 0, kBarBytes);
        const uint16_t level = engine.channels[bar].channel_level.load(std::memory_order_relaxed);
        // A loud note's counter (30 to 32) would light a tenth entry: the bar stays full.
        const std::size_t lit = std::min<std::size_t>(level / 3, kLevelBarLength);
        // A level of 10 lights three entries, 9 bytes; below 3 the bar stays black.
        std::memcpy(entries, show.level_bar_saved[bar].data(), 3 * lit);
    }
}

} // namespace presentation
