// What the PulseAudio server (or PipeWire's pulse server) reports for this process's
// playback stream: its latency, for the real-time host's figures. SDL gives no way to
// it, so the server is asked on a connection of our own, through libpulse's
// introspection.
#pragma once

namespace host {

struct ServerLatency {
    double total_ms = -1;  // the stream's buffer and the sink's together
    double buffer_ms = -1; // the stream's buffer in the server alone
};

// Asks the server named by the environment (as SDL found it) about the first playback
// stream of this process, waiting half a second at most. total_ms stays -1 where no
// server answers or no stream of ours is there.
ServerLatency pulse_stream_latency();

} // namespace host
