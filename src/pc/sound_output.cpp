#include "pc/sound_output.h"

#include <algorithm>
#include <array>

namespace pc {

namespace {

// Times inside the rendering are counted in 1/kSoundFrameHz input clocks, so that every
// frame boundary and every event falls on a whole unit.
constexpr uint64_t kFrameUnits = kTimerHz;
constexpr uint64_t kNever = ~uint64_t(0);

// A frame's sums over the pieces it is made of.
struct Sums {
    int64_t dac = 0;     // level x units
    uint64_t driven = 0; // units with the cone driven
};

// What the line puts out between two events, as the rendering keeps it at hand: the
// DAC's level (held byte - 0x80, while the DSP speaker is on), whether the cone is
// driven (all ones) or not (0), and the unit at which it comes to be driven as channel
// 2 rises: never, while it is driven already or will not be before another event.
struct Levels {
    int64_t dac;
    uint64_t driven;
    uint64_t rises;
    // Timer2Write while a count byte takes apply's short way, else a kind that none has.
    SoundEvent::Kind quick;
};
[[gnu::always_inline]] inline int64_t dac_level(const SoundLine& line) {
    return line.dsp_speaker_on ? int64_t(int32_t(line.dac) - 0x80) : 0;
}
// Whether a byte written to channel 2 starts a count at once: a count of one byte, in
// mode 0, with the gate open; and one is counting already, so the phase stays.
[[gnu::always_inline]] inline bool count_at_once(const TimerChannel2& ch) {
    return ch.input.access == 1 && ch.mode == 0 && ch.gate &&
           ch.phase == TimerChannel2::Phase::Counting;
}
// The line's levels from unit `at` on, until its next event.
[[gnu::always_inline]] inline Levels levels(const SoundLine& line, uint64_t at) {
    const TimerChannel2& ch = line.timer2;
    const bool cone = speaker_driven(line.gate.value);
    const uint64_t drives = !cone                                    ? kNever
                            : ch.phase == TimerChannel2::Phase::High ? 0
                            : ch.phase == TimerChannel2::Phase::Counting
                                ? ch.low_until * kSoundFrameHz
                                : kNever;
    const bool driven = drives <= at;
    return {dac_level(line), driven ? ~uint64_t(0) : 0, driven ? kNever : drives,
            cone && count_at_once(ch) ? SoundEvent::Kind::Timer2Write : SoundEvent::Kind(0xFF)};
}

// The count that a byte gives alone: 1 to 255, and 0 for 65,536.
constexpr std::array<uint32_t, 256> kByteCount = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) t[v] = v ? v : 65536;
    return t;
}();

// An event at unit `at` replayed into the line; `now` follows it. The two that come
// every sample take short ways: the DAC's byte, and a count byte that starts channel 2
// at once while the cone follows it (quick), which does what timer2_write and
// levels() do: the output low from the write for the count's clocks (0: 65,536).
[[gnu::always_inline]] inline void apply(SoundLine& line, Levels& now, const SoundEvent& e,
                                         uint64_t at) {
    if (e.kind == now.quick) {
        line.timer2.low_until = e.time + kByteCount[e.value];
        now.driven = 0;
        now.rises = line.timer2.low_until * kSoundFrameHz;
        return;
    }
    switch (e.kind) {
    case SoundEvent::Kind::Dac:
        line.dac = e.value;
        now.dac = dac_level(line);
        return;
    case SoundEvent::Kind::Timer2Control:
        timer2_control(line.timer2, timer_decode(e.value));
        break;
    case SoundEvent::Kind::Timer2Write: {
        uint32_t count;
        timer2_write(line.timer2, e.value, e.time, &count);
        break;
    }
    case SoundEvent::Kind::Port61:
        speaker_gate_write(line.gate, line.timer2, e.value, e.time);
        break;
    case SoundEvent::Kind::DspSpeaker:
        line.dsp_speaker_on = e.value != 0;
        break;
    }
    now = levels(line, at);
}

// The queue as one rendering reads it: the writer's head taken once (what the frames
// to render need is in by then), the events taken in the ring's order, a stretch
// without its wrap at a time; the tail goes back to the queue at the end. The next
// event's time in units, or the end of the frames to render where that comes first:
// so the walk never looks beyond them.
struct EventReader {
    SoundEventQueue& q;
    const uint32_t head;
    uint32_t tail = q.tail.load(std::memory_order_relaxed); // at the stretch's start
    const SoundEvent* begin = nullptr;                      // the stretch
    const SoundEvent* next = nullptr;
    const SoundEvent* end = nullptr;
    uint64_t at = kNever;
    const uint64_t stop;

    EventReader(SoundEventQueue& queue, uint32_t head_, uint64_t stop_)
        : q(queue), head(head_), stop(stop_) {
        stretch();
    }
    void stretch() {
        tail += uint32_t(next - begin);
        const uint32_t first = tail % SoundEventQueue::kCapacity;
        begin = next = &q.ring[first];
        end = begin + std::min(head - tail, SoundEventQueue::kCapacity - first);
        at = next == end ? stop : std::min(next->time * kSoundFrameHz, stop);
    }
    const SoundEvent& event() const { return *next; }
    void pop() {
        if (++next == end)
            stretch();
        else
            at = std::min(next->time * kSoundFrameHz, stop);
    }
    // Hands the events taken back to the queue.
    void finish() { q.tail.store(tail + uint32_t(next - begin), std::memory_order_release); }
};

