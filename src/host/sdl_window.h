// The real-time host's window: open from the start, it shows what the monitor would,
// mode 3's text screen (720 x 400) or mode 13h's picture (320 x 200), both at 4:3 with
// sharp pixels (picture_scaling.h), presented at most once a display frame and then
// only the rows whose picture changed (screen_rows.h); and everything that comes from
// the window: its own events, the host's keys (full screen, screenshot) and the
// guest's keys into the BIOS buffer (sdl_keys.h).
//
// The host's keys, which the guest never sees:
//   Alt+Enter, F11        full screen and back
//   F12, Print Screen     a screenshot: the screen's picture (320 x 200, or 720 x 400 in
//                         text mode) as PNG beside the show, NAME-1.png, NAME-2.png, ...
//
// No SDL in this header: the host's header includes it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "host/frame_stats.h"
#include "host/picture_scaling.h"
#include "host/screen_rows.h"
#include "pc/pc.h"

struct SDL_Window;
struct SDL_Surface;
union SDL_Event;

namespace host {

struct TerminalConsole;
struct X11Frame;

// Set before the window opens.
struct WindowSettings {
    std::string title = "musicshow";
    Scaling scaling = Scaling::Integer;
    bool full_screen = false;
    // Screenshots are written as this followed by -N.png (a path without .png).
    std::string screenshot_base = "musicshow";
};

// Drawn into the window's own surface (no renderer), only the rows that changed.
struct SdlWindow {
    WindowSettings settings;
    const char* program = "musicshow";
    SDL_Window* window = nullptr;
    // Drawn into memory shared with the X server where it can be (sdl_x11_frame.h),
    // else into the window's surface.
    X11Frame* x11 = nullptr;
    SDL_Surface* drawn_surface = nullptr; // the window's surface as last drawn into
    SDL_Surface* shadow = nullptr;        // 32-bit pixels where the window's are not
    int events_fd = -1;                   // the display connection, where it has one
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed; // where the window stood before full screen
    bool need_present = false;
    uint64_t presented_frame = ~uint64_t(0);
    Scaler scaler;
    // What `scaler` was made for: the pixels drawn into, their size, the mode.
    const void* scaled_for = nullptr;
    int scaler_w = 0, scaler_h = 0;
    uint8_t scaled_mode = 0;
    FrameStats frame_stats; // counted with MUSICSHOW_AUDIO_STATS=1, in mode 13h
    std::unique_ptr<ShownPicture> picture = std::make_unique<ShownPicture>();
    std::unique_ptr<EntryPixels> entry_pixels =
        std::make_unique<EntryPixels>(kPictureColumns, kPictureRows);
    uint64_t changed_frame = 0; // the last frame whose picture differed
    // The text screen as last drawn: its change count, and its pixels.
    uint32_t text_changes = ~uint32_t(0);
    std::unique_ptr<std::array<uint8_t, pc::kTextPictureWidth * pc::kTextPictureHeight>>
        text_pixels;
    // Why there is no window (for the line after the menu's choice), and whether that
    // line has been written.
    std::string no_window_reason;
    bool no_window_told = false;
    int screenshots = 0; // the last number taken
    // F11 and Alt+Enter asked for an odd number of changes of full screen since the
    // last look: where no window manager answers, each change costs SDL a wait of its
    // own, so a burst of requests is made one change (or none).
    bool full_screen_asked = false;
};

// Opens and shows the window in text mode; without a display, keeps the reason and
// leaves it closed (window == nullptr). SDL's video is on from here where it opened.
void window_open(SdlWindow& w, const char* program);
// Where the window's display goes away under the program (another client kills the
// window, the X server ends), Xlib ends the process from its handler: it then says so
// in the program's words and gives the terminal its settings back first.
void window_end_with_display(const char* program, TerminalConsole* console);
void window_close(SdlWindow& w);
// The guest set a mode: the window shows it from the next present. Without a window,
// the first mode 13h writes one line that says the show runs and how it ends.
void window_mode_changed(SdlWindow& w, const pc::Pc& pc);
// Presents the picture of time t unless this frame's is presented already
// (sdl_present.cpp).
void window_present_if_due(SdlWindow& w, const pc::Pc& pc, pc::Clock t);
// Writes the screen's picture as the next numbered PNG, and one line on standard error
// (sdl_present.cpp).
void window_screenshot(SdlWindow& w, const pc::Pc& pc);
// Takes one event from the window: its own (exposure, size, full screen), a host key,
// a key for the guest into the BIOS buffer, or the window's closing, which ends the
// show like a key.
void window_take_event(SdlWindow& w, pc::Pc& pc, const SDL_Event& e);
// Carries out what the events taken since the last call asked of full screen.
void window_take_full_screen_requests(SdlWindow& w);
// The frames line on standard error, where they were counted.
void window_print_stats(const SdlWindow& w, const char* program);

} // namespace host
