#include "pc/sound_output.h"

#include <algorithm>

namespace pc {

namespace {

// Times inside the rendering are counted in 1/kOutputRate input clocks, so that every
// frame boundary and every event falls on a whole unit.
constexpr uint64_t kFrameUnits = kTimerHz;

struct Sums {
    int64_t dac = 0;     // level x units
    uint64_t driven = 0; // units with the cone driven
};

// What the line puts out between two events, as the rendering keeps it at hand: the
// DAC's level (held byte - 0x80, while the DSP speaker is on), whether port 0x61 lets
// channel 2 drive the cone, and the unit from which channel 2's output is high: 0 when
// it is high already, never while it waits low for a count or is held by its gate.
struct Levels {
    int64_t dac;
    bool cone;
    uint64_t rise;
};
constexpr uint64_t kNever = ~uint64_t(0);
[[gnu::always_inline]] inline int64_t dac_level(const SoundLine& line) {
    return line.dsp_speaker_on ? int64_t(int32_t(line.dac) - 0x80) : 0;
}
[[gnu::always_inline]] inline uint64_t rise(const TimerChannel2& ch) {
    return ch.phase == TimerChannel2::Phase::High       ? 0
           : ch.phase == TimerChannel2::Phase::Counting ? ch.low_until * kOutputRate
                                                        : kNever;
}
[[gnu::always_inline]] inline Levels levels(const SoundLine& line) {
    return {dac_level(line), speaker_driven(line.gate.value), rise(line.timer2)};
}

// An event replayed into the line; `now` follows it.
[[gnu::always_inline]] inline void apply(SoundLine& line, Levels& now, const SoundEvent& e) {
    switch (e.kind) {
    case SoundEvent::Kind::Timer2Control:
        timer2_control(line.timer2, timer_decode(e.value));
        now.rise = rise(line.timer2);
        return;
    case SoundEvent::Kind::Timer2Write: {
        uint32_t count;
        timer2_write(line.timer2, e.value, e.time, &count);
        now.rise = rise(line.timer2);
        return;
    }
    case SoundEvent::Kind::Port61:
        speaker_gate_write(line.gate, line.timer2, e.value, e.time);
        now.cone = speaker_driven(line.gate.value);
        now.rise = rise(line.timer2);
        return;
    case SoundEvent::Kind::Dac:
        line.dac = e.value;
        now.dac = dac_level(line);
        return;
    case SoundEvent::Kind::DspSpeaker:
        line.dsp_speaker_on = e.value != 0;
        now.dac = dac_level(line);
        return;
    }
}

// With the cone driven, its share is timer2_high_time over [from, to).
[[gnu::always_inline]] inline void integrate(Levels at, uint64_t from, uint64_t to, Sums& sums) {
    sums.dac += at.dac * int64_t(to - from);
    if (at.cone && to > at.rise) sums.driven += to - std::max(from, at.rise);
}

// Whether the line holds one level from unit `at` on until the next event.
[[gnu::always_inline]] inline bool steady(Levels now, uint64_t at) {
    return now.rise <= at || now.rise == kNever;
}

// A steady line's parts: the DAC's share in 1/256 output units, and whether the cone
// is driven.
[[gnu::always_inline]] inline int64_t steady_dac(Levels now) {
    return now.dac * (kDacScale * 256);
}
[[gnu::always_inline]] inline bool steady_driven(Levels now) {
    return now.cone && now.rise != kNever;
}

// The queue as one rendering reads it: the writer's head taken once (what the frames
// to render need is in by then), the events taken from a tail of its own, which goes
// back to the queue at the end. The next event's time in units and the frame it falls
// in: never, where there is none.
struct EventReader {
    SoundEventQueue& q;
    uint32_t tail = q.tail.load(std::memory_order_relaxed);
    const uint32_t head = q.head.load(std::memory_order_acquire);
    uint64_t at = 0, at_frame = 0;