// The walk over the next `frames` frames from change to change of the line (an event,
// or the cone coming to be driven as channel 2 rises), the same as integrating each
// frame over its events: a frame that a change falls in goes out as its sums,
// model.one(sums); the whole frames up to the next change as model.run(dac, driven, n),
// or below Model::kShortRun frames as x = model.first(dac, driven) and model.again(x) for
// each further one, all of which are model.one of a whole frame's sums. kDac, kCone:
// whether that share can be other than zero; where not, its sums are left out. A
// frame's sums up to unit t are `base` plus the levels times t: a change at t moves
// the base by the old levels minus the new ones, times t.
template <bool kDac, bool kCone, class Model>
[[gnu::noinline]] Model walk(SoundOutput& s, uint32_t head, std::size_t frames, Model model) {
    if (frames == 0) return model;
    // In locals, which the compiler can keep in registers.
    SoundLine line = s.line;
    const uint64_t start = s.next_frame * kFrameUnits;
    const uint64_t stop = start + frames * kFrameUnits;
    EventReader events{s.events, head, stop};
    uint64_t end = start + kFrameUnits; // the frame's end
    Levels now = levels(line, start);
    // Events stamped before the first frame (late ones, on a real-time host) take
    // effect as it begins, the later ones' stamps never go back; then the levels are
    // read again, since the short way for a count takes it to end after its event.
    for (; events.at < start; events.pop()) apply(line, now, events.event(), start);
    now = levels(line, start);
    Sums base{-now.dac * int64_t(start), -(start & now.driven)};
    for (;;) {
        const uint64_t next = kCone ? std::min(events.at, now.rises) : events.at;
        if (next >= end) {
            // The line holds to the frame's end, and on over the whole frames before the
            // one that the change falls in.
            model.one(Sums{kDac ? base.dac + now.dac * int64_t(end) : 0,
                           kCone ? base.driven + (end & now.driven) : 0});
            uint64_t begins = end;
            if (next - begins >= kFrameUnits) {
                if (Model::kShortRun > 0 && next - begins < Model::kShortRun * kFrameUnits) {
                    // A short run goes frame by frame, each one like the first.
                    if constexpr (Model::kShortRun > 0) {
                        const auto held = model.first(kDac ? now.dac : 0, kCone && now.driven);
                        uint64_t left = next - begins - kFrameUnits;
                        for (; left >= kFrameUnits; left -= kFrameUnits) model.again(held);
                        begins = next - left;
                    }
                } else {
                    const uint64_t whole = (next - begins) / kFrameUnits;
                    model.run(kDac ? now.dac : 0, kCone && now.driven, whole);
                    begins += whole * kFrameUnits;
                }
            }
            end = begins + kFrameUnits;
            base = Sums{-now.dac * int64_t(begins), -(begins & now.driven)};
        }
        if (events.at == next) {
            // The event times go no further than the frames' end, where the walk is done.
            if (next == stop) break;
            const Levels was = now;
            apply(line, now, events.event(), next);
            events.pop();
            if (kDac) base.dac += (was.dac - now.dac) * int64_t(next);
            if (kCone) base.driven += (next & was.driven) - (next & now.driven);
        } else {
            base.driven -= next;
            now.driven = ~uint64_t(0);
            now.rises = kNever;
        }
    }
    events.finish();
    s.line = line;
    s.next_frame += frames;
    return model;
}

// The exact means of the frames, the two shares summed, in 1/256 output units:
// out.one(level) for one frame, out.run(level, n) for n frames at one level.
template <class Out> struct Exact {
    static constexpr uint64_t kShortRun = 0;
    Out out; // by value, so that its pointer and filter stay in registers
    [[gnu::always_inline]] void one(Sums sums) {
        const int64_t total = sums.dac * kDacScale - int64_t(sums.driven) * kSpeakerScale;
        out.one(total * 256 / int64_t(kFrameUnits));
    }
    [[gnu::always_inline]] void run(int64_t dac, bool driven, uint64_t n) {
        out.run(dac * (kDacScale * 256) - (driven ? kSpeakerScale * 256 : 0), std::size_t(n));
    }
};

// The runs long enough to look whether the speaker stage has settled; shorter ones,
// the gaps between the speaker's pulses, go frame by frame.
constexpr uint64_t kSettledRun = 8;

