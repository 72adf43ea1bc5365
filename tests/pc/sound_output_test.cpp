#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "pc/pc.h"
#include "pc/sound_output.h"

namespace {

using pc::Clock;

constexpr int64_t kFrameUnits = pc::kTimerHz; // a frame in 1/48,000 clocks

struct Machine {
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    explicit Machine(bool speaker_filter = true) {
        pc->set_speaker_filter(speaker_filter);
        pc->sound_output_enable();
    }
    void at(Clock t) { pc->run_until(t); }
    void out(uint16_t port, uint8_t value) { pc->port_out(port, value); }
    void dac(uint8_t byte) {
        out(0x22C, 0x10);
        out(0x22C, byte);
    }
    void speaker_on() {
        out(0x43, 0xB0);
        out(0x42, 1);
        out(0x42, 0);
        out(0x61, pc->port_in(0x61) | 3);
        out(0x43, 0x90);
    }
    std::vector<int32_t> raw(std::size_t frames) {
        std::vector<int32_t> v(frames);
        pc->sound_render_raw(v.data(), frames);
        return v;
    }
    std::vector<int16_t> mix(std::size_t frames) {
        std::vector<int16_t> v(frames);
        pc->sound_render(v.data(), frames);
        return v;
    }
};

TEST(SoundOutput, DacByteIsHeldWhileTheDspSpeakerIsOn) {
    struct Case {
        uint8_t byte;
        bool speaker_on;
        int32_t level; // per frame, 1/256 units
    };
    const Case cases[] = {
        {0x00, true, -128 * 96 * 256}, {0x80, true, 0},  {0xFF, true, 127 * 96 * 256},
        {0x9F, true, 31 * 96 * 256},   {0xFF, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        Machine m;
        if (c.speaker_on) m.out(0x22C, 0xD1);
        m.dac(c.byte);
        m.at(100'000);
        for (int32_t v : m.raw(1000)) ASSERT_EQ(v, c.level);
    }
}

TEST(SoundOutput, ChangeInsideAFrameIsWeightedExactly) {
    Machine m;
    m.out(0x22C, 0xD1);
    m.at(25); // frame 1 covers clocks 24.858 to 49.717
    m.dac(0xFF);
    m.at(120);
    m.out(0x22C, 0xD3); // clock 120 lies in frame 4 (99.43 to 124.29)
    m.at(1000);
    std::vector<int32_t> v = m.raw(6);
    const int64_t full = 127 * 96 * 256;
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], full * (2 * kFrameUnits - 25 * 48000) / kFrameUnits);
    EXPECT_EQ(v[2], full);
    EXPECT_EQ(v[3], full);
    EXPECT_EQ(v[4], full * (120 * 48000 - 4 * kFrameUnits) / kFrameUnits);
    EXPECT_EQ(v[5], 0);
}

// One count per sample period of 132 clocks, as the engine writes them.
TEST(SoundOutput, SpeakerCountGivesItsDutyCycle) {
    struct Case {
        uint8_t count;
        uint8_t port61_bits;
    };
    for (Case c : {Case{35, 3}, Case{1, 3}, Case{75, 3}, Case{35, 1}}) {
        SCOPED_TRACE(int(c.count));
        Machine m(false); // the exact integration, without the speaker stage
        m.speaker_on();
        m.out(0x61, c.port61_bits);
        const Clock first = 132;
        const int samples = 2000;
        for (int k = 0; k < samples; ++k) {
            m.at(first + Clock(k) * 132);
            m.out(0x42, c.count);
        }
        m.at(first + Clock(samples) * 132);
        // Frames 20 to 10,000 lie inside the written span.
        const int64_t f0 = 20, f1 = 10'000;
        m.raw(f0);
        std::vector<int32_t> v = m.raw(f1 - f0);
        int64_t sum = 0;
        for (int32_t x : v) sum += x;
        // Driven (high) time in 1/48,000 clocks within the frames, sample by sample.
        int64_t driven = 0;
        if (c.port61_bits & 2) {
            for (int k = 0; k < samples; ++k) {
                int64_t rise = int64_t(first + Clock(k) * 132 + c.count) * 48000;
                int64_t next = int64_t(first + Clock(k + 1) * 132) * 48000;
                int64_t a = std::max(rise, f0 * kFrameUnits), b = std::min(next, f1 * kFrameUnits);
                if (b > a) driven += b - a;
            }
        }
        int64_t expected = -pc::kSpeakerScale * 256 * driven / kFrameUnits;
        EXPECT_NEAR(double(sum), double(expected), double(f1 - f0)); // rounding per frame
        if (c.port61_bits & 2) {
            double duty = double(driven) / double((f1 - f0) * kFrameUnits);
            EXPECT_NEAR(duty, (132.0 - c.count) / 132.0, 0.001);
        }
    }
}

// Long runs go through the headless host, which drains the queue as time passes.
struct LongRun {
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> pc;
    explicit LongRun(bool speaker_filter) {
        host.capture_mix = true;
        pc = std::make_unique<pc::Pc>(host);
        pc->set_speaker_filter(speaker_filter);
    }
};

TEST(SoundOutput, SilenceGivesNoDc) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "speaker stage on" : "speaker stage off");
        {
            LongRun sb(filter); // the Sound Blaster's silence is exactly zero
            sb.pc->port_out(0x22C, 0xD1);
            for (int k = 1; k <= 9000; ++k) {
                sb.host.advance_to(*sb.pc, Clock(k) * 132);
                sb.pc->port_out(0x22C, 0x10);
                sb.pc->port_out(0x22C, 0x80);
            }
            ASSERT_GT(sb.host.mix.size(), 40'000u);
            EXPECT_TRUE(std::all_of(sb.host.mix.begin(), sb.host.mix.end(),
                                    [](int16_t x) { return x == 0; }));
        }
        LongRun spk(filter); // the speaker's silence, count 35: the offset goes
        spk.pc->port_out(0x43, 0xB0);
        spk.pc->port_out(0x42, 1);
        spk.pc->port_out(0x42, 0);
        spk.pc->port_out(0x61, 3);
        spk.pc->port_out(0x43, 0x90);
        for (int k = 1; k <= 9040; ++k) {
            spk.host.advance_to(*spk.pc, Clock(k) * 132);
            spk.pc->port_out(0x42, 35);
        }
        const std::vector<int16_t>& mix = spk.host.mix;
        ASSERT_GT(mix.size(), 9600u + 24'000u);
        // From 0.2 s on, when the filters have settled.
        std::vector<int16_t> v(mix.begin() + 9600, mix.begin() + 9600 + 24'000);
        int64_t sum = 0;
        for (int16_t x : v) sum += x;
        EXPECT_NEAR(double(sum) / double(v.size()), 0.0, 2.0);
        // The raw pulses keep the carrier; the cone all but loses it. What is left is
        // the carrier's harmonics above 24 kHz, which the frames fold down.
        auto [lo, hi] = std::minmax_element(v.begin(), v.end());
        if (filter)
            EXPECT_LT(*hi - *lo, 1000);
        else
            EXPECT_GT(*hi - *lo, 4000) << "the carrier";
    }
    // Undriven, the cone sits at the mean of its duty cycle: a large offset.
    Machine raw(false);
    raw.speaker_on();
    for (int k = 1; k <= 400; ++k) {
        raw.at(Clock(k) * 132);
        raw.out(0x42, 35);
    }
    raw.at(401 * 132);
    std::vector<int32_t> r = raw.raw(2000);
    int64_t raw_sum = 0;
    for (int32_t x : r) raw_sum += x;
    EXPECT_LT(raw_sum / int64_t(r.size()) / 256, -10'000);
}

// The headless host renders in slices; slicing changes nothing. (The twin renders
// once at the end, so its queue holds the whole run: kept below its capacity.) One
// output comes in halfway: until then the sliced render leaves the other's share out,
// the twin never does.
TEST(SoundOutput, HeadlessMixEqualsOneBlockRender) {
    for (bool filter : {false, true})
        for (bool speaker_first : {false, true}) {
            SCOPED_TRACE(std::string(filter ? "stage on" : "stage off") +
                         (speaker_first ? ", speaker first" : ", DSP first"));
            LongRun sliced(filter);
            pc::Pc& pc = *sliced.pc;
            Machine twin(filter);
            auto both = [&](uint16_t port, uint8_t value) {
                pc.port_out(port, value);
                twin.out(port, value);
            };
            auto speaker_on = [&] {
                both(0x43, 0xB0);
                both(0x42, 1);
                both(0x42, 0);
                both(0x61, 3);
                both(0x43, 0x90);
            };
            if (speaker_first)
                speaker_on();
            else
                both(0x22C, 0xD1);
            for (int k = 1; k <= 1300; ++k) {
                Clock t = Clock(k) * 132;
                sliced.host.advance_to(pc, t);
                twin.at(t);
                if (k == 650) {
                    if (speaker_first)
                        both(0x22C, 0xD1);
                    else
                        speaker_on();
                }
                uint8_t byte = uint8_t(k * 37);
                both(0x42, uint8_t(1 + byte % 75));
                both(0x22C, 0x10);
                both(0x22C, byte);
            }
            const Clock end = 1301 * 132;
            sliced.host.advance_to(pc, end);
            twin.at(end);
            const std::vector<int16_t>& mix = sliced.host.mix;
            ASSERT_EQ(mix.size(), std::size_t(end * 48000 / pc::kTimerHz));
            EXPECT_EQ(mix, twin.mix(mix.size()));
            EXPECT_EQ(pc.sound_output().events.dropped, 0u);
        }
}

// Rendered one frame a call or in one block, the frames are the same: a block takes
// runs of steady frames at once, and with the speaker stage, once the stage has
// settled in a long one; a single frame never does.
TEST(SoundOutput, FrameByFrameEqualsOneBlock) {
    for (bool filter : {false, true}) {
        SCOPED_TRACE(filter ? "stage on" : "stage off");
        Machine one(filter), block(filter);
        auto both = [&](uint16_t port, uint8_t value) {
            one.out(port, value);
            block.out(port, value);
        };
        both(0x22C, 0xD1);
        both(0x43, 0xB0);
        both(0x42, 1);
        both(0x42, 0);
        both(0x61, 3);
        both(0x43, 0x90);
        for (int k = 1; k <= 200; ++k) {
            // Changes far apart, so that long steady runs lie between them; the last
            // one 0.2 s long.
            Clock t = Clock(k) * 997;
            one.at(t);
            block.at(t);
            uint8_t byte = uint8_t(k * 53);
            if (k % 3) both(0x42, uint8_t(1 + byte % 75));
            both(0x22C, 0x10);
            both(0x22C, byte);
        }
        const Clock end = 200 * 997 + host::seconds(0.2);
        one.at(end);
        block.at(end);
        const std::size_t frames = std::size_t(end * 48000 / pc::kTimerHz);
        std::vector<int16_t> single;
        for (std::size_t i = 0; i < frames; ++i) single.push_back(one.mix(1)[0]);
        EXPECT_EQ(single, block.mix(frames));
    }
}

// Without the stage the mix is the DC filter, as its formula gives it, over the raw
// frames, clamped to 16 bits: also where a jump from the top of the DAC to the bottom
// with the cone driven overshoots the range for a while inside a steady run.
TEST(SoundOutput, MixIsTheDcFilterOverTheRawFramesClamped) {
    Machine mixed(false), raw(false);
    auto both = [&](uint16_t port, uint8_t value) {
        mixed.out(port, value);
        raw.out(port, value);
    };
    both(0x22C, 0xD1);
    both(0x22C, 0x10);
    both(0x22C, 0xFF);
    both(0x43, 0xB0);
    both(0x42, 1);
    both(0x42, 0);
    both(0x61, 1); // the channel gated, the cone not yet driven
    const Clock jump = host::seconds(0.1), end = host::seconds(0.2);
    mixed.at(jump);
    raw.at(jump);
    both(0x61, 3);
    both(0x22C, 0x10);
    both(0x22C, 0x00);
    mixed.at(end);
    raw.at(end);
    const std::size_t frames = std::size_t(end * 48000 / pc::kTimerHz);
    const std::vector<int16_t> mix = mixed.mix(frames);
    const std::vector<int32_t> in = raw.raw(frames);
    int64_t last = 0, dc = 0;
    std::size_t clamped = 0;
    for (std::size_t i = 0; i < frames; ++i) {
        dc = in[i] - last + dc - (dc >> 8);
        last = in[i];
        const int64_t out = std::clamp<int64_t>(dc >> 8, -32768, 32767);
        if (out != dc >> 8) ++clamped;
        ASSERT_EQ(mix[i], out) << i;
    }
    EXPECT_GT(clamped, 10u);
}

// ---------------------------------------------------------------- the queue

TEST(SoundEventQueue, InOrderStampsNeverGoBackFullQueueDrops) {
    auto q = std::make_unique<pc::SoundEventQueue>();
    using K = pc::SoundEvent::Kind;
    pc::sound_event_push(*q, {100, K::Dac, 1});
    pc::sound_event_push(*q, {90, K::Dac, 2}); // a lagging clock
    pc::sound_event_push(*q, {200, K::Port61, 3});
    std::vector<std::pair<Clock, uint8_t>> got;
    while (const pc::SoundEvent* e = pc::sound_event_peek(*q)) {
        got.emplace_back(e->time, e->value);
        pc::sound_event_pop(*q);
    }
    EXPECT_EQ(got, (std::vector<std::pair<Clock, uint8_t>>{{100, 1}, {100, 2}, {200, 3}}));

    for (uint32_t i = 0; i < pc::SoundEventQueue::kCapacity + 5; ++i)
        pc::sound_event_push(*q, {300 + i, K::Dac, uint8_t(i)});
    EXPECT_EQ(q->dropped, 5u);
    uint32_t n = 0;
    while (const pc::SoundEvent* e = pc::sound_event_peek(*q)) {
        EXPECT_EQ(e->value, uint8_t(n));
        pc::sound_event_pop(*q);
        ++n;
    }
    EXPECT_EQ(n, pc::SoundEventQueue::kCapacity);
}

} // namespace
