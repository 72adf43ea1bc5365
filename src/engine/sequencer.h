// The sequencer: one tick of the song at a time, rows of the current pattern every
// `speed` ticks, the running effects on the ticks between.
#pragma once

#include <array>
#include <cstdint>

#include "engine/engine.h"

namespace engine {

// Periods by note byte (octave << 4 | semitone); semitones 12 to 15 have none.
inline constexpr std::array<uint16_t, 80> PeriodTable = {
    17080, 16012, 15184, 14236, 13664, 12808, 12008, 11388, 10676, 10248, 9608, 9108, 0, 0, 0, 0,
    8540,  8006,  7592,  7118,  6832,  6404,  6004,  5694,  5338,  5124,  4804, 4554, 0, 0, 0, 0,
    4270,  4003,  3796,  3559,  3416,  3202,  3002,  2847,  2669,  2562,  2402, 2277, 0, 0, 0, 0,
    2135,  2001,  1898,  1779,  1708,  1601,  1501,  1423,  1334,  1281,  1201, 1138, 0, 0, 0, 0,
    1067,  1000,  949,   889,   854,   800,   750,   711,   667,   640,   600,  569,  0, 0, 0, 0,
};

constexpr uint16_t kReferenceRate = 8448;
constexpr uint16_t kZeroRate = 8888;
constexpr uint32_t kPeriodConstant = 36072500;
constexpr uint16_t kLowestPeriod = 551;

constexpr uint16_t kMaxVolume = 64;

// The cell that a row outside the stored patterns reads: no note, no sample, no volume,
// no effect.
inline constexpr PatternCell kEmptyCell = make_cell(kNoNote, 0, kNoVolume, 0, 0);

void sequence_tick(Engine& e);
void read_cell(Engine& e, ChannelState& ch);
void start_note(Engine& e, ChannelState& ch);
void advance_order(Engine& e);
// A note byte outside the table has period 0, like the table's empty semitones; a
// quotient too large for 16 bits gives the lowest pitch, 0xFFFF.
uint16_t note_period(uint16_t rate, uint16_t note);
void period_to_step(ChannelState& ch);
void set_tempo(Engine& e, uint16_t value);

} // namespace engine
