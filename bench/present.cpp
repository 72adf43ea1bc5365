// The window's part of a display frame where only colours change, as under the show's
// palette cycling: the rows that changed found, and their cycled entries' pixels drawn
// at 2 x 2 into a 720 x 540 window (the window's first size).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/picture_scaling.h"
#include "host/screen_rows.h"

namespace {

void BM_RecolouredFrame(benchmark::State& state) {
    // A third of the pixels in a cycled range (entries 1-32), scattered as in a
    // picture, the rest still.
    std::vector<uint8_t> memory(65536, 0);
    for (int i = 0; i < 320 * 200; ++i) {
        const uint32_t h = uint32_t(i) * 2654435761u >> 16;
        memory[std::size_t(i)] = uint8_t(h % 3 == 0 ? 1 + h % 32 : 100 + h % 100);
    }
    std::array<uint8_t, 768> dac{};
    for (int i = 0; i < 768; ++i) dac[std::size_t(i)] = uint8_t(i * 7 % 64);
    auto shown = std::make_unique<host::ShownPicture>();
    const host::Scaler scaler = host::make_scaler(720, 540, 320, 200, host::Scaling::Integer);
    std::vector<uint8_t> window(720 * 540 * 4);
    std::array<bool, host::kPictureRows> rows{};
    host::EntryPixels found(320, 200);
    host::changed_rows(*shown, memory.data(), dac, false, rows);
    for (auto _ : state) {
        // The range turns by one entry.
        std::array<uint8_t, 3> first{dac[3], dac[4], dac[5]};
        for (int e = 1; e < 32; ++e)
            for (int c = 0; c < 3; ++c)
                dac[std::size_t(3 * e + c)] = dac[std::size_t(3 * (e + 1) + c)];
        for (int c = 0; c < 3; ++c) dac[std::size_t(3 * 32 + c)] = first[std::size_t(c)];
        host::changed_rows(*shown, memory.data(), dac, false, rows);
        const auto table = host::pixel_table(dac, [](uint8_t r, uint8_t g, uint8_t b) {
            return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
        });
        for (int y = 0; y < host::kPictureRows; ++y) {
            if (!rows[std::size_t(y)]) continue;
            const uint8_t* row = shown->memory.data() + std::size_t(y) * 320;
            if (shown->recoloured_only[std::size_t(y)]) {
                host::draw_row_entries(scaler, row, table, shown->recoloured, found, window.data(),
                                       720 * 4, y);
            } else {
                host::draw_row(scaler, row, table, window.data(), 720 * 4, y);
                host::entry_pixels_forget(found, y);
            }
        }
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RecolouredFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
