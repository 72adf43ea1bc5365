/*
 * Converts between wall and machine time through one number, the wall time of timer clock 0, which
 * clock_follow measures and smooths.
 */
#include "host/followed_clock.h"

#include "host/wall_time.h"

namespace host {

void clock_start(FollowedClock& c) {
    c.origin_ns.store(wall_ns(), std::memory_order_relaxed);
}

void clock_follow(FollowedClock& c, pc::Clock frontier) {
    const int64_t measured = wall_ns() - pc::ns_from_clocks(frontier);
    // Each call takes a sixteenth of the error: 1,600 ns off moves the estimate by 100. After a
    // rebase the measurement counts whole.
    if (c.rebase.exchange(false))
        c.estimate = measured;
    else
        c.estimate += (measured - c.estimate) / 16;
    c.origin_ns.store(c.estimate, std::memory_order_relaxed);
}

pc::Clock clock_time(const FollowedClock& c) {
    if (c.paused.load(std::memory_order_relaxed)) return c.paused_at;
    return pc::clocks_from_ns(wall_ns() - c.origin_ns.load(std::memory_order_relaxed));
}

int64_t clock_wall_of(const FollowedClock& c, pc::Clock t) {
    return c.origin_ns.load(std::memory_order_relaxed) + pc::ns_from_clocks(t);
}

void clock_pause(FollowedClock& c, pc::Clock at) {
    c.paused_at = at;
    c.paused.store(true);
}

void clock_resume(FollowedClock& c) {
    c.origin_ns.store(wall_ns() - pc::ns_from_clocks(c.paused_at), std::memory_order_relaxed);
    // The old estimate does not include the pause, so the next clock_follow must replace it, not
    // average with it.
    c.rebase.store(true);
    c.paused.store(false);
}

} // namespace host
