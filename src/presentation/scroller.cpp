#include "presentation/scroller.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "display/display.h"
#include "presentation/glyph_strips.h"

namespace presentation {

namespace {

// The wave as runs of columns on one row, so that a strip's row is drawn with a copy a
// run: each column lands on its row of the band plus the run's shift.
struct WaveRun {
    uint16_t first, end; // columns first to end - 1
    int16_t shift;       // rows down (negative: up)
};

constexpr int kWaveRuns = 1 + int(WaveDownLeft.size() + WaveUp.size() + WaveDownRight.size());

constexpr std::array<WaveRun, kWaveRuns> make_wave_runs() {
    std::array<WaveRun, kWaveRuns> runs{};
    int run = 0;
    int16_t shift = 0;
    runs[0] = {0, 0, 0};
    for (uint16_t x = 0; x < kBandColumns; ++x) {
        runs[run].end = uint16_t(x + 1);
        if (wave_offsets[x] != 0 && x + 1 < kBandColumns) {
            shift = int16_t(shift + wave_offsets[x] / 320);
            runs[++run] = {uint16_t(x + 1), uint16_t(x + 1), shift};
        }
    }
    return runs;
}

constexpr std::array<WaveRun, kWaveRuns> WaveRuns = make_wave_runs();
static_assert(WaveRuns[kWaveRuns - 1].end == kBandColumns);

constexpr int16_t min_shift() {
    int16_t m = 0;
    for (const WaveRun& r : WaveRuns) m = std::min(m, r.shift);
    return m;
}
constexpr int16_t max_shift() {
    int16_t m = 0;
    for (const WaveRun& r : WaveRuns) m = std::max(m, r.shift);
    return m;
}
// The band stays within rows 156 to 195 of the screen.
static_assert(kBandTop + min_shift() == 156 && kBandBottom + max_shift() == 195);

// A run's bytes by moves of 8 or 4 bytes, the last one overlapping the one before
// where the length is no multiple: no byte outside the run is written. Inline, as a
// library call for each of a frame's 340 short runs costs more than the copying.
template <uint32_t N>
[[gnu::always_inline]] inline void copy_run(uint8_t* to, const uint8_t* from) {
    if constexpr (N >= 8) {
        for (uint32_t i = 0; i + 8 < N; i += 8) std::memcpy(to + i, from + i, 8);
        std::memcpy(to + N - 8, from + N - 8, 8);
    } else if constexpr (N >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + N - 4, from + N - 4, 4);
    } else {
        std::memcpy(to, from, N);
    }
}

// One strip's row wholly inside the strip.
template <std::size_t... R>
void draw_runs(uint8_t* row, const uint8_t* from, std::index_sequence<R...>) {
    (copy_run<WaveRuns[R].end - WaveRuns[R].first>(
         row + 320 * WaveRuns[R].shift + WaveRuns[R].first, from + WaveRuns[R].first),
     ...);
}

} // namespace

uint16_t scroller_strip_row(uint16_t scroll_row, uint16_t strip) {
    const uint16_t y = uint16_t(scroll_row + strip);
    if (y >= kBandBottom) return kBandBottom;
    if (y <= kBandTop) return kBandTop;
    return y;
}

uint16_t scroll_wrap_length(const Show& show) {
    const uint32_t columns = strip_bytes(show);
    if (columns >= kShortestWrappingText * kCellWidth) return uint16_t(columns - 377);
    return uint16_t(std::max<uint32_t>(columns, 1));
}

void draw_scroller_band(const Show& show, pc::Pc& pc) {
    uint8_t* const frame = pc.frame_buffer().data();
    const uint32_t length = strip_bytes(show);
    const uint32_t pos = show.scroll_pos;
    const bool inside = pos + kBandColumns <= length;
    for (uint16_t i = 0; i < kBandStrips; ++i) {
        const uint8_t* strip = show.glyph_strips[i];
        if (!strip) continue;
        uint8_t* row = frame + 320 * uint32_t(scroller_strip_row(show.scroll_row, i));
        if (inside) {
            draw_runs(row, strip + pos, std::make_index_sequence<kWaveRuns>());
            continue;
        }
        for (const WaveRun& r : WaveRuns) {
            uint8_t* to = row + 320 * r.shift + r.first;
            const uint32_t from = pos + r.first, count = r.end - r.first;
            const uint32_t there = from < length ? std::min(count, length - from) : 0;
            if (there) std::memcpy(to, strip + from, there);
            std::memset(to + there, 0, count - there);
        }
    }
}

void scroller_frame(Show& show, pc::Pc& pc) {
    if (show.scroll_speed > 10 && show.scroll_delay != 0) {
        --show.scroll_delay;
        return;
    }
    display::wait_retrace_start(pc);
    draw_scroller_band(show, pc);
    display::write_dac_range(pc, show.palette.data(), kUploadFirst, kUploadLast);
    const uint16_t w = scroll_wrap_length(show);
    show.scroll_pos = uint16_t((show.scroll_pos + 1) % w);
    if (show.scroll_speed > 10)
        show.scroll_delay = uint16_t(show.scroll_speed - 10);
    else
        show.scroll_pos = uint16_t(uint16_t(show.scroll_pos + 10 - show.scroll_speed) % w);
}

} // namespace presentation
