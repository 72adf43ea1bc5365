// The real-time host: the foreground on the main thread, timer interrupts on the SDL
// audio thread (or a timer thread where there is no sound device), the window for
// mode 13h, and keys from the window and the terminal.
//
// sdl_host.cpp    start and stop, and the guest's waits (idling, pumping events)
// sdl_clock.cpp   the interrupt side, the audio callback and the clocks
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

#include "host/console_terminal.h"
#include "host/sdl_picture.h"
#include "pc/pc.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace host {

// Frames per audio callback at pc::kOutputRate: the interrupts run this far ahead of
// what is heard.
constexpr int kAudioFrames = 512;

struct SdlHost : pc::Host {
    SdlHost() { interrupts_on_another_thread = true; }
    ~SdlHost() override;
    SdlHost(const SdlHost&) = delete;
    SdlHost& operator=(const SdlHost&) = delete;

    // Takes over the terminal on input_fd, opens the (hidden) window and the sound and
    // starts the interrupt side. Call it on the thread that runs the program, before
    // any other thread starts.
    void start(pc::Pc& pc, int input_fd);
    // Stops the interrupt side, closes the window and the sound and restores the
    // terminal. Safe on every way out, and to call again.
    void stop();

    pc::Clock now(const pc::Pc& pc) const override;
    void on_poll(pc::Pc& pc, pc::Poll what) override;
    void wait_key(pc::Pc& pc) override;
    void console_write(const char* text, std::size_t length) override;
    void lock_interrupts() override;
    void unlock_interrupts() override;
    void mode_changed(pc::Pc& pc) override;

    // Runs the interrupt side up to the end of the next `frames` output frames and
    // renders them into out (discarded where out is null). Audio thread or timer
    // thread only.
    void advance_interrupts(int16_t* out, std::size_t frames);

  private:
    pc::Pc* machine = nullptr;
    bool started = false;
    std::thread::id foreground;

    // The stand-in for the interrupt flag; recursive because the interrupt side
    // takes it again around its port accesses.
    std::recursive_mutex interrupt_lock;
    int foreground_lock_depth = 0;

    // Interrupt side.
    uint32_t audio_device = 0;
    std::thread timer_thread;
    std::atomic<bool> timer_running{false};
    uint64_t frames_done = 0;
    uint64_t frames_missed = 0; // callbacks that found the lock taken, caught up later
    std::array<int16_t, kAudioFrames> scratch{};
    bool origin_measured = false;
    int64_t origin_estimate = 0;
    // Wall time (ns, monotonic) of timer clock 0, as the interrupt side keeps it.
    std::atomic<int64_t> clock_origin_ns{0};

    // Foreground time.
    mutable pc::Clock last_now = 0;
    mutable std::optional<pc::Clock> pinned_now;
    pc::Clock last_retrace_seen = 0;
    bool retrace_seen = false;
    bool retrace_polled = false;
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
    std::unique_ptr<ShownPicture> shown = std::make_unique<ShownPicture>();
    uint64_t changed_frame = 0; // the last frame whose picture differed

    TerminalConsole console;

    bool on_foreground() const { return std::this_thread::get_id() == foreground; }
    pc::Clock raw_time() const;
    pc::Clock foreground_time() const;
    int64_t wall_of(pc::Clock t) const;
    void open_window();
    void open_sound();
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
