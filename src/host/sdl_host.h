// The real-time host: the foreground on the main thread, timer interrupts on the SDL
// audio thread (or a timer thread until the guest first touches a sound device, and
// for good where there is no sound device), the window for mode 13h, and keys from
// the window and the terminal.
//
// sdl_host.cpp    start and stop, and the guest's waits (idling, pumping events)
// sdl_clock.cpp   the interrupt side, the sound device and the clocks
// audio_feed.*    what the audio callback does with a buffer (no SDL)
// sdl_window.cpp  the window, presenting and the window's events
// sdl_keys.cpp    the window's keys as BIOS codes
// console_*.cpp   the terminal
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "host/audio_feed.h"
#include "host/console_terminal.h"
#include "host/guest_waits.h"
#include "host/picture_scaling.h"
#include "pc/pc.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace host {

// The frames of 70.086 Hz in which the host looked at the picture while the window was
// shown, and those it never got to: the guest or the host fell a whole frame or more
// behind, and what those frames would have shown was not seen.
struct FrameStats {
    bool on = false;
    uint64_t last = ~uint64_t(0); // the last frame looked at; none since the window showed
    uint64_t seen = 0;
    uint64_t dropped = 0;
    uint64_t longest_gap = 0; // the most frames dropped in a row
};

// Counts a look at the picture in `frame` (looks within one frame count once).
void frame_stats_count(FrameStats& stats, uint64_t frame);
// The window was hidden: the frames until it shows again are no drops.
inline void frame_stats_restart(FrameStats& stats) {
    stats.last = ~uint64_t(0);
}

// Puts the calling thread in the real-time round-robin class at `priority` (its
// children start as ordinary threads), where the system allows it; false, and the
// thread as it was, where it does not.
bool make_thread_real_time(int priority);

// Frames per audio callback at pc::kSoundFrameHz for a show: the interrupts run this far
// (and the ring's lead as far again) ahead of what is heard, so the level bars run
// ahead of the sound by about a frame and a half of the picture.
constexpr int kAudioFrames = 512;

struct SdlHost : pc::Host {
    SdlHost() { interrupts_on_another_thread = true; }
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Set before start: the name that leads the host's messages, and whether there is
    // a window at all (a player in the terminal has none).
    const char* program = "musicshow";
    const char* without_sound = "the show runs without sound"; // ends the no-device line
    bool want_window = true;
    // Frames per audio callback, up to 2048; a player without a picture to keep up
    // with takes larger buffers and wakes less often.
    int audio_frames = kAudioFrames;

    // Takes over the terminal on input_fd, opens the (hidden) window and starts the
    // interrupt side on a timer thread. The sound device opens when the guest first
    // touches a sound device of its own. Call it on the thread that runs the program,
    // before any other thread starts.
    void start(pc::Pc& pc, int input_fd);
    // Stops the interrupt side, closes the window and the sound and restores the
    // terminal. Safe on every way out, and to call again.
    void stop();

    // For a player without a window: services the terminal and waits up to wait_ms
    // for a key in the BIOS buffer; true when one is there. Ctrl-C and the signals end
    // the program as in the guest's waits (pc::ProgramExit).
    bool wait_for_key(pc::Pc& pc, int wait_ms);
    // Stops and resumes the machine: no interrupts, no sound and no foreground time
    // while paused.
    void set_paused(bool paused);
    // The machine frame (at pc::kSoundFrameHz) that is heard next, or would be without
    // a sound device.
    uint64_t heard_frame() const;
    // From the frame that holds time t on, the sound device gets silence: a player's
    // end, told ahead so that nothing behind it is heard.
    void set_sound_end(pc::Clock t);

    pc::Clock now(const pc::Pc& pc) const override;
    void on_poll(pc::Pc& pc, pc::Poll what) override;
    void wait_key(pc::Pc& pc) override;
    void console_write(const char* text, std::size_t length) override;
    void lock_interrupts() override;
    void unlock_interrupts() override;
    void mode_changed(pc::Pc& pc) override;
    void sound_wanted(pc::Pc& pc) override;

