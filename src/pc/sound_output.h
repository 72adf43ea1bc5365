// The sound the machine makes: the DSP's DAC and the PC speaker, integrated over
// output frames at the host's rate. One model for both hosts.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {

struct Pc;

constexpr int kOutputRate = 48'000;

// Renders the next `frames` mono frames at kOutputRate, frame k covering the timer
// clocks [k * kTimerHz / kOutputRate, (k + 1) * kTimerHz / kOutputRate). The caller
// has run the machine (run_until) at least to the end of the last frame. Never
// blocks, allocates or logs: it runs in the audio callback.
void sound_render(Pc& pc, int16_t* out, std::size_t frames);

} // namespace pc
