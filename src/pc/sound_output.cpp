#include "pc/sound_output.h"

#include <algorithm>

#include "pc/pc.h"

namespace pc {

namespace {

// Times inside the rendering are counted in 1/kOutputRate input clocks, so that every
// frame boundary and every event falls on a whole unit.
constexpr uint64_t kFrameUnits = kTimerHz;

[[gnu::always_inline]] inline void apply(SoundLine& line, const SoundEvent& e) {
    switch (e.kind) {
    case SoundEvent::Kind::Timer2Control:
        timer2_control(line.timer2, e.value, e.time);
        return;
    case SoundEvent::Kind::Timer2Write: {
        uint32_t count;
        timer2_write(line.timer2, e.value, e.time, &count);
        return;
    }
    case SoundEvent::Kind::Port61:
        line.port61 = e.value;
        timer2_set_gate(line.timer2, (e.value & 1) != 0, e.time);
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
    if (line.port61 & 2) sums.driven += timer2_high_time(line.timer2, from, to, kOutputRate);
}

// Whether the line holds one level from unit `at` on until the next event.
[[gnu::always_inline]] inline bool steady(const SoundLine& line, uint64_t at) {
    return line.timer2.phase != TimerChannel2::Phase::Counting ||
           line.timer2.low_until * kOutputRate <= at;
}

// That level, in 1/256 output units.
[[gnu::always_inline]] inline int64_t steady_level(const SoundLine& line) {
    int64_t dac = line.dsp_speaker_on ? int64_t(int32_t(line.dac) - 0x80) * kDacScale : 0;
    bool driven = (line.port61 & 2) && line.timer2.phase != TimerChannel2::Phase::Waiting &&
                  line.timer2.phase != TimerChannel2::Phase::Held;
    return (dac - (driven ? kSpeakerScale : 0)) * 256;
}

// The mean of the next frame, one that render_frames found not steady: integrated
// exactly over its events. In 1/256 output units.
int64_t next_raw_frame(SoundDevices& s) {
    SoundRender& r = s.render;
    uint64_t start = r.next_frame * kFrameUnits;
    uint64_t end = start + kFrameUnits;
    ++r.next_frame;
    uint64_t cursor = start;
    Sums sums;
    for (const SoundEvent* e = sound_event_peek(s.events); e; e = sound_event_peek(s.events)) {
        uint64_t at = e->time * kOutputRate;
        if (at >= end) break;
        if (at > cursor) {
            integrate(r.line, cursor, at, sums);
            cursor = at;
        }
        apply(r.line, *e);
        sound_event_pop(s.events);
    }
    integrate(r.line, cursor, end, sums);
    int64_t total = sums.dac * kDacScale - int64_t(sums.driven) * kSpeakerScale;
    return total * 256 / int64_t(kFrameUnits);
}

} // namespace

void sound_output_enable(Pc& pc) {
    SoundDevices& s = pc.sound;
    s.render.line = SoundLine{s.timer2, s.port61, s.dsp.dac, s.dsp.speaker_on};
    s.render.next_frame = pc.now() * kOutputRate / kTimerHz;
    s.render.dc_last_in = 0;
    s.render.dc_out = 0;
    s.events.tail.store(s.events.head.load());
    s.output_enabled = true;
}

namespace {
// Emits the next `frames` frames' means, in 1/256 output units: emit(level) for one
// frame, emit_run(level, n) for n frames at one level. Runs of frames that end before
// the next event and begin on a steady line hold one level: those go out without a
// look at the queue for each.
template <class Emit, class EmitRun>
[[gnu::always_inline]] inline void render_frames(SoundDevices& s, std::size_t frames, Emit emit,
                                                 EmitRun emit_run) {
    SoundRender& r = s.render;
    for (std::size_t i = 0; i < frames;) {
        const uint64_t start = r.next_frame * kFrameUnits;
        if (steady(r.line, start)) {
            uint64_t run = frames - i;
            if (const SoundEvent* e = sound_event_peek(s.events)) {
                const uint64_t at = e->time * kOutputRate;
                run = std::min<uint64_t>(run, at > start ? (at - start) / kFrameUnits : 0);
            }
            if (run > 0) {
                const int64_t level = steady_level(r.line);
                r.next_frame += run;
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

void sound_render_raw(Pc& pc, int32_t* out, std::size_t frames) {
    render_frames(
        pc.sound, frames, [&out](int64_t in) { *out++ = int32_t(in); },
        [&out](int64_t in, std::size_t n) { out = std::fill_n(out, n, int32_t(in)); });
}

void sound_render(Pc& pc, int16_t* out, std::size_t frames) {
    SoundRender& r = pc.sound.render;
    int64_t last_in = r.dc_last_in;
    int64_t dc = r.dc_out;
    // One-pole DC filter, corner near 30 Hz: keeps the speaker's carrier and the song,
    // drops the offset of the speaker's resting duty cycle.
    auto filter = [&](int64_t in) {
        dc = in - last_in + dc - (dc >> 8);
        last_in = in;
        *out++ = int16_t(std::clamp<int64_t>(dc >> 8, -32768, 32767));
    };
    render_frames(pc.sound, frames, filter, [&](int64_t in, std::size_t n) {
        filter(in);
        // The same step with the input unchanged.
        for (std::size_t k = 1; k < n; ++k) {
            dc -= dc >> 8;
            *out++ = int16_t(std::clamp<int64_t>(dc >> 8, -32768, 32767));
        }
    });
    r.dc_last_in = last_in;
    r.dc_out = dc;
}

uint64_t sound_next_frame(const Pc& pc) {
    return pc.sound.render.next_frame;
}

} // namespace pc
