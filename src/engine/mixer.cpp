#include "engine/mixer.h"

#include <algorithm>

#include "engine/devices.h"
#include "engine/sequencer.h"

namespace engine {

namespace {
// Inlined into sample_interrupt: straight-line code for the four channels.
[[gnu::always_inline]] inline uint8_t mix(Engine& e) {
    uint8_t sum = 0;
#pragma GCC unroll 4
    for (ChannelState& c : e.channels) {
        uint32_t position = c.position;
        if (uint16_t(position >> 16) >= c.sample_end) {
            // No loop (0xFFFF) and a loop that starts at or past its end both end the
            // sample here: the restart would fetch behind loop_start, which may lie
            // outside the sample region.
            if (c.loop_start >= c.sample_end) continue;
            position = uint32_t(c.loop_start) << 16 | (position & 0xFFFF);
        }
        // The 16.16 addition: the fraction's carry goes into the integer word, which
        // wraps at 65,536.
        position += c.step;
        c.position = position;
        uint8_t byte = uint8_t(c.sample_data[position >> 16]);
        sum = uint8_t(sum + uint8_t(VolumeTable[c.mix_volume][byte]));
    }
    return sum;
}
} // namespace

uint8_t mix_channels(Engine& e) {
    return mix(e);
}

void sample_interrupt(pc::Pc& pc, void* engine) {
    Engine& e = *static_cast<Engine*>(engine);
    const uint8_t mode = e.output_mode;
    bool dsp_ready = false;
    if (mode & kOutputSoundBlaster) dsp_ready = dsp_write(pc, 0x10);

    take_start_request(e);

    const uint8_t sum = mix(e);

    bool tick_due = false;
    if (--e.tick_countdown == 0) {
        e.tick_countdown = e.tick_reload;
        tick_due = true;
    }

    if (++e.level_decay_counter >= kLevelDecayPeriod) {
        e.level_decay_counter = 0;
        for (ChannelState& c : e.channels) {
            uint16_t level = c.channel_level.load(std::memory_order_relaxed);
            if (level != 0) c.channel_level.store(level - 1, std::memory_order_relaxed);
        }
    }

    const uint8_t out = uint8_t(sum + 0x80);
    if (mode & kOutputSpeaker) speaker_write(pc, SpeakerTable[out]);
    // A data byte without its command would reach the DSP as a command.
    if (dsp_ready) dsp_write(pc, out);
    interrupt_ack(pc);

    if (tick_due) pc.continue_into(player_tick, &e);
}

void player_tick(pc::Pc&, void* engine) {
    Engine& e = *static_cast<Engine*>(engine);
    sequence_tick(e);
    for (ChannelState& c : e.channels) {
        uint16_t product = uint16_t(uint8_t(c.volume) * e.master_volume);
        // Volumes above 64 play at 64: the table has no rows for them.
        c.mix_volume = std::min<uint8_t>(uint8_t(product >> 6), kTopVolume);
    }
}

} // namespace engine
