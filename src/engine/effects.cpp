#include "engine/effects.h"

#include "engine/sequencer.h"

namespace engine {

namespace {

void reset_tremor(ChannelState& ch) {
    ch.tremor_count = 0;
    ch.tremor_on = 1;
}

void volume_slide(ChannelState& ch) {
    uint16_t x = ch.cell_param >> 4;
    uint16_t y = ch.cell_param & 0x0F;
    // With both halves set only the slide down happens.
    if (y != 0) {
        int32_t v = int32_t(ch.volume) - y;
        ch.volume = int16_t(v < 0 ? 0 : v);
    } else {
        int32_t v = int32_t(ch.volume) + x;
        ch.volume = int16_t(v >= 65 ? 64 : v);
    }
}

void tone_portamento(ChannelState& ch) {
    uint16_t target = ch.base_period;
    if (ch.period == target) return;
    uint32_t amount = uint32_t(kSlideFactor) * ch.cell_param;
    if (ch.period > target)
        ch.period = uint32_t(ch.period - target) > amount ? uint16_t(ch.period - amount) : target;
    else
        ch.period = uint32_t(target - ch.period) > amount ? uint16_t(ch.period + amount) : target;
    period_to_step(ch);
}

void vibrato(ChannelState& ch) {
    uint16_t x = ch.cell_param >> 4;
    uint16_t y = ch.cell_param & 0x0F;
    // An arithmetic shift: negative offsets round towards minus infinity.
    int32_t d = (int32_t(SineTable[ch.vibrato_pos & 63]) * y) >> 6;
    ch.period = uint16_t(int32_t(ch.base_period) + int32_t(kSlideFactor) * d);
    period_to_step(ch);
    ch.vibrato_pos = (ch.vibrato_pos + x) & 63;
}

void tremor(ChannelState& ch) {
    if (ch.tremor_count != 0) {
        --ch.tremor_count;
    } else if (ch.tremor_on != 0) {
        ch.tremor_on = 0;
        ch.volume = 0;
        ch.tremor_count = ch.cell_param & 0x0F;
    } else {
        ch.tremor_on = 1;
        ch.volume = int16_t(ch.base_volume);
        ch.tremor_count = ch.cell_param >> 4;
    }
}

// Reads row_ticks_left after the tick's decrease: the row tick plays the note, then the
// two offsets follow in thirds of the row counted from its end.
void arpeggio(const Engine& e, ChannelState& ch) {
    uint16_t q = e.row_ticks_left / 3;
    uint16_t a = q == 2 ? 0 : q == 1 ? ch.cell_param >> 4 : ch.cell_param & 0x0F;
    uint16_t semitone = uint16_t((ch.last_note & 0x0F) + a);
    uint16_t octave = ch.last_note & 0xF0;
    if (semitone >= 12) {
        semitone = uint16_t(semitone - 12);
        octave = uint16_t(octave + 0x10);
    }
    // Past octave 4 note_period finds no table entry and gives period 0.
    ch.period = note_period(ch.rate, octave | semitone);
    ch.base_period = ch.period;
    period_to_step(ch);
}

} // namespace

void row_effects(Engine& e, ChannelState& ch) {
    switch (ch.cell_effect) {
    case kSetSpeed:
        if (ch.cell_param > 10) set_tempo(e, uint16_t(ch.cell_param - 10));
        break;
    case kPositionJump:
        e.order_next = ch.cell_param;
        break;
    case kPatternBreak:
        e.new_pattern = 1;
        break;
    default:
        break;
    }
}

void tick_effects(Engine& e, ChannelState& ch) {
    switch (ch.cell_effect) {
    case kVolumeSlide:
        volume_slide(ch);
        break;
    case kPortamentoDown:
        ch.period = uint16_t(ch.period + kSlideFactor * ch.cell_param);
        period_to_step(ch);
        break;
    case kPortamentoUp:
        ch.period = uint16_t(ch.period - kSlideFactor * ch.cell_param);
        period_to_step(ch);
        break;
    case kTremor:
        tremor(ch);
        break;
    case kArpeggio:
        arpeggio(e, ch);
        break;
    default:
        reset_tremor(ch);
        if (ch.cell_effect == kTonePortamento)
            tone_portamento(ch);
        else if (ch.cell_effect == kVibrato)
            vibrato(ch);
        else
            ch.vibrato_pos = 0;
        break;
    }
}

} // namespace engine
