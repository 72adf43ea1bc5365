// Sound output, the walk over the frames to render, from change to change of the line.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/sound_replay.h"

// Only sound_output.cpp includes this. Internal linkage, as when the parts were one
// file, leaves the compiler as free to shape the rendering's loops.
namespace pc {
namespace {

// A frame's sums over the pieces it is made of.
struct Sums {
    int64_t dac = 0;     // level x units
    uint64_t driven = 0; // units with the cone driven
};

// The walk over the next `sound_frames` frames from change to change of the line (an event,
// or the cone coming to be driven as channel 2 rises), the same as integrating each
// frame over its events: a frame that a change falls in goes out as its sums,
// model.one(sums); the whole frames up to the next change as model.run(dac, driven, n),
// or below Model::kShortRun frames as x = model.first(dac, driven) and model.again(x) for
// each further one, all of which are model.one of a whole frame's sums. kDac, kCone:
// whether that share can be other than zero; where not, its sums are left out. A
// frame's sums up to unit t are `base` plus the levels times t: a change at t moves
// the base by the old levels minus the new ones, times t.
// The bytes of the DacRun that `events` stands in, up to its end or the frames' end,
// where the cone has no part: what the walk does with them as Dac events, with the
// frames between them, in a loop of their own. level, dac: the DAC's level and the
// frame's sum base; end: the frame's end.
template <class Model>
[[gnu::always_inline]] inline void dac_run(EventReader<true>& events, SoundLine& line,
                                           int64_t& level, int64_t& dac, uint64_t& end,
                                           Model& model) {
    const SoundEvent& run = *events.next;
    const uint8_t* const bytes = events.q.bytes.data();
    const int64_t on = line.dsp_speaker_on ? 1 : 0;
    const uint64_t step = uint64_t(run.period) * kSoundFrameHz;
    uint64_t at = (run.time + Clock(events.run_k) * run.period) * kSoundFrameHz;
    uint32_t k = events.run_k, byte = events.byte_tail;
    // The bytes before the frames' end, which the walk's caller saw the first one is.
    const uint64_t before_stop = (events.stop - at + step - 1) / step;
    const uint32_t last = uint32_t(std::min<uint64_t>(run.count, k + before_stop));
    int64_t now = level, base = dac;
    uint64_t frame_end = end;
    for (; k < last; ++k, ++byte, at += step) {
        if (at >= frame_end) {
            model.one(Sums{base + now * int64_t(frame_end), 0});
            uint64_t begins = frame_end;
            if (at - begins >= kSoundFrameUnits) {
                const uint64_t whole = (at - begins) / kSoundFrameUnits;
                model.run(now, false, whole);
                begins += whole * kSoundFrameUnits;
            }
            frame_end = begins + kSoundFrameUnits;
            base = -now * int64_t(begins);
        }
        const uint8_t value = bytes[byte % SoundEventQueue::kByteCapacity];
        const int64_t was = now;
        now = on * (int64_t(value) - 0x80);
        base += (was - now) * int64_t(at);
    }
    line.dac = bytes[(byte - 1) % SoundEventQueue::kByteCapacity];
    level = now;
    dac = base;
    end = frame_end;
    events.run_k = k;
    events.byte_tail = byte;
    if (k == run.count) {
        events.run_k = 0;
        events.next_event();
    } else {
        events.look();
    }
}

template <bool kDac, bool kCone, bool kRuns, class Model>
[[gnu::noinline]] Model walk(SoundOutput& s, uint32_t head, std::size_t sound_frames, Model model) {
    if (sound_frames == 0) return model;
    // In locals, which the compiler can keep in registers.
    SoundLine line = s.line;
    const uint64_t start = s.next_sound_frame * kSoundFrameUnits;
    const uint64_t stop = start + sound_frames * kSoundFrameUnits;
    EventReader<kRuns> events{s.events, head, stop};
    uint64_t end = start + kSoundFrameUnits; // the frame's end
    Levels now = levels(line, start);
    // Events stamped before the first frame (late ones, on a real-time host) take
    // effect as it begins, the later ones' stamps never go back; then the levels are
    // read again, since the short way for a count takes it to end after its event.
    for (; events.at < start; events.pop()) apply(line, now, events.event(), start);
    now = levels(line, start);
    Sums base{-now.dac * int64_t(start), -(start & now.driven)};
    for (;;) {
        if constexpr (kDac && !kCone && kRuns) {
            if (events.in_run() && events.at < stop) {
                dac_run(events, line, now.dac, base.dac, end, model);
                continue;
            }
        }
        const uint64_t next = kCone ? std::min(events.at, now.rises) : events.at;
        if (next >= end) {
            // The line holds to the frame's end, and on over the whole frames before the
            // one that the change falls in.
            model.one(Sums{kDac ? base.dac + now.dac * int64_t(end) : 0,
                           kCone ? base.driven + (end & now.driven) : 0});
            uint64_t begins = end;
            if (next - begins >= kSoundFrameUnits) {
                if (Model::kShortRun > 0 && next - begins < Model::kShortRun * kSoundFrameUnits) {
                    // A short run goes frame by frame, each one like the first.
                    if constexpr (Model::kShortRun > 0) {
                        const auto held = model.first(kDac ? now.dac : 0, kCone && now.driven);
                        uint64_t left = next - begins - kSoundFrameUnits;
                        for (; left >= kSoundFrameUnits; left -= kSoundFrameUnits)
                            model.again(held);
                        begins = next - left;
                    }
                } else {
                    const uint64_t whole = (next - begins) / kSoundFrameUnits;
                    model.run(kDac ? now.dac : 0, kCone && now.driven, whole);
                    begins += whole * kSoundFrameUnits;
                }
            }
            end = begins + kSoundFrameUnits;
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
    s.next_sound_frame += sound_frames;
    return model;
}

} // namespace
} // namespace pc
