// The sample interrupt: mixes the four channels into one unsigned byte per sample,
// hands it to the chosen devices, schedules the tick and decays the level counters.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine.h"
#include "pc/pc.h"

namespace engine {

using VolumeRows = std::array<std::array<int8_t, 256>, 65>;

// Row v, entry b: the signed sample byte b times v / 256, rounded toward minus
// infinity (an arithmetic shift).
constexpr VolumeRows make_volume_table() {
    VolumeRows t{};
    for (int v = 0; v <= 64; ++v)
        for (int b = 0; b < 256; ++b) t[v][b] = int8_t((int8_t(uint8_t(b)) * v) >> 8);
    return t;
}

inline constexpr VolumeRows VolumeTable = make_volume_table();
constexpr uint8_t kTopVolume = 64; // the last row

// The count for timer channel 2 per output byte: a pulse of 1 to 75 of the 132 clocks
// of a sample period, steep in the middle and flat at both ends.
inline constexpr std::array<uint8_t, 256> SpeakerTable = {
    1,  1,  1,  1,  1,  1,  2,  2,  2,  2,  2,  2,  2,  2,  2,  2,  // 0x00
    2,  2,  2,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  3,  4,  4,  // 0x10
    4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  4,  5,  5,  5,  5,  5,  // 0x20
    5,  5,  5,  5,  5,  5,  6,  6,  6,  6,  6,  6,  6,  6,  6,  6,  // 0x30
    6,  6,  6,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  7,  8,  8,  // 0x40
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  9,  9,  9,  9,  9,  // 0x50
    9,  9,  10, 10, 10, 10, 11, 11, 12, 12, 13, 14, 14, 15, 16, 17, // 0x60
    17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 33, 34, // 0x70
    35, 36, 38, 39, 40, 41, 43, 44, 45, 46, 48, 49, 50, 51, 52, 53, // 0x80
    54, 55, 57, 58, 58, 59, 60, 61, 62, 63, 64, 64, 65, 66, 66, 67, // 0x90
    67, 67, 67, 67, 67, 68, 68, 68, 68, 68, 68, 68, 68, 68, 68, 68, // 0xA0
    68, 68, 69, 69, 69, 69, 69, 69, 69, 69, 69, 69, 69, 70, 70, 70, // 0xB0
    70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 71, 71, 71, 71, 71, 71, // 0xC0
    71, 71, 71, 71, 71, 72, 72, 72, 72, 72, 72, 72, 72, 72, 72, 72, // 0xD0
    72, 72, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 74, 74, 74, // 0xE0
    74, 74, 74, 74, 74, 74, 74, 74, 74, 74, 75, 75, 75, 75, 75, 75, // 0xF0
};

constexpr uint16_t kLevelDecayPeriod = 201; // samples from one decay to the next

// A posted start request, which the sample interrupt takes before it mixes: it sets the
// song going from its next row tick. Inline, and the request marked rare (it comes once
// a start), so that the interrupt falls straight through to the mix.
[[gnu::always_inline]] inline void take_start_request(Engine& e) {
    if (e.start_request.load(std::memory_order_relaxed) == kStartRequest) [[unlikely]] {
        e.new_pattern = 1;
        e.playing = 1;
        e.start_request.store(0, std::memory_order_relaxed);
    }
}

// The handler of vector 8 while the engine plays; `engine` is the Engine. Every
// tick_reload-th sample it continues into player_tick once the sample is out and the
// interrupt acknowledged.
void sample_interrupt(pc::Pc& pc, void* engine);

// The tick: sequence_tick, then the mix volumes from the channel volumes. Runs with
// interrupts enabled, as the continuation of a sample interrupt.
void player_tick(pc::Pc& pc, void* engine);

// The mix of one sample, with the channels' positions advanced: the signed sum.
uint8_t mix_channels(Engine& e);

// The most samples that one run of sample_interrupt_run takes.
constexpr uint32_t kRunSamples = 512;

// The sample interrupts of a stretch up to the next tick at once, the vector's run
// (pc::Vector::run): equivalent to a sample_interrupt for each of them, one at a time.
// The mix of the stretch comes first, channel by channel: nothing but the tick changes
// what it reads, and the devices are handed the stretch's bytes together.
void sample_interrupt_run(pc::Pc& pc, void* engine, uint32_t due);

// The output bytes of the next n samples (n up to kRunSamples), channel by channel:
// the sums of n calls of mix_channels plus 0x80, with the same positions.
void mix_run(Engine& e, uint8_t* out, uint32_t n);

} // namespace engine