// The same frames with the speaker's share through the speaker stage, the DAC's share
// (when kDac) and the stage's output kept apart: out.one<kDac>(dac, share) for a
// frame, out.held<kDac>(share) for one at the last one's DAC level, out.run<kDac>(dac,
// share, n) for n frames alike. In a long run the stage moves until a step leaves it
// as it was. The sink is held by value, so that it stays in registers.
template <bool kDac, class Out> struct Staged {
    static constexpr uint64_t kShortRun = kSettledRun;
    Out out;
    SpeakerStage stage;
    // A short run's first frame; it gives what the others take, the input doubled.
    [[gnu::always_inline]] int64_t first(int64_t level, bool on) {
        const int64_t driven = on ? int64_t(kFrameUnits) : 0;
        out.template one<kDac>(kDac ? level * (kDacScale * 256) : 0, speaker_stage(stage, driven));
        return 2 * driven;
    }
    [[gnu::always_inline]] void again(int64_t held) {
        out.template held<kDac>(speaker_stage_held(stage, held));
    }
    [[gnu::always_inline]] void one(Sums sums) {
        const int64_t dac = kDac ? sums.dac * (kDacScale * 256) / int64_t(kFrameUnits) : 0;
        out.template one<kDac>(dac, speaker_stage(stage, int64_t(sums.driven)));
    }
    [[gnu::always_inline]] void run(int64_t level, bool on, uint64_t run) {
        const int64_t dac = kDac ? level * (kDacScale * 256) : 0;
        const int64_t driven = on ? int64_t(kFrameUnits) : 0;
        out.template one<kDac>(dac, speaker_stage(stage, driven));
        for (--run; run >= kSettledRun; --run) {
            const SpeakerStage before = stage;
            const int64_t share = speaker_stage_held(stage, 2 * driven);
            if (stage == before) {
                out.template run<kDac>(dac, share, std::size_t(run));
                return;
            }
            out.template held<kDac>(share);
        }
        for (; run > 0; --run) out.template held<kDac>(speaker_stage_held(stage, 2 * driven));
    }
};

template <bool kDac, class Out>
void walk_staged(SoundOutput& s, uint32_t head, std::size_t frames, Out& out) {
    Staged<kDac, Out> model{out, s.stage};
    model = walk<kDac, true>(s, head, frames, model);
    s.stage = model.stage;
    out = model.out;
}

// The frames as set: exact unless the stage is on and the cone has been driven, and
// without the DAC's share until the DSP speaker has been on, or the speaker's until
// the cone has been driven. A share never heard is exactly zero, so leaving it out
// changes nothing but the work. (The flags are read after the queue's head: every
// event that this rendering takes was noted in them by then.)
template <class Out> void render_frames(SoundOutput& s, std::size_t frames, Out& out) {
    const uint32_t head = s.events.head.load(std::memory_order_acquire);
    const bool dac = s.dac_heard, cone = s.cone_heard;
    if (s.speaker_filter && cone) {
        if (dac)
            walk_staged<true>(s, head, frames, out);
        else
            walk_staged<false>(s, head, frames, out);
        return;
    }
    Exact<Out> model{out};
    if (dac && cone)
        model = walk<true, true>(s, head, frames, model);
    else if (dac)
        model = walk<true, false>(s, head, frames, model);
    else if (cone)
        model = walk<false, true>(s, head, frames, model);
    else
        model = walk<false, false>(s, head, frames, model);
    out = model.out;
}

// sound_output_render_raw's: the levels as they are.
struct RawSink {
    int32_t* out;
    void one(int64_t level) { *out++ = int32_t(level); }
    void run(int64_t level, std::size_t n) { out = std::fill_n(out, n, int32_t(level)); }
    int64_t dac = 0;
    template <bool kDac> void one(int64_t level, int64_t share) {
        dac = level;
        one(dac + share);
    }
    template <bool kDac> void held(int64_t share) { one(dac + share); }
    template <bool kDac> void run(int64_t level, int64_t share, std::size_t n) {
        dac = level;
        run(dac + share, n);
    }
};

[[gnu::always_inline]] inline bool fits(int64_t level) {
    return uint64_t((level >> 8) + 32768) <= 65535;
}
// Out of line, so that the compiler keeps the common case a test and a branch.
[[gnu::noinline, gnu::cold]] int16_t clamp16_outside(int64_t level) {
    return level < 0 ? int16_t(-32768) : int16_t(32767);
}
[[gnu::always_inline]] inline int16_t clamp16(int64_t level) {
    if (fits(level)) [[likely]]
        return int16_t(level >> 8);
    return clamp16_outside(level);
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
    // The stage's share alone always fits (kStageShareBound), so it needs no clamp.
    [[gnu::always_inline]] static int16_t staged(int64_t share) { return int16_t(share >> 8); }
    template <bool kDac> void one(int64_t dac, int64_t share) {
        if constexpr (kDac) {
            step(dac);
            *out++ = clamp16(dc + share);
        } else {
            *out++ = staged(share);
        }
    }
    template <bool kDac> void held(int64_t share) {
        if constexpr (kDac) {
            hold();
            *out++ = clamp16(dc + share);
        } else {
            *out++ = staged(share);
        }
    }
    template <bool kDac> void run(int64_t dac, int64_t share, std::size_t n) {
        if constexpr (kDac) {
            one<true>(dac, share);
            hold_run(share, n - 1);
        } else {
            out = std::fill_n(out, n, staged(share));
        }
    }
};

} // namespace

void sound_output_start(SoundOutput& s, const SoundLine& line, Clock t) {
    s.line = line;
    s.next_frame = sound_frames_before(t);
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