    // The audio callback's work on one buffer. Audio thread only.
    void audio_fill(int16_t* out, std::size_t frames);
    // Runs the interrupt side `frames` output frames further, without sound. Timer
    // thread only.
    void advance_interrupts(std::size_t frames);

  private:
    pc::Pc* machine = nullptr;
    bool started = false;
    std::thread::id foreground;

    // The stand-in for the interrupt flag; recursive because the interrupt side
    // takes it again around its port accesses, timed because the audio callback waits
    // for it a bounded time only.
    std::recursive_timed_mutex interrupt_lock;
    int foreground_lock_depth = 0;

    // Interrupt side.
    uint32_t audio_device = 0;
    bool sound_tried = false;                 // the device was asked for once
    std::atomic<bool> sound_requested{false}; // asked for off the foreground
    AudioFeed feed;
    bool callback_thread_set = false;        // audio thread only
    std::atomic<int> callback_real_time{-1}; // the first callback's try: 1 done, 0 refused
    std::thread timer_thread;
    std::atomic<bool> timer_running{false};
    std::atomic<bool> paused{false};
    uint64_t frames_done = 0;   // the timer thread's: frames the machine has run
    uint64_t frames_missed = 0; // runs that found the lock taken, caught up later
    std::atomic<uint64_t> timer_heard_frame{0};
    std::atomic<bool> origin_rebase{true}; // take the next measurement as it is
    int64_t origin_estimate = 0;
    // Wall time (ns, monotonic) of timer clock 0, as the interrupt side keeps it.
    std::atomic<int64_t> clock_origin_ns{0};
    pc::Clock paused_at = 0; // the foreground's time while paused
    int64_t last_key_ns = 0; // when the last key came from the window (stats)

    // Foreground time.
    mutable pc::Clock last_now = 0;
    mutable std::optional<pc::Clock> pinned_now;
    GuestWaits guest_waits;
    int64_t last_service_ns = 0;

    // Window: drawn into its own surface (no renderer), only the rows that changed.
    SDL_Window* window = nullptr;
    SDL_Surface* drawn_surface = nullptr; // the window's surface that `scaler` fits
    SDL_Surface* shadow = nullptr;        // 32-bit pixels where the window's are not
    bool window_shown = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed; // where the window stood before full screen
    bool need_present = false;
    uint64_t presented_frame = ~uint64_t(0);
    Scaler scaler;
    FrameStats frame_stats; // counted with MUSICSHOW_AUDIO_STATS=1
    std::unique_ptr<ShownPicture> shown = std::make_unique<ShownPicture>();
    uint64_t changed_frame = 0; // the last frame whose picture differed

    TerminalConsole console;

    bool on_foreground() const { return std::this_thread::get_id() == foreground; }
    pc::Clock raw_time() const;
    pc::Clock foreground_time() const;
    int64_t wall_of(pc::Clock t) const;
    void open_window();
    void open_sound(pc::Pc& pc);
    void start_timer_thread();
    void stop_timer_thread();
    void follow_clock(pc::Clock frontier);
    void print_audio_stats();
    void handle_event(pc::Pc& pc, const SDL_Event& e);
    // Takes the window's events (pumped first unless just pumped) and the terminal's
    // input; ends the program when it is to end.
    void service(pc::Pc& pc, bool pump = true);
    void service_if_stale(pc::Pc& pc);
    // Pumps events and waits for them until until_ns (exactly, or to the ms), or until
    // a key is in the buffer.
    void wait_for_events(pc::Pc& pc, int64_t until_ns, bool stop_on_key, bool exact);
    void idle_until(pc::Pc& pc, pc::Clock target);
    void present_if_due(pc::Pc& pc, pc::Clock t);
    void toggle_full_screen();
    void close_window();
    void timer_thread_main();
};

} // namespace host
