// Sound output, the entry points: the start, and each rendering with its model and sink.
#include "pc/sound_output.h"

#include "pc/sound_models.h"
#include "pc/sound_sinks.h"

namespace pc {

namespace {

// The frames as set: exact unless the stage is on and the cone has been driven, and
// without the DAC's share until the DSP speaker has been on, or the speaker's until
// the cone has been driven. A share never heard is exactly zero, so leaving it out
// changes nothing but the work. (The flags are read after the queue's head: every
// event that this rendering takes was noted in them by then.) kRuns: whether a
// DacRun can be among the events.
template <bool kRuns, class Out>
void render_walk(SoundOutput& s, uint32_t head, std::size_t sound_frames, Out& out) {
    const bool dac = s.dac_heard, cone = s.cone_heard;
    if (s.speaker_filter && cone) {
        if (dac)
            walk_staged<true, kRuns>(s, head, sound_frames, out);
        else
            walk_staged<false, kRuns>(s, head, sound_frames, out);
        return;
    }
    Exact<Out> model{out};
    if (dac && cone)
        model = walk<true, true, kRuns>(s, head, sound_frames, model);
    else if (dac)
        model = walk<true, false, kRuns>(s, head, sound_frames, model);
    else if (cone)
        model = walk<false, true, kRuns>(s, head, sound_frames, model);
    else
        model = walk<false, false, kRuns>(s, head, sound_frames, model);
    out = model.out;
}

template <class Out> void render_sound_frames(SoundOutput& s, std::size_t sound_frames, Out& out) {
    const uint32_t head = s.events.head.load(std::memory_order_acquire);
    const uint32_t tail = s.events.tail.load(std::memory_order_relaxed);
    // Past the newest run for 2^31 events, this says there may be one: no harm done.
    if (int32_t(s.events.run_end.load(std::memory_order_relaxed) - tail) > 0)
        render_walk<true>(s, head, sound_frames, out);
    else
        render_walk<false>(s, head, sound_frames, out);
}

} // namespace

void sound_output_start(SoundOutput& s, const SoundLine& line, Clock t) {
    s.line = line;
    s.next_sound_frame = sound_frames_before(t);
    s.dc_last_in = 0;
    s.dc_out = 0;
    s.stage = SpeakerStage{};
    s.dac_heard = line.dsp_speaker_on;
    s.cone_heard = speaker_driven(line.gate.value);
    s.events.tail.store(s.events.head.load());
    s.events.byte_tail.store(s.events.byte_head);
    s.events.run_taken = 0;
    s.enabled = true;
}

void sound_output_render_raw(SoundOutput& s, int32_t* out, std::size_t sound_frames) {
    RawSink sink{out};
    render_sound_frames(s, sound_frames, sink);
}

void sound_output_render(SoundOutput& s, int16_t* out, std::size_t sound_frames) {
    MixSink sink{out, s.dc_last_in, s.dc_out};
    render_sound_frames(s, sound_frames, sink);
    s.dc_last_in = sink.last_in;
    s.dc_out = sink.dc;
}

} // namespace pc
