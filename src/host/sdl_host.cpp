// The real-time host's start and stop: the parts in the order that each needs the
// others, and back.
#include "host/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/wall_time.h"

namespace host {

SdlHost::~SdlHost() {
    stop();
}

void SdlHost::start(pc::Pc& pc, int input_fd) {
    if (started) return;
    const bool stats = [] {
        const char* v = std::getenv("MUSICSHOW_AUDIO_STATS");
        return v && std::strcmp(v, "1") == 0;
    }();
    interrupts.program = waits.program = program;
    interrupts.without_sound = without_sound;
    interrupts.audio_frames = audio_frames;
    interrupts.server_buffers = server_buffers;
    interrupts.start_at_next_look = start_at_next_look;
    interrupts.stats = window.frame_stats.on = stats;
    interrupts_attach(interrupts, pc);
    // First, so that SIGINT and SIGTERM stay blocked in every thread that SDL starts.
    console_begin(console, input_fd, true);
    started = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_EVENTS);
    window.settings = window_settings;
    if (want_window) {
        window_open(window, program);
        if (window.window) window_end_with_display(program, &console);
    }
    // The sound device waits until the guest asks for sound (sound_wanted).
    timer_thread_start(interrupts);
    waits.last_service_ns = wall_ns();
}

void SdlHost::stop() {
    if (!started) return;
    started = false;
    interrupts_stop(interrupts);
    window_print_stats(window, program);
    sound_print_figures(interrupts, waits.last_key_ns);
    window_close(window);
    SDL_Quit();
    console_end(console);
    std::fflush(stdout);
}

void SdlHost::console_write(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace host
