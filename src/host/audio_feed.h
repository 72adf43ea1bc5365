// What the real-time host's audio callback does with each buffer: it runs the timer
// interrupts and renders the machine's sound a lead ahead of what the device has
// taken, into a small ring, and hands the device its buffer from the ring. So a
// callback that finds the interrupt lock taken (the foreground has interrupts
// disabled, or was preempted while it had) still hands out whole sound, and the next
// one catches up. It waits for the lock only when the ring cannot cover its buffer,
// and then for a bounded time: the callback never waits on the foreground for long.
//
// No SDL here: the callback wrapper is sdl_interrupts.cpp; tests drive this directly.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "pc/pc.h"

namespace host {

// Figures of the callbacks, kept only when asked for (MUSICSHOW_AUDIO_STATS=1).
struct AudioStats {
    bool on = false;
    uint64_t callbacks = 0;
    int64_t longest_ns = 0;
    int64_t total_ns = 0;
    // The same on the thread's CPU clock: what the callback's own work took, without
    // the time that the system gave to others in the middle of it.
    int64_t longest_cpu_ns = 0;
    // Lateness: how far a callback started behind the pace that the frames handed out
    // so far set (measured from the earliest callback for its frames). A late callback
    // is more than one buffer's time behind: the device must have run dry.
    int64_t pace_origin_ns = 0;
    int64_t latest_ns = 0;
    uint64_t late = 0;
    int64_t last_end_ns = 0; // when the last callback returned
};

struct AudioFeed {
    static constexpr std::size_t kRingFrames = 4096;
    // Frames kept rendered behind the buffer being handed out: the time that the
    // foreground may hold the lock without the sound noticing.
    std::size_t lead = 512;
    // The longest wait for the lock, taken only when the ring cannot cover a buffer.
    std::chrono::nanoseconds lock_wait{2'000'000};

    std::array<int16_t, kRingFrames> ring{};
    std::size_t ring_start = 0; // the oldest frame not handed out
    std::size_t ring_count = 0;
    // Rendered frames still to be thrown away: the device got silence in their place
    // when the lock stayed taken past the lead and the wait, and the sound keeps time.
    uint64_t skip = 0;

    // The machine frame (pc/sound_output.h numbering) that the device hears next.
    // Written by the callback, read by the foreground.
    std::atomic<uint64_t> heard_frame{0};
    // From this machine frame on the device gets silence: a player's end, set ahead
    // of time, so that nothing behind it is heard. Written by the foreground.
    std::atomic<uint64_t> silent_from{~uint64_t(0)};

    uint64_t lock_busy = 0;    // callbacks that found the lock taken
    uint64_t frames_short = 0; // frames handed out as silence for want of sound
    AudioStats stats;
};

// Starts feeding from the machine's present (its sound output enabled): the ring
// empties and the next frame the device hears is the next one the machine renders.
void audio_feed_start(AudioFeed& feed, pc::Pc& pc);

// Fills `frames` frames of out. The lock is the interrupt lock, held while the
// machine runs. Returns whether the machine ran (its clock moved).
bool audio_feed_fill(AudioFeed& feed, pc::Pc& pc, std::recursive_timed_mutex& lock, int16_t* out,
                     std::size_t frames);

// The machine frame heard now through a device that still holds `queued` of the
// frames handed out (`handed`: the next one it takes; `written`: how many it took since
// its start), never before `last`, the frame found heard before: a sound server's
// clock jitters, and the position must not step back. queued < 0: not known yet, so
// nothing is taken as heard.
uint64_t heard_behind_device(uint64_t handed, uint64_t written, int64_t queued, uint64_t last);

// The stats' summary line, without a newline; `program` leads it.
void audio_stats_summary(const AudioFeed& feed, const char* program, char* line, std::size_t size);

} // namespace host
