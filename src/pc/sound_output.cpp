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

// That level, in 1/256 output units.
[[gnu::always_inline]] inline int64_t steady_level(const SoundLine& line) {
    int64_t dac = line.dsp_speaker_on ? int64_t(int32_t(line.dac) - 0x80) * kDacScale : 0;
    bool driven = speaker_driven(line.gate.value) &&
                  line.timer2.phase != TimerChannel2::Phase::Waiting &&
                  line.timer2.phase != TimerChannel2::Phase::Held;
    return (dac - (driven ? kSpeakerScale : 0)) * 256;
}

// The mean of the next frame, one that render_frames found not steady: integrated
// exactly over its events. In 1/256 output units.
int64_t next_raw_frame(SoundOutput& s) {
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
    int64_t total = sums.dac * kDacScale - int64_t(sums.driven) * kSpeakerScale;
    return total * 256 / int64_t(kFrameUnits);
}

} // namespace

void sound_output_start(SoundOutput& s, const SoundLine& line, Clock t) {
    s.line = line;
    s.next_frame = t * kOutputRate / kTimerHz;
    s.dc_last_in = 0;
    s.dc_out = 0;
    s.events.tail.store(s.events.head.load());
    s.enabled = true;
}

namespace {
// Emits the next `frames` frames' means, in 1/256 output units: emit(level) for one
// frame, emit_run(level, n) for n frames at one level. Runs of frames that end before
// the next event and begin on a steady line hold one level: those go out without a
// look at the queue for each.
template <class Emit, class EmitRun>
[[gnu::always_inline]] inline void render_frames(SoundOutput& s, std::size_t frames, Emit emit,
                                                 EmitRun emit_run) {
    for (std::size_t i = 0; i < frames;) {
        const uint64_t start = s.next_frame * kFrameUnits;
        if (steady(s.line, start)) {
            uint64_t run = frames - i;
            if (const SoundEvent* e = sound_event_peek(s.events)) {
                const uint64_t at = e->time * kOutputRate;
                run = std::min<uint64_t>(run, at > start ? (at - start) / kFrameUnits : 0);
            }
            if (run > 0) {
                const int64_t level = steady_level(s.line);
                s.next_frame += run;
                emit_run(level, std::size_t(run));
                i += std::size_t(run);
                continue;
            }
        }
        emit(next_raw_frame(s));
        ++i;
    }
}
} // namespace

void sound_output_render_raw(SoundOutput& s, int32_t* out, std::size_t frames) {
    render_frames(
        s, frames, [&out](int64_t in) { *out++ = int32_t(in); },
        [&out](int64_t in, std::size_t n) { out = std::fill_n(out, n, int32_t(in)); });
}

void sound_output_render(SoundOutput& s, int16_t* out, std::size_t frames) {
    int64_t last_in = s.dc_last_in;
    int64_t dc = s.dc_out;
    // One-pole DC filter, corner near 30 Hz: keeps the speaker's carrier and the song,
    // drops the offset of the speaker's resting duty cycle.
    auto filter = [&](int64_t in) {
        dc = in - last_in + dc - (dc >> 8);
        last_in = in;
        *out++ = int16_t(std::clamp<int64_t>(dc >> 8, -32768, 32767));
    };
    render_frames(s, frames, filter, [&](int64_t in, std::size_t n) {
        filter(in);
        // The same step with the input unchanged.
        for (std::size_t k = 1; k < n; ++k) {
            dc -= dc >> 8;
            *out++ = int16_t(std::clamp<int64_t>(dc >> 8, -32768, 32767));
        }
    });
    s.dc_last_in = last_in;
    s.dc_out = dc;
}

} // namespace pc
