// The real-time host's clock for the foreground: the wall clock, locked to how far the
// interrupt side has run the machine (and so to the sound device's clock once it
// plays), standing still while the machine is paused. The interrupt side moves it;
// the foreground reads it from any thread.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/clock.h"

namespace host {

struct FollowedClock {
    // Wall time (ns, monotonic) of timer clock 0, as the interrupt side keeps it.
    std::atomic<int64_t> origin_ns{0};
    std::atomic<bool> rebase{true}; // take the next measurement as it is
    int64_t estimate = 0;           // the interrupt side's
    std::atomic<bool> paused{false};
    pc::Clock paused_at = 0; // the foreground's time while paused
};

// Timer clock 0 is now.
void clock_start(FollowedClock& clock);
// The interrupt side has run the machine to `frontier`: the foreground sees the end of
// what was just computed now. The estimate follows slowly, so that the jitter of the
// callbacks does not shake it.
void clock_follow(FollowedClock& clock, pc::Clock frontier);
// The machine's time now by the clock (at, while paused).
pc::Clock clock_time(const FollowedClock& clock);
// The wall time (ns) at which the clock reaches t.
int64_t clock_wall_of(const FollowedClock& clock, pc::Clock t);
// Stands the clock at `at`; resumed, it goes on from there once the interrupt side has
// measured it again.
void clock_pause(FollowedClock& clock, pc::Clock at);
void clock_resume(FollowedClock& clock);

} // namespace host
