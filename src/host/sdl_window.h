// The real-time host's window: mode 13h at a 4:3 shape with sharp pixels
// (picture_scaling.h), shown while the guest is in that mode, presented at most once a
// display frame and then only the rows whose picture changed (screen_rows.h); full
// screen; and everything that comes from the window: its own events, the host's keys,
// and the guest's keys into the BIOS buffer (sdl_keys.h).
//
// No SDL in this header: the host's header includes it.
#pragma once

#include <cstdint>
#include <memory>

#include "host/frame_stats.h"
#include "host/picture_scaling.h"
#include "host/screen_rows.h"
#include "pc/pc.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace host {

// Drawn into the window's own surface (no renderer), only the rows that changed.
struct SdlWindow {
    SDL_Window* window = nullptr;
    SDL_Surface* drawn_surface = nullptr; // the window's surface that `scaler` fits
    SDL_Surface* shadow = nullptr;        // 32-bit pixels where the window's are not
    bool shown = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed; // where the window stood before full screen
    bool need_present = false;
    uint64_t presented_frame = ~uint64_t(0);
    Scaler scaler;
    FrameStats frame_stats; // counted with MUSICSHOW_AUDIO_STATS=1
    std::unique_ptr<ShownPicture> picture = std::make_unique<ShownPicture>();
    uint64_t changed_frame = 0; // the last frame whose picture differed
};

// Opens the window, hidden; without a display, says so and leaves it closed
// (window == nullptr). SDL's video is on from here where the window opened.
void window_open(SdlWindow& w, const char* program);
void window_close(SdlWindow& w);
// Shows the window in mode 13h, hides it in text mode.
void window_mode_changed(SdlWindow& w, const pc::Pc& pc);
// Presents the picture of time t unless this frame's is presented already.
void window_present_if_due(SdlWindow& w, const pc::Pc& pc, pc::Clock t);
// Takes one event from the window: its own (exposure, size, full screen), a key for
// the guest into the BIOS buffer, or the window's closing, which ends the show like a
// key.
void window_take_event(SdlWindow& w, pc::Pc& pc, const SDL_Event& e);
// The frames line on standard error, where they were counted.
void window_print_stats(const SdlWindow& w, const char* program);

} // namespace host
