// The sound the machine makes: the DSP's DAC and the PC speaker, integrated over
// output frames at the host's rate. One model for both hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct Pc;

constexpr int kOutputRate = 48'000;

// Starts queueing the sound devices' changes for the rendering, from the devices'
// state at this moment; the next frame rendered is the one that holds now(). A host
// that renders calls it once, before the guest runs.
void sound_output_enable(Pc& pc);

// Renders the next `frames` mono frames at kOutputRate, frame k covering the timer
// clocks [k * kTimerHz / kOutputRate, (k + 1) * kTimerHz / kOutputRate). The caller
// has run the machine (run_until) at least to the end of the last frame. Never
// blocks, allocates or logs: it runs in the audio callback.
void sound_render(Pc& pc, int16_t* out, std::size_t frames);

// The same frames before the DC offset is removed, in 1/256 units of the 16-bit
// output: the DAC's level (held byte - 0x80, while the DSP speaker is on) times
// kDacScale plus the speaker's, -kSpeakerScale while the cone is driven (port 0x61
// bit 1 and channel 2 high), each averaged exactly over the frame.
void sound_render_raw(Pc& pc, int32_t* out, std::size_t frames);

constexpr int32_t kDacScale = 96;        // 0x00 to 0xFF: -12,288 to 12,192
constexpr int32_t kSpeakerScale = 16384; // the cone's travel

// The first frame that the next sound_render call renders.
uint64_t sound_next_frame(const Pc& pc);

} // namespace pc
