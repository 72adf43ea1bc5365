// The sound device through a PulseAudio server (or PipeWire's pulse server) by
// libpulse itself, where SDL's way to it sets the stream's buffers from the callback's
// size alone: here the stream asks for a few buffers of latency and for data a whole
// buffer at a time, so the server wakes about once a buffer for us and SDL's own
// thread, which polled the server several times a buffer, is not there.
//
// No SDL here, and no libpulse in this header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "host/sdl_pulse_latency.h"

namespace host {

struct PulseOutput;

// Called on the server connection's thread for each buffer of `frames` 16-bit mono
// frames at pc::kSoundFrameHz.
using PulseFill = void (*)(void* user, int16_t* out, std::size_t frames);

// Connects to the server that the environment names (never starting one) and opens a
// stream of `buffers` buffers of `frames` in all (at least 4), corked; nullptr, with
// the reason in `reason`, where there is none, and server_answered set where a server
// was there all the same (SDL's way to it would wait on the same server for ever).
PulseOutput* pulse_output_open(const char* program, std::size_t frames, int buffers, PulseFill fill,
                               void* user, char* reason, std::size_t reason_size,
                               bool& server_answered);
// Corks or uncorks the stream; on return no fill runs while corked.
void pulse_output_pause(PulseOutput* out, bool paused);
// The latency the server reports for the stream now.
ServerLatency pulse_output_latency(PulseOutput* out);
// The machine frame heard now: `handed`, the next frame that the fill hands out (the
// feed's count, written by the fills), less what the server holds of it unplayed.
uint64_t pulse_output_heard_frame(PulseOutput* out, const std::atomic<uint64_t>& handed);
// Closes the stream and the connection; waits for a running fill. Takes nullptr.
void pulse_output_close(PulseOutput* out);

} // namespace host
