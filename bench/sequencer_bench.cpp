// sequence_tick on a busy row: all four channels start a note with a sample and a
// volume; with vibrato, arpeggio or no effect on the ticks between rows.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "engine/sequencer.h"

namespace {

constexpr uint8_t kNotes[4] = {0x20, 0x29, 0x32, 0x3B};

struct BusySong {
    std::vector<uint8_t> pattern = std::vector<uint8_t>(1024);
    std::vector<int8_t> region = std::vector<int8_t>(4 * 4096 + 16);
    engine::Engine e;

    explicit BusySong(uint8_t effect, uint8_t param) {
        for (int r = 0; r < 64; ++r)
            for (int c = 0; c < 4; ++c) {
                uint8_t* cell = &pattern[r * 16 + c * 4];
                uint8_t volume = uint8_t(40 + c);
                cell[0] = kNotes[c];
                cell[1] = uint8_t((c + 1) << 3 | (volume & 7));
                cell[2] = uint8_t((volume & 0x78) << 1 | effect);
                cell[3] = param;
            }
        e.pattern_block = pattern.data();
        e.pattern_block_size = uint32_t(pattern.size());
        e.sample_region = region.data();
        e.sample_region_size = 4 * 4096;
        for (int k = 0; k < 4; ++k) {
            engine::SampleRecord& s = e.samples[k];
            s.sample_pointer = uint16_t(100 + k * 256);
            s.length = 4096;
            s.loop_start = 1000;
            s.loop_end = 4000;
            s.default_volume = 64;
            s.c2_rate = uint16_t(8448 + k * 100);
            e.sample_start[k] = region.data() + k * 4096;
            e.sample_room[k] = uint16_t(4 * 4096 - k * 4096);
        }
        e.playing = 1;
        e.speed = 6;
    }

    void rewind() {
        e.row_ticks_left = 0;
        e.new_pattern = 0;
        for (engine::ChannelState& ch : e.channels) {
            ch.row_offset = uint16_t(&ch - e.channels.data()) * 4;
            ch.row_count = 0;
        }
    }
};

// The row tick alone: four cells read and four notes started.
void BM_RowTick(benchmark::State& state) {
    BusySong song(uint8_t(state.range(0)), uint8_t(state.range(1)));
    for (auto _ : state) {
        song.rewind();
        engine::sequence_tick(song.e);
        benchmark::DoNotOptimize(song.e.channels[3].step);
    }
}

// One tick between rows, the fourth of six.
void BM_TickBetweenRows(benchmark::State& state) {
    BusySong song(uint8_t(state.range(0)), uint8_t(state.range(1)));
    song.rewind();
    engine::sequence_tick(song.e);
    for (auto _ : state) {
        song.e.row_ticks_left = 3;
        engine::sequence_tick(song.e);
        benchmark::DoNotOptimize(song.e.channels[3].step);
    }
}

// A whole row at speed 6: the row tick and five ticks between; items are ticks.
void BM_WholeRow(benchmark::State& state) {
    BusySong song(uint8_t(state.range(0)), uint8_t(state.range(1)));
    for (auto _ : state) {
        song.rewind();
        for (int t = 0; t < 6; ++t) engine::sequence_tick(song.e);
        benchmark::DoNotOptimize(song.e.channels[3].step);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 6);
}

// Arguments: effect number and parameter. 0: none, 8: vibrato 0x4F, 10: arpeggio 0x37.
#define EFFECT_ARGS ArgNames({"effect", "param"})->Args({0, 0})->Args({8, 0x4F})->Args({10, 0x37})
BENCHMARK(BM_RowTick)->EFFECT_ARGS;
BENCHMARK(BM_TickBetweenRows)->EFFECT_ARGS;
BENCHMARK(BM_WholeRow)->EFFECT_ARGS;

} // namespace

BENCHMARK_MAIN();
