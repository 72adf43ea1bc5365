#include "pc/sound_output.h"

#include <algorithm>

namespace pc {

namespace {

// Times inside the rendering are counted in 1/kOutputRate input clocks, so that every
// frame boundary and every event falls on a whole unit.
constexpr uint64_t kFrameUnits = kTimerHz;

[[gnu::always_inline]] inline void apply(SoundLine& line, const SoundEvent& e) {
    switch (e.kind) {
    case SoundEvent::Kind::Timer2Control:
        timer2_control(line.timer2, timer_decode(e.value));
        return;
    case SoundEvent::Kind::Timer2Write: {
        uint32_t count;
        timer2_write(line.timer2, e.value, e.time, &count);
        return;
    }
    case SoundEvent::Kind::Port61:
        speaker_gate_write(line.gate, line.timer2, e.value, e.time);
        return;
    case SoundEvent::Kind::Dac:
        line.dac = e.value;
        return;
    case SoundEvent::Kind::DspSpeaker:
        line.dsp_speaker_on = e.value != 0;
        return;
    }
}

struct Sums {
    int64_t dac = 0;     // level x units
    uint64_t driven = 0; // units with the cone driven
};

[[gnu::always_inline]] inline void integrate(const SoundLine& line, uint64_t from, uint64_t to,
                                             Sums& sums) {
    if (to <= from) return;
    if (line.dsp_speaker_on) sums.dac += int64_t(int32_t(line.dac) - 0x80) * int64_t(to - from);
    if (speaker_driven(line.gate.value))
        sums.driven += timer2_high_time(line.timer2, from, to, kOutputRate);
}

// Whether the line holds one level from unit `at` on until the next event.
[[gnu::always_inline]] inline bool steady(const SoundLine& line, uint64_t at) {
    return line.timer2.phase != TimerChannel2::Phase::Counting ||
           line.timer2.low_until * kOutputRate <= at;
}

// A steady line's parts: the DAC's share in 1/256 output units, and whether the cone
// is driven.
[[gnu::always_inline]] inline int64_t steady_dac(const SoundLine& line) {
    return line.dsp_speaker_on ? int64_t(int32_t(line.dac) - 0x80) * (kDacScale * 256) : 0;
}
[[gnu::always_inline]] inline bool steady_driven(const SoundLine& line) {
    return speaker_driven(line.gate.value) && line.timer2.phase != TimerChannel2::Phase::Waiting &&
           line.timer2.phase != TimerChannel2::Phase::Held;
}

// The sums of the next frame, one that the rendering found not steady: integrated
// exactly over its events.
Sums next_frame_sums(SoundOutput& s) {
    uint64_t start = s.next_frame * kFrameUnits;
    uint64_t end = start + kFrameUnits;
    ++s.next_frame;
    uint64_t cursor = start;
    Sums sums;
    for (const SoundEvent* e = sound_event_peek(s.events); e; e = sound_event_peek(s.events)) {
        uint64_t at = e->time * kOutputRate;
        if (at >= end) break;
        if (at > cursor) {
            integrate(s.line, cursor, at, sums);
            cursor = at;
        }
        apply(s.line, *e);
        sound_event_pop(s.events);
    }
    integrate(s.line, cursor, end, sums);
    return sums;
}

// How many of the next `left` frames begin on a steady line and end before the next
// event, so that they hold one level.
[[gnu::always_inline]] inline uint64_t steady_run(const SoundOutput& s, std::size_t left) {
    const uint64_t start = s.next_frame * kFrameUnits;
    if (!steady(s.line, start)) return 0;
    uint64_t run = left;
    if (const SoundEvent* e = sound_event_peek(s.events)) {
        const uint64_t at = e->time * kOutputRate;
        run = std::min<uint64_t>(run, at > start ? (at - start) / kFrameUnits : 0);
    }
    return run;
}

// The exact means of the next `frames` frames, the two shares summed, in 1/256 output
// units: sink.one(level) for one frame, sink.run(level, n) for n frames at one level.
// Steady runs go out without a look at the queue for each frame.
template <class Sink> void render_exact(SoundOutput& s, std::size_t frames, Sink& sink) {
    for (std::size_t i = 0; i < frames;) {
        if (const uint64_t run = steady_run(s, frames - i)) {
            s.next_frame += run;
            i += std::size_t(run);
            const int64_t dac = steady_dac(s.line);
            sink.run(dac - (steady_driven(s.line) ? kSpeakerScale * 256 : 0), std::size_t(run));
            continue;
        }
        const Sums sums = next_frame_sums(s);
        const int64_t total = sums.dac * kDacScale - int64_t(sums.driven) * kSpeakerScale;
        sink.one(total * 256 / int64_t(kFrameUnits));
        ++i;
    }
}

// The runs long enough to look whether the speaker stage has settled.
constexpr uint64_t kSettledRun = 8;

// The same frames with the speaker's share through the speaker stage, the DAC's share
// (when kDac) and the stage's output kept apart: sink.one(dac, share), sink.run(dac,
// share, n). In steady runs the stage still moves, until a step leaves it as it was.
template <bool kDac, class Sink>
void render_staged(SoundOutput& s, std::size_t frames, Sink& sink) {
    // In a local, which the compiler can keep in registers.
    SpeakerStage stage = s.stage;
    for (std::size_t i = 0; i < frames;) {
        if (uint64_t run = steady_run(s, frames - i)) {
            s.next_frame += run;
            i += std::size_t(run);
            const int64_t dac = kDac ? steady_dac(s.line) : 0;
            const int64_t driven = steady_driven(s.line) ? int64_t(kFrameUnits) : 0;
            // Short runs, the gaps between the speaker's pulses, are not worth the look.
            for (; run >= kSettledRun; --run) {
                const SpeakerStage before = stage;
                const int64_t share = speaker_stage(stage, driven);
                if (stage == before) {
                    sink.template run<kDac>(dac, share, std::size_t(run));
                    run = 0;
                    break;
                }
                sink.template one<kDac>(dac, share);
            }
            for (; run > 0; --run) sink.template one<kDac>(dac, speaker_stage(stage, driven));
            continue;
        }
        const Sums sums = next_frame_sums(s);
        const int64_t dac = kDac ? sums.dac * (kDacScale * 256) / int64_t(kFrameUnits) : 0;
        sink.template one<kDac>(dac, speaker_stage(stage, int64_t(sums.driven)));
        ++i;
    }
    s.stage = stage;
}

// The frames as set: exact unless the stage is on and the cone has been driven, and
// without the DAC's share until the DSP speaker has been on. A share never heard is
// exactly zero, so leaving it out changes nothing but the work.
template <class Sink> void render_frames(SoundOutput& s, std::size_t frames, Sink& sink) {
    if (!s.speaker_filter || !s.cone_heard)
        render_exact(s, frames, sink);
    else if (s.dac_heard)
        render_staged<true>(s, frames, sink);
    else
        render_staged<false>(s, frames, sink);
}

// sound_output_render_raw's: the levels as they are.
struct RawSink {
    int32_t* out;
    void one(int64_t level) { *out++ = int32_t(level); }
    void run(int64_t level, std::size_t n) { out = std::fill_n(out, n, int32_t(level)); }
    template <bool kDac> void one(int64_t dac, int64_t share) { one(dac + share); }
    template <bool kDac> void run(int64_t dac, int64_t share, std::size_t n) {
        run(dac + share, n);
    }
};

[[gnu::always_inline]] inline int16_t clamp16(int64_t level) {
    return int16_t(std::clamp<int64_t>(level >> 8, -32768, 32767));
}

// sound_output_render's: a one-pole DC filter, corner near 30 Hz, which keeps the
// speaker's carrier and the song and drops the offset of the speaker's resting duty
// cycle. With the speaker stage it takes the DAC's share alone: the stage takes the
// speaker's offset itself.
struct MixSink {
    int16_t* out;
    int64_t last_in;
    int64_t dc;
    [[gnu::always_inline]] void step(int64_t in) {
        dc = in - last_in + dc - (dc >> 8);
        last_in = in;
    }
    // The same step with the input unchanged.
    [[gnu::always_inline]] void hold() { dc -= dc >> 8; }
    void one(int64_t level) {
        step(level);
        *out++ = clamp16(dc);
    }
    void run(int64_t level, std::size_t n) {
        one(level);
        for (std::size_t k = 1; k < n; ++k) {
            hold();
            *out++ = clamp16(dc);
        }
    }
    template <bool kDac> void one(int64_t dac, int64_t share) {
        if constexpr (kDac) step(dac);
        *out++ = clamp16(kDac ? dc + share : share);
    }
    template <bool kDac> void run(int64_t dac, int64_t share, std::size_t n) {
        if constexpr (kDac) {
            one<true>(dac, share);
            for (std::size_t k = 1; k < n; ++k) {
                hold();
                *out++ = clamp16(dc + share);
            }
        } else {
            out = std::fill_n(out, n, clamp16(share));
        }
    }
};

} // namespace

void sound_output_start(SoundOutput& s, const SoundLine& line, Clock t) {
    s.line = line;
    s.next_frame = t * kOutputRate / kTimerHz;
    s.dc_last_in = 0;
    s.dc_out = 0;
    s.stage = SpeakerStage{};
    s.dac_heard = line.dsp_speaker_on;
    s.cone_heard = speaker_driven(line.gate.value);
    s.events.tail.store(s.events.head.load());
    s.enabled = true;
}

void sound_output_render_raw(SoundOutput& s, int32_t* out, std::size_t frames) {
    RawSink sink{out};
    render_frames(s, frames, sink);
}

void sound_output_render(SoundOutput& s, int16_t* out, std::size_t frames) {
    MixSink sink{out, s.dc_last_in, s.dc_out};
    render_frames(s, frames, sink);
    s.dc_last_in = sink.last_in;
    s.dc_out = sink.dc;
}

} // namespace pc