    explicit EventReader(SoundEventQueue& queue) : q(queue) { look(); }
    void look() {
        at = tail == head ? ~uint64_t(0)
                          : q.ring[tail % SoundEventQueue::kCapacity].time * kOutputRate;
        at_frame = at / kFrameUnits;
    }
    const SoundEvent& event() const { return q.ring[tail % SoundEventQueue::kCapacity]; }
    void pop() {
        ++tail;
        look();
    }
    ~EventReader() { q.tail.store(tail, std::memory_order_release); }
    EventReader(const EventReader&) = delete;
    EventReader& operator=(const EventReader&) = delete;
};

// The sums of frame `frame`, one that the rendering found not steady: integrated
// exactly over its events, which `now` follows.
[[gnu::always_inline]] inline Sums frame_sums(SoundLine& line, Levels& now, EventReader& events,
                                              uint64_t frame) {
    uint64_t cursor = frame * kFrameUnits;
    const uint64_t end = cursor + kFrameUnits;
    Sums sums;
    for (; events.at_frame <= frame; events.pop()) {
        if (events.at > cursor) {
            integrate(now, cursor, events.at, sums);
            cursor = events.at;
        }
        apply(line, now, events.event());
    }
    integrate(now, cursor, end, sums);
    return sums;
}

// How many of the next `left` frames, from frame `frame` on, begin on a steady line
// and end before the next event, so that they hold one level.
[[gnu::always_inline]] inline uint64_t steady_run(Levels now, const EventReader& events,
                                                  uint64_t frame, uint64_t left) {
    if (events.at_frame <= frame || !steady(now, frame * kFrameUnits)) return 0;
    return std::min(left, events.at_frame - frame);
}

// The exact means of the next `frames` frames, the two shares summed, in 1/256 output
// units: sink.one(level) for one frame, sink.run(level, n) for n frames at one level.
// Steady runs go out without a look at the queue for each frame.
template <class Sink> void render_exact(SoundOutput& s, std::size_t frames, Sink& sink) {
    // In locals, which the compiler can keep in registers.
    SoundLine line = s.line;
    Levels now = levels(line);
    EventReader events{s.events};
    uint64_t frame = s.next_frame;
    const uint64_t last = frame + frames;
    while (frame < last) {
        if (const uint64_t run = steady_run(now, events, frame, last - frame)) {
            frame += run;
            sink.run(steady_dac(now) - (steady_driven(now) ? kSpeakerScale * 256 : 0),
                     std::size_t(run));
            continue;
        }
        const Sums sums = frame_sums(line, now, events, frame);
        ++frame;
        const int64_t total = sums.dac * kDacScale - int64_t(sums.driven) * kSpeakerScale;
        sink.one(total * 256 / int64_t(kFrameUnits));
    }
    s.line = line;
    s.next_frame = last;
}

// The runs long enough to look whether the speaker stage has settled.
constexpr uint64_t kSettledRun = 8;

// The same frames with the speaker's share through the speaker stage, the DAC's share
// (when kDac) and the stage's output kept apart: sink.one(dac, share), sink.run(dac,
// share, n). In steady runs the stage still moves, until a step leaves it as it was.
template <bool kDac, class Sink>
void render_staged(SoundOutput& s, std::size_t frames, Sink& sink) {
    // In locals, which the compiler can keep in registers.
    SpeakerStage stage = s.stage;
    SoundLine line = s.line;
    Levels now = levels(line);
    EventReader events{s.events};
    uint64_t frame = s.next_frame;
    const uint64_t last = frame + frames;
    while (frame < last) {
        if (uint64_t run = steady_run(now, events, frame, last - frame)) {
            frame += run;
            const int64_t dac = kDac ? steady_dac(now) : 0;
            const int64_t driven = steady_driven(now) ? int64_t(kFrameUnits) : 0;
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
        const Sums sums = frame_sums(line, now, events, frame);
        ++frame;
        const int64_t dac = kDac ? sums.dac * (kDacScale * 256) / int64_t(kFrameUnits) : 0;
        sink.template one<kDac>(dac, speaker_stage(stage, int64_t(sums.driven)));
    }
    s.stage = stage;
    s.line = line;
    s.next_frame = last;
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

[[gnu::always_inline]] inline bool fits(int64_t level) {
    return uint64_t((level >> 8) + 32768) <= 65535;
}
[[gnu::always_inline]] inline int16_t clamp16(int64_t level) {
    if (fits(level)) [[likely]]
        return int16_t(level >> 8);
    return level < 0 ? int16_t(-32768) : int16_t(32767);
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
        hold_run(0, n - 1);
    }
    // n frames of hold(), each with `share` added. While the filter holds it only
    // decays, so the frames go from the last one out towards `share`: once that one
    // and `share` are within the 16-bit range, so are the rest, which need no clamp.
    [[gnu::always_inline]] void hold_run(int64_t share, std::size_t n) {
        for (; n > 0 && !(fits(dc + share) && fits(share)); --n) {
            hold();
            *out++ = clamp16(dc + share);
        }
        // Two at a time: most runs are a few frames long.
        for (; n >= 2; n -= 2) {
            hold();
            out[0] = int16_t((dc + share) >> 8);
            hold();
            out[1] = int16_t((dc + share) >> 8);
            out += 2;
        }
        if (n > 0) {
            hold();
            *out++ = int16_t((dc + share) >> 8);
        }
    }
    template <bool kDac> void one(int64_t dac, int64_t share) {
        if constexpr (kDac) step(dac);
        *out++ = clamp16(kDac ? dc + share : share);
    }
    template <bool kDac> void run(int64_t dac, int64_t share, std::size_t n) {
        if constexpr (kDac) {
            one<true>(dac, share);
            hold_run(share, n - 1);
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
