// Sound output, what the walk makes of frames: exact means, or through the speaker stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/sound_walk.h"

// Only sound_output.cpp includes this. Internal linkage, as when the parts were one
// file, leaves the compiler as free to shape the rendering's loops.
namespace pc {
namespace {

// The exact means of the frames, the two shares summed, in 1/256 output units:
// out.one(level) for one frame, out.run(level, n) for n frames at one level.
template <class Out> struct Exact {
    static constexpr uint64_t kShortRun = 0;
    Out out; // by value, so that its pointer and filter stay in registers
    [[gnu::always_inline]] void one(Sums sums) {
        const int64_t total = sums.dac * kDacScale - int64_t(sums.driven) * kSpeakerScale;
        out.one(total * 256 / int64_t(kSoundFrameUnits));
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
        const int64_t driven = on ? int64_t(kSoundFrameUnits) : 0;
        out.template one<kDac>(kDac ? level * (kDacScale * 256) : 0, speaker_stage(stage, driven));
        return 2 * driven;
    }
    [[gnu::always_inline]] void again(int64_t held) {
        out.template held<kDac>(speaker_stage_held(stage, held));
    }
    [[gnu::always_inline]] void one(Sums sums) {
        const int64_t dac = kDac ? sums.dac * (kDacScale * 256) / int64_t(kSoundFrameUnits) : 0;
        out.template one<kDac>(dac, speaker_stage(stage, int64_t(sums.driven)));
    }
    [[gnu::always_inline]] void run(int64_t level, bool on, uint64_t run) {
        const int64_t dac = kDac ? level * (kDacScale * 256) : 0;
        const int64_t driven = on ? int64_t(kSoundFrameUnits) : 0;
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

template <bool kDac, bool kRuns, class Out>
void walk_staged(SoundOutput& s, uint32_t head, std::size_t sound_frames, Out& out) {
    Staged<kDac, Out> model{out, s.stage};
    model = walk<kDac, true, kRuns>(s, head, sound_frames, model);
    s.stage = model.stage;
    out = model.out;
}

} // namespace
} // namespace pc
