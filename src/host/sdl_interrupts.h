// The real-time host's interrupt side: a timer thread runs the timer interrupts at the
// wall clock's pace until the guest first touches a sound device; then the sound
// device's callback runs them for each buffer and renders it (audio_feed.h). Without a
// device the timer thread goes on, and one line says so. The interrupt lock stands in
// for the processor's interrupt flag, and the foreground's clock follows what the
// interrupt side has run (followed_clock.h).
//
// No SDL in this header: the host's header includes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "host/audio_feed.h"
#include "host/followed_clock.h"
#include "pc/pc.h"

namespace host {

// Frames per audio callback at pc::kSoundFrameHz for a show: the interrupts run this far
// (and the ring's lead as far again) ahead of what is heard, so the level bars run
// ahead of the sound by about a frame and a half of the picture.
constexpr int kAudioFrames = 512;

struct TimerThread {
    std::thread thread;
    std::atomic<bool> running{false};
    uint64_t frames_done = 0;   // frames the machine has run
    uint64_t frames_missed = 0; // runs that found the lock taken, caught up later
    std::atomic<uint64_t> heard_frame{0};
    std::atomic<bool> held{false}; // the foreground blocks for a key: nothing to run
};

struct PulseOutput; // sdl_pulse_output.h

struct SoundDevice {
    uint32_t id = 0;                    // SDL's audio device, 0 for none
    PulseOutput* pulse = nullptr;       // or the stream on the sound server by libpulse
    bool tried = false;                 // the device was asked for once
    bool start_pending = false;         // opened, to start at the foreground's next look
    std::atomic<bool> requested{false}; // asked for off the foreground
    AudioFeed feed;
    bool callback_thread_set = false;        // audio thread only
    std::atomic<int> callback_real_time{-1}; // the first callback's try: 1 done, 0 refused
    // Wall times for the figures: the key that asked for the sound (or the host's
    // start), the device asked for and opened, and its first callback.
    int64_t key_ns = 0;
    int64_t asked_ns = 0;
    int64_t opened_ns = 0;
    std::atomic<int64_t> first_callback_ns{0};
    // The latency that the sound server reported for the stream, read at its end.
    double server_latency_ms = -1;
    double server_buffer_ms = -1;
};

struct InterruptSide {
    // Set before interrupts_attach: the name that leads the messages, the end of the
    // line that says there is no device, frames per callback (up to 4096), and whether
    // the figures are kept (MUSICSHOW_AUDIO_STATS=1).
    const char* program = "musicshow";
    const char* without_sound = "the show runs without sound";
    int audio_frames = kAudioFrames;
    int server_buffers = 4; // buffers in a sound server's stream (sdl_pulse_output.h)
    bool stats = false;
    // A player that starts its song right after the device's opening: the sound
    // starts at the foreground's next look (sound_take_request), after the song.
    bool start_at_next_look = false;

    pc::Pc* machine = nullptr;
    bool running = false;
    int64_t started_ns = 0; // wall time of interrupts_attach
    std::thread::id foreground;
    // The stand-in for the interrupt flag; recursive because the interrupt side
    // takes it again around its port accesses, timed because the audio callback waits
    // for it a bounded time only.
    std::recursive_timed_mutex lock;
    int foreground_lock_depth = 0;
    FollowedClock clock;
    TimerThread timer;
    SoundDevice sound;
};

// The machine, the calling thread as the foreground, and clock 0 now.
void interrupts_attach(InterruptSide& side, pc::Pc& pc);
// Stops the timer thread and closes the sound device; gives back the lock where the
// foreground ended with interrupts disabled. Safe to call again.
void interrupts_stop(InterruptSide& side);
inline bool on_foreground(const InterruptSide& side) {
    return std::this_thread::get_id() == side.foreground;
}
void interrupts_lock(InterruptSide& side);
void interrupts_unlock(InterruptSide& side);

// Runs the interrupts at the wall clock's pace until timer_thread_stop.
void timer_thread_start(InterruptSide& side);
void timer_thread_stop(InterruptSide& side);
// While the foreground blocks for a key, the timer thread sleeps too; released, it runs
// every interrupt that fell due meanwhile at once.
void timer_thread_hold(InterruptSide& side, bool hold);

// The guest touched a sound device: opened now on the foreground, or asked for, to be
// opened by the foreground's next sound_take_request.
void sound_wanted(InterruptSide& side, pc::Pc& pc);
void sound_take_request(InterruptSide& side, pc::Pc& pc);
// The machine frame that is heard next, or would be without a sound device.
uint64_t sound_heard_frame(const InterruptSide& side);
// From the frame that holds time t on, the device gets silence.
void sound_set_end(InterruptSide& side, pc::Clock t);
// Stops the interrupts, the sound and the clock at `at`, or resumes them.
void interrupts_set_paused(InterruptSide& side, bool paused, pc::Clock at);
// Whether the callbacks' figures are kept: with stats, from the device's opening on.
inline bool sound_figures_on(const InterruptSide& side) {
    return side.sound.feed.stats.on;
}
// The callbacks' figures on standard error, with the time from the last key in the
// window (wall ns, 0 for none) to the end of the sound.
void sound_print_figures(const InterruptSide& side, int64_t last_key_ns);

// Puts the calling thread in the real-time round-robin class at `priority` (its
// children start as ordinary threads), where the system allows it; false, and the
// thread as it was, where it does not.
bool make_thread_real_time(int priority);

} // namespace host
