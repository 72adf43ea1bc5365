// The sound that a host may render while the machine runs: the frames whose events
// are all queued, because they end by the machine's clock. The headless and the web
// host render these after each stretch that they run; the real-time host's audio feed
// runs the machine to the end of the frames that it needs instead (audio_feed.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace pc {
struct Pc;
}

namespace host {

// The sound frames not rendered yet whose events are all queued: those that end by
// the machine's clock.
uint64_t complete_sound_frames(const pc::Pc& pc);
// Renders up to `room` of those frames into out; returns how many.
std::size_t render_complete_sound(pc::Pc& pc, int16_t* out, std::size_t room);

} // namespace host
