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
    if (mode & kOutputSoundBlaster) dsp_ready = dsp_write(pc, pc::kDspDirectOutput);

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
    for (std::size_t n = 0; n < e.channels.size(); ++n) {
        ChannelState& c = e.channels[n];
        uint16_t product = uint16_t(uint8_t(c.volume) * e.master_volume);
        // Volumes above 64 play at 64: the table has no rows for them.
        c.mix_volume = std::min<uint8_t>(uint8_t(product >> 6), kTopVolume);
        if (e.muted_channels >> n & 1) c.mix_volume = 0;
    }
}

// ---------------------------------------------------------------- runs of samples

namespace {
// How many samples from now on pass the end test without a restart: those whose
// position, stepped on from here without a wrap, stays below sample_end. Past them
// the test is made again (the position may have wrapped below the end).
inline uint32_t samples_before_end(uint32_t position, uint32_t step, uint16_t sample_end) {
    if (step == 0) return UINT32_MAX;
    const uint64_t end = uint64_t(sample_end) << 16;
    return uint32_t(std::min<uint64_t>((end - position + step - 1) / step, UINT32_MAX));
}

// The channel's bytes of n samples into sums, from position on; the position after
// them. kFirst: the sums start here, at `bias` plus the byte; else the byte is added.
// Four at a time, each from the position before them plus its multiple of the step:
// the same positions, one addition where four were in a row.
template <bool kFirst>
inline uint32_t add_stretch(uint8_t* sums, uint32_t n, const int8_t* row, const int8_t* data,
                            uint32_t position, uint32_t step, uint8_t bias) {
    uint32_t step2 = 2 * step, step3 = 3 * step;
    // Opaque to the compiler, which would otherwise make the four positions one chain
    // of additions again.
    asm("" : "+r"(step2), "+r"(step3));
    const auto add = [&](uint8_t& sum, uint32_t at) {
        sum = uint8_t((kFirst ? bias : sum) + uint8_t(row[uint8_t(data[at >> 16])]));
    };
    uint8_t* const end = sums + n;
    for (; end - sums >= 4; sums += 4) {
        add(sums[0], position + step);
        add(sums[1], position + step2);
        add(sums[2], position + step3);
        position += step2 + step2;
        add(sums[3], position);
    }
    for (; sums < end; ++sums) {
        position += step;
        add(*sums, position);
    }
    return position;
}

// One channel's part of n samples; kFirst: the first channel's, which starts the sums
// at `bias` (and puts the bias alone where it has ended).
template <bool kFirst> void channel_run(ChannelState& c, uint8_t* sums, uint32_t n, uint8_t bias) {
    const int8_t* const row = VolumeTable[c.mix_volume].data();
    const int8_t* const data = c.sample_data;
    const uint32_t step = c.step;
    uint32_t position = c.position;
    uint32_t k = 0;
    while (k < n) {
        uint32_t stretch;
        if (uint16_t(position >> 16) >= c.sample_end) {
            // Ended (see mix): nothing more from this channel until the tick.
            if (c.loop_start >= c.sample_end) break;
            position = uint32_t(c.loop_start) << 16 | (position & 0xFFFF);
            stretch = 1;
        } else {
            stretch = std::min(samples_before_end(position, step, c.sample_end), n - k);
        }
        position = add_stretch<kFirst>(sums + k, stretch, row, data, position, step, bias);
        k += stretch;
    }
    if (kFirst) std::fill(sums + k, sums + n, bias);
    c.position = position;
}
} // namespace

void mix_run(Engine& e, uint8_t* out, uint32_t n) {
    channel_run<true>(e.channels[0], out, n, 0x80);
    for (std::size_t k = 1; k < e.channels.size(); ++k)
        channel_run<false>(e.channels[k], out, n, 0);
}

void sample_interrupt_run(pc::Pc& pc, void* engine, uint32_t due) {
    Engine& e = *static_cast<Engine*>(engine);
    const uint8_t mode = e.output_mode;
    // A DSP that is slow, absent or in the middle of a command: one at a time.
    if ((mode & kOutputSoundBlaster) && !pc.dsp_direct_ready()) {
        sample_interrupt(pc, engine);
        return;
    }
    // Up to the tick: it alone changes what the mix reads. A countdown of 0 is 65,536.
    const uint32_t countdown = e.tick_countdown ? e.tick_countdown : 65536u;
    const uint32_t n = std::min({due, countdown, kRunSamples});

    // A start request: the foreground and the tick post it between runs, so only the
    // first sample of a run can find it.
    take_start_request(e);

    // The output byte of every sample of the run.
    std::array<uint8_t, kRunSamples> out;
    mix_run(e, out.data(), n);

    // The tick falls due with the run's last sample when the countdown ends there.
    const bool tick_due = n == countdown;
    e.tick_countdown = tick_due ? e.tick_reload : uint16_t(countdown - n);

    // The level decays: one on every sample that brings the counter past 200.
    uint32_t counter = e.level_decay_counter, decays = 0;
    for (uint32_t left = n; left > 0;) {
        const uint32_t to_decay =
            counter + 1 >= kLevelDecayPeriod ? 1 : kLevelDecayPeriod - counter;
        if (to_decay > left) {
            counter += left;
            break;
        }
        left -= to_decay;
        counter = 0;
        ++decays;
    }
    e.level_decay_counter = uint16_t(counter);
    if (decays)
        for (ChannelState& c : e.channels) {
            const uint16_t level = c.channel_level.load(std::memory_order_relaxed);
            c.channel_level.store(uint16_t(level > decays ? level - decays : 0),
                                  std::memory_order_relaxed);
        }

    // The output bytes, the speaker's counts, and what each sample's device accesses
    // and end of interrupt do.
    std::array<uint8_t, kRunSamples> counts;
    if (mode & kOutputSpeaker)
        for (uint32_t k = 0; k < n; ++k) counts[k] = SpeakerTable[out[k]];
    pc.direct_outputs(n, mode & kOutputSoundBlaster ? out.data() : nullptr,
                      mode & kOutputSpeaker ? counts.data() : nullptr);

    // The run's last sample continues into the tick when it fell due.
    if (tick_due) pc.continue_into(player_tick, &e);
}

} // namespace engine
