// The real-time host: the foreground on the main thread, timer interrupts on the SDL
// audio thread (or a timer thread until the guest first touches a sound device, and
// for good where there is no sound device), the window for mode 13h, and keys from
// the window and the terminal. Three parts, each a plain struct with its functions,
// composed here; this file hands pc::Host's calls to them.
//
// sdl_interrupts.*   the interrupt side: the interrupt lock, the timer thread, the
//                    sound device and its callback (audio_feed.*: what the callback
//                    does with a buffer), pausing; the clock that the foreground
//                    follows (followed_clock.*)
// sdl_window.*       the window: opening it, full screen, and its events and keys
//                    (sdl_keys.*); sdl_present.cpp presents the text screen or the
//                    picture (screen_rows.*, picture_scaling.*) and takes screenshots
// sdl_waits.*        the foreground: the guest's time and waits (guest_waits.*),
//                    idling, pumping the window's events and the terminal
//                    (console_terminal.*)
// sdl_host.cpp       start and stop
//
// Names nothing of SDL: tools/ includes it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/console_terminal.h"
#include "host/sdl_interrupts.h"
#include "host/sdl_waits.h"
#include "host/sdl_window.h"
#include "host/wall_time.h"
#include "pc/pc.h"

namespace host {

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
    // The window's title, scaling, full screen and screenshots' names.
    WindowSettings window_settings;
    // Frames per audio callback, up to 4096; a player without a picture to keep up
    // with takes larger buffers and wakes less often.
    int audio_frames = kAudioFrames;
    // Buffers that a sound server's stream holds, 4 or more: more wake the server less
    // often, and put the sound further behind the machine (heard_frame follows it).
    int server_buffers = 4;
    // The sound starts at the host's next look instead of the device's opening: for a
    // player, whose song starts right after it touched the device (sdl_interrupts.h).
    bool start_at_next_look = false;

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
    bool wait_for_key(pc::Pc& pc, int wait_ms) { return waits_for_key(waits, pc, wait_ms); }
    // Stops and resumes the machine: no interrupts, no sound and no foreground time
    // while paused.
    void set_paused(bool paused) {
        interrupts_set_paused(interrupts, paused, foreground_time(waits));
    }
    // The machine frame (at pc::kSoundFrameHz) that is heard next, or would be without
    // a sound device.
    uint64_t heard_frame() const { return sound_heard_frame(interrupts); }
    // From the frame that holds time t on, the sound device gets silence: a player's
    // end, told ahead so that nothing behind it is heard.
    void set_sound_end(pc::Clock t) { sound_set_end(interrupts, t); }

    pc::Clock now(const pc::Pc& pc) const override { return waits_now(waits, pc); }
    void on_poll(pc::Pc& pc, pc::Poll what) override { waits_poll(waits, pc, what); }
    void wait_key(pc::Pc& pc) override {
        waits_key(waits, pc);
        // The key that asks for sound, for the figures: it came about now.
        if (!interrupts.sound.tried) interrupts.sound.key_ns = wall_ns();
    }
    void console_write(const char* text, std::size_t length) override;
    void lock_interrupts() override { interrupts_lock(interrupts); }
    void unlock_interrupts() override { interrupts_unlock(interrupts); }
    void mode_changed(pc::Pc& pc) override { window_mode_changed(window, pc); }
    void sound_wanted(pc::Pc& pc) override { host::sound_wanted(interrupts, pc); }

  private:
    bool started = false;
    InterruptSide interrupts;
    SdlWindow window;
    TerminalConsole console;
    ForegroundWaits waits{&interrupts, &window, &console};
};

} // namespace host
