// The output model's walk from change to change (pc/sound_output.cpp), with its short
// ways, against the plainest model of the same sums: each frame integrated on its own
// over the events inside it, through the timer's and the gate's own routines, then the
// speaker stage or the DC filter frame by frame. Random event streams, rendered in
// random pieces as a host would, with the stage on and off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/sound_output.h"
#include "pc/speaker_gate.h"
#include "pc/timer.h"

namespace {

using pc::Clock;
using pc::SoundEvent;
using Kind = SoundEvent::Kind;

constexpr int64_t kUnits = pc::kTimerHz; // a frame in 1/48,000 clocks

// The reference: one frame at a time, every piece between two events measured.
struct Reference {
    pc::SoundLine line;
    std::vector<SoundEvent> events;
    std::size_t next_event = 0;
    uint64_t frame = 0;
    pc::SpeakerStage stage;
    int64_t last_in = 0, dc = 0;
    bool filter = true;

    static int64_t dac_level(const pc::SoundLine& l) {
        return l.dsp_speaker_on ? int64_t(l.dac) - 0x80 : 0;
    }
    void apply(const SoundEvent& e) {
        switch (e.kind) {
        case Kind::Timer2Control:
            pc::timer2_control(line.timer2, pc::timer_decode(e.value));
            break;
        case Kind::Timer2Write: {
            uint32_t count;
            pc::timer2_write(line.timer2, e.value, e.time, &count);
            break;
        }
        case Kind::Port61:
            pc::speaker_gate_write(line.gate, line.timer2, e.value, e.time);
            break;
        case Kind::Dac:
            line.dac = e.value;
            break;
        case Kind::DspSpeaker:
            line.dsp_speaker_on = e.value != 0;
            break;
        case Kind::DacRun: // the reference has its bytes as Dac events
            break;
        }
    }
    // The next frame's level, raw (1/256 units) and as the mix puts it out, with the
    // speaker's share staged or not as the rendering decides it for this call.
    std::pair<int32_t, int16_t> next(bool staged, bool dac_heard) {
        const uint64_t start = frame * kUnits, end = start + kUnits;
        uint64_t cursor = start;
        int64_t dac = 0;
        uint64_t driven = 0;
        auto integrate = [&](uint64_t to) {
            dac += dac_level(line) * int64_t(to - cursor);
            if (pc::speaker_driven(line.gate.value))
                driven += pc::timer2_high_time(line.timer2, cursor, to, pc::kSoundFrameHz);
            cursor = to;
        };
        for (; next_event < events.size(); ++next_event) {
            const uint64_t at = events[next_event].time * pc::kSoundFrameHz;
            if (at >= end) break;
            if (at > cursor) integrate(at);
            apply(events[next_event]);
        }
        integrate(end);
        ++frame;
        int64_t raw, out;
        if (!staged) {
            raw = (dac * pc::kDacScale - int64_t(driven) * pc::kSpeakerScale) * 256 / kUnits;
            dc = raw - last_in + dc - (dc >> 8);
            last_in = raw;
            out = dc;
        } else if (dac_heard) {
            // The DC filter takes the DAC's share alone; the stage takes the speaker's
            // offset itself.
            const int64_t share = pc::speaker_stage(stage, int64_t(driven));
            const int64_t level = dac * (pc::kDacScale * 256) / kUnits;
            raw = level + share;
            dc = level - last_in + dc - (dc >> 8);
            last_in = level;
            out = dc + share;
        } else {
            raw = out = pc::speaker_stage(stage, int64_t(driven));
        }
        return {int32_t(raw), int16_t(std::clamp<int64_t>(out >> 8, -32768, 32767))};
    }
};

struct Random {
    uint32_t seed;
    uint32_t operator()(uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return uint32_t((uint64_t(seed >> 8) * n) >> 24);
    }
};

// A stream of events as the machine would queue them: mostly a count a sample with the
// DAC's byte beside it, now and then a mode, the gate, the DSP speaker, a pause.
SoundEvent random_event(Random& r, Clock& t) {
    // Now and then a pause longer than a count of 65,536 runs.
    const uint32_t gap = r(100);
    t += gap < 10   ? 0
         : gap < 70 ? 132
         : gap < 90 ? r(60)
         : gap < 99 ? 500 + r(4000)
                    : 65'000 + r(2000);
    const uint32_t k = r(100);
    if (k < 40) return {t, Kind::Timer2Write, uint8_t(r(8) == 0 ? 0 : r(3) ? 1 + r(130) : r(256))};
    if (k < 75) return {t, Kind::Dac, uint8_t(r(256))};
    if (k < 83) {
        const uint8_t modes[] = {0x90, 0x90, 0xB0, 0xA0, 0x96, 0x80, 0xD0, 0x10};
        return {t, Kind::Timer2Control, modes[r(8)]};
    }
    if (k < 93) return {t, Kind::Port61, uint8_t(r(3) ? 3 : r(4))};
    return {t, Kind::DspSpeaker, uint8_t(r(3) ? 1 : 0)};
}

void check_stream(uint32_t seed, bool filter, bool raw) {
    SCOPED_TRACE("seed " + std::to_string(seed) + (filter ? ", stage on" : ", stage off") +
                 (raw ? ", raw" : ", mix"));
    Random r{seed};
    auto out = std::make_unique<pc::SoundOutput>();
    out->speaker_filter = filter;
    pc::SoundLine line;
    line.timer2.input.access = 1;
    line.gate.value = uint8_t(r(4));
    line.timer2.gate = (line.gate.value & 1) != 0;
    line.dsp_speaker_on = r(2);
    const Clock begin = 1000 + r(100'000);
    pc::sound_output_start(*out, line, begin);
    Reference ref{line};
    ref.frame = out->next_sound_frame;
    ref.filter = filter;
    Clock t = begin;
    for (int round = 0; round < 60; ++round) {
        for (uint32_t n = r(120); n > 0; --n) {
            if (r(12) == 0) {
                // A run of the DSP's bytes as the sample interrupts hand it over, the
                // same as its bytes one event each.
                const uint32_t count = 1 + r(3) * r(300), period = r(4) ? 132 : 1 + r(400);
                std::vector<uint8_t> bytes(count);
                for (uint8_t& b : bytes) b = uint8_t(r(256));
                t += r(140);
                ASSERT_TRUE(pc::sound_event_dac_run(out->events, t, period, bytes.data(), count));
                for (uint32_t k = 0; k < count; ++k)
                    ref.events.push_back({t + Clock(k) * period, Kind::Dac, bytes[k]});
                t += Clock(count - 1) * period;
                continue;
            }
            const SoundEvent e = random_event(r, t);
            pc::sound_output_queue(*out, e);
            ref.events.push_back(out->events.ring[(out->events.head - 1) % 4096]);
        }
        // Up to the last event, sometimes a little beyond it: the next events then come
        // late, stamped before the frames already rendered.
        const uint64_t upto = (t + r(3) * r(300)) * pc::kSoundFrameHz / pc::kTimerHz;
        const std::size_t frames = std::size_t(std::max(upto, ref.frame) - ref.frame);
        const bool staged = filter && out->cone_heard;
        const bool dac_heard = out->dac_heard;
        std::vector<int32_t> got_raw(frames);
        std::vector<int16_t> got_mix(frames);
        // The same frames in one call or in a few.
        for (std::size_t done = 0; done < frames;) {
            const std::size_t n = std::min(frames - done, std::size_t(1 + r(3) * r(700)));
            if (raw)
                pc::sound_output_render_raw(*out, got_raw.data() + done, n);
            else
                pc::sound_output_render(*out, got_mix.data() + done, n);
            done += n;
        }
        for (std::size_t i = 0; i < frames; ++i) {
            const auto [want_raw, want_mix] = ref.next(staged, dac_heard);
            if (raw)
                ASSERT_EQ(got_raw[i], want_raw) << "frame " << ref.frame - 1;
            else
                ASSERT_EQ(got_mix[i], want_mix) << "frame " << ref.frame - 1;
        }
        ASSERT_EQ(out->next_sound_frame, ref.frame);
    }
    EXPECT_EQ(out->events.dropped, 0u);
}

// The walk does what the frame-by-frame integration does, to the last bit, with every
// kind of event: the short ways for a count byte and the DAC's byte, runs of whole
// frames (short ones frame by frame with the stage), a settled stage, late events.
TEST(SoundOutputWalk, EqualsTheFrameByFrameIntegration) {
    for (uint32_t seed = 1; seed <= 40; ++seed)
        for (bool filter : {false, true})
            for (bool raw : {false, true}) check_stream(seed, filter, raw);
}

} // namespace

namespace {

// A run that does not fit, or would put a stamp before the last one, is refused whole:
// the machine then queues its bytes one event each.
TEST(SoundOutputWalk, ARunThatCannotGoInIsRefusedWhole) {
    struct Case {
        const char* name;
        uint32_t before; // bytes queued in runs of 500 beforehand
        Clock first;
        uint32_t period, n;
        bool taken;
    };
    const Case cases[] = {
        {"an empty queue", 0, 1000, 132, 512, true},
        {"no bytes", 0, 1000, 132, 0, false},
        {"no period", 0, 1000, 0, 2, false},
        {"more than a run holds", 0, 1000, 132, 70'000, false},
        {"the bytes' ring all but full", 7500, 10'000'000, 132, 692, true},
        {"the bytes' ring full", 7500, 10'000'000, 132, 693, false},
        {"stamped before the last", 500, 1000, 132, 4, false},
    };
    std::vector<uint8_t> bytes(70'000, 0x90);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = std::make_unique<pc::SoundOutput>();
        for (uint32_t k = 0; k < c.before / 500; ++k)
            ASSERT_TRUE(
                pc::sound_event_dac_run(out->events, Clock(k) * 70'000, 132, bytes.data(), 500));
        const uint32_t head = out->events.head, byte_head = out->events.byte_head;
        EXPECT_EQ(pc::sound_event_dac_run(out->events, c.first, c.period, bytes.data(), c.n),
                  c.taken);
        EXPECT_EQ(out->events.head, head + (c.taken ? 1 : 0));
        EXPECT_EQ(out->events.byte_head, byte_head + (c.taken ? c.n : 0));
    }
}

} // namespace
