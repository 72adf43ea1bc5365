/*
 * Turns the order list and patterns into what the mixer plays, one tick at a time. A row tick
 * first moves to the next pattern if new_pattern asks for it, then reads one cell per channel and
 * starts its note; the ticks between rows only run effects. Pitch passes from note byte to period
 * to the 16.16 step that the mixer adds per sample.
 */
#include "engine/sequencer.h"

#include <algorithm>
#include <cstring>

#include "engine/effects.h"
#include "engine/loader.h"

namespace engine {

void sequence_tick(Engine& e) {
    if (e.row_ticks_left != 0) {
        --e.row_ticks_left;
        for (ChannelState& ch : e.channels) tick_effects(e, ch);
        return;
    }
    if (e.playing == 0) return;
    // Cleared before the cells are read, because read_cell sets it again on a pattern's last row.
    if (e.new_pattern != 0) {
        e.new_pattern = 0;
        advance_order(e);
    }
    for (ChannelState& ch : e.channels) read_cell(e, ch);
    // Speed 5 leaves 4 effect ticks after the row tick; speeds 0 and 1 both give a row on every
    // tick.
    e.row_ticks_left = e.speed == 0 ? 0 : uint16_t(e.speed - 1);
}

void read_cell(Engine& e, ChannelState& ch) {
    ++ch.row_count;
    // The count reaches 64 while the last row is being read, so that row still plays and the order
    // advances on the next row tick.
    if (ch.row_count >= kRowsPerPattern) e.new_pattern = 1;

    // Patterns named by the order list but not stored, and the end markers, read empty.
    PatternCell cell = kEmptyCell;
    if (e.marker_pattern == 0 && uint32_t(ch.row_offset) + sizeof cell <= e.pattern_block_size)
        std::memcpy(&cell, e.pattern_block + ch.row_offset, sizeof cell);
    ch.row_offset = uint16_t(ch.row_offset + kRowBytes);

    ch.cell_note = cell.note;
    ch.cell_sample = cell.sample();
    ch.cell_volume = cell.volume();
    ch.cell_effect = cell.effect();
    ch.cell_param = cell.param;

    start_note(e, ch);
    // Tremor also counts the row tick itself, not just the ticks between rows.
    if (ch.cell_effect == kTremor) tick_effects(e, ch);
}

void start_note(Engine& e, ChannelState& ch) {
    // Volumes above the mixer's rows play at full volume.
    if (ch.cell_volume != kNoVolume) {
        uint16_t v = std::min(ch.cell_volume, kMaxVolume);
        ch.volume = int16_t(v);
        ch.base_volume = v;
    }

    // Tone portamento only sets base_period as its target and leaves early: the sample, its
    // position and the current period stay, and row_effects is not called.
    if (ch.cell_effect == kTonePortamento) {
        // A target outside the table (a cut or an octave above 4) is no target.
        if (ch.cell_note != kNoNote && ch.cell_note < PeriodTable.size())
            ch.base_period = PeriodTable[ch.cell_note];
        return;
    }

    if (ch.cell_sample != 0) {
        std::size_t k = ch.cell_sample - 1u;
        const SampleRecord& record = e.samples[k];
        if (ch.cell_volume == kNoVolume) {
            uint16_t v = std::min<uint16_t>(record.default_volume, kMaxVolume);
            ch.volume = int16_t(v);
            ch.base_volume = v;
        }
        ch.rate = record.c2_rate;
        // Becoming a cut gives an end of 0 and no loop, so the mixer skips the channel before it
        // would read through the null pointer.
        if (e.sample_start[k] == nullptr) ch.cell_note = kNoteCut;
        ch.sample_data = e.sample_start[k];
        // End and loop stay within the bytes the file holds for the sample, so that
        // the mixer's fetches stay within the region and its zero tail.
        uint16_t room = e.sample_room[k];
        if (record.loop_end != kNoLoop) {
            ch.sample_end = std::min(record.loop_end, room);
            ch.loop_start = record.loop_start <= room ? record.loop_start : kNoLoop;
        } else {
            ch.loop_start = kNoLoop;
            ch.sample_end = std::min(record.length, room);
        }
    }

    if (ch.cell_note == kNoteCut) {
        // Only the integer word returns to the sample's start; the 16-bit fraction is kept.
        ch.position &= 0xFFFFu;
        ch.sample_end = 0;
        ch.loop_start = kNoLoop;
    } else if (ch.cell_note != kNoNote) {
        ch.last_note = ch.cell_note;
        ch.channel_level.store(uint16_t(uint16_t(ch.volume) >> 1), std::memory_order_relaxed);
        ch.period = note_period(ch.rate, ch.cell_note);
        ch.base_period = ch.period;
        period_to_step(ch);
        ch.position &= 0xFFFFu;
    }

    row_effects(e, ch);
}

void advance_order(Engine& e) {
    const auto& list = e.order_list.entries;
    // Past the list's last entry the song goes on at entry 0, as after the marker 98.
    uint16_t entry = e.order_next < sizeof list ? list[e.order_next] : kOrderRestart;
    uint16_t next = uint16_t(e.order_next + 1);
    if (entry == kOrderEnd) {
        entry = list[0];
        next = 1;
        e.start_request.store(kStartRequest, std::memory_order_relaxed);
    }
    if (entry == kOrderRestart) {
        entry = list[0];
        next = 1;
    }
    e.order_next = next;
    // If entry 0 is itself a marker, it is not followed again; its rows read empty.
    e.marker_pattern = entry == kOrderRestart || entry == kOrderEnd;
    for (uint16_t c = 0; c < e.channels.size(); ++c) {
        ChannelState& ch = e.channels[c];
        ch.row_offset = uint16_t(uint32_t(entry) * kPatternBytes + c * kCellBytes);
        ch.row_count = 0;
    }
}

// Scales the table's period by the sample's rate: note 0x20 has 4270, and a rate of 16896, twice
// the reference, gives 2135.
uint16_t note_period(uint16_t rate, uint16_t note) {
    if (note >= PeriodTable.size()) return 0;
    uint32_t r = rate == 0 ? kZeroRate : rate;
    uint32_t q = uint32_t(PeriodTable[note]) * kReferenceRate / r;
    return uint16_t(std::min<uint32_t>(q, 0xFFFF));
}

void period_to_step(ChannelState& ch) {
    // This also catches period 0 before the division. From 551 up, q is at most 65467, so the
    // remainder times 65536 fits in 32 bits.
    if (ch.period < kLowestPeriod) {
        ch.step = 0;
        return;
    }
    uint32_t q = kPeriodConstant / ch.period;
    uint32_t integer = q / sample_rate;
    uint32_t fraction = (q % sample_rate) * 65536u / sample_rate;
    ch.step = integer << 16 | fraction;
}

void set_tempo(Engine& e, uint16_t value) {
    // The low four bits are dropped: 0x50 gives speed 5.
    e.speed = value >> 4;
}

} // namespace engine
