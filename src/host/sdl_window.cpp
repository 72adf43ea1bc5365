// The real-time host's window: opening it, showing it, presenting the picture, full
// screen, and the events that come from it.
#include "host/sdl_window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/sdl_keys.h"

namespace host {

namespace {

bool environment_set(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Without WAYLAND_DISPLAY and XDG_RUNTIME_DIR no Wayland display can be reached, and
// SDL's probe for one only makes libwayland print a complaint of its own before ours:
// then the other drivers are tried, in SDL's order. A driver that the user names wins.
int init_video() {
    if (environment_set("SDL_VIDEODRIVER") || environment_set("WAYLAND_DISPLAY") ||
        environment_set("XDG_RUNTIME_DIR"))
        return SDL_InitSubSystem(SDL_INIT_VIDEO);
    int result = -1;
    for (int i = 0; i < SDL_GetNumVideoDrivers() && result != 0; ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || std::strcmp(name, "wayland") == 0) continue;
        SDL_SetHint(SDL_HINT_VIDEODRIVER, name);
        result = SDL_InitSubSystem(SDL_INIT_VIDEO);
    }
    return result;
}

} // namespace

void window_open(SdlWindow& w, const char* program) {
    if (init_video() != 0) {
        std::fprintf(stderr, "%s: no window (%s); keys come from the terminal only\n", program,
                     SDL_GetError());
        return;
    }
    // A window that nobody can see or type into is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "%s: no display; keys come from the terminal only\n", program);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // The window's own pixels, shared with the display server where it can (X11's
    // MIT-SHM): a frame changes a few rows, and only those go to the server. SDL's
    // guess would put a 3D renderer under the surface, which without a GPU draws the
    // whole window in software on every present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // 640 x 480: 320 x 200 at the shape of 320 x 240, as a 4:3 monitor shows it.
    w.window = SDL_CreateWindow("musicshow", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                                480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!w.window) {
        std::fprintf(stderr, "%s: no window (%s); keys come from the terminal only\n", program,
                     SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(w.window, 160, 120);
}

void window_close(SdlWindow& w) {
    if (w.shadow) SDL_FreeSurface(w.shadow);
    w.shadow = nullptr;
    w.drawn_surface = nullptr;
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    w.shown = false;
}

// ---------------------------------------------------------------- window

void window_mode_changed(SdlWindow& w, const pc::Pc& pc) {
    if (!w.window) return;
    if (pc.video_mode() == 0x13 && !w.shown) {
        SDL_ShowWindow(w.window);
        SDL_RaiseWindow(w.window);
        w.shown = true;
        w.need_present = true;
    } else if (pc.video_mode() != 0x13 && w.shown) {
        SDL_HideWindow(w.window);
        w.shown = false;
        frame_stats_restart(w.frame_stats);
    }
}

namespace {

// A new size gives the window a new surface: the scaler and the shadow follow it.
// False where no surface can be had.
bool fit_surface(SdlWindow& w, SDL_Surface* screen) {
    const PictureRect fit = picture_rect(screen->w, screen->h);
    const PictureRect& now = w.scaler.rect;
    if (screen == w.drawn_surface && fit.x == now.x && fit.y == now.y && fit.w == now.w &&
        fit.h == now.h && !(w.shadow && (w.shadow->w != screen->w || w.shadow->h != screen->h)))
        return true;
    if (w.shadow) SDL_FreeSurface(w.shadow);
    w.shadow = nullptr;
    if (screen->format->BytesPerPixel != 4) {
        w.shadow =
            SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!w.shadow) return false;
    }
    w.scaler = make_scaler(fit);
    w.drawn_surface = screen;
    w.need_present = true;
    return true;
}

void toggle_full_screen(SdlWindow& w) {
    if (!(SDL_GetWindowFlags(w.window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        // The window covers the display first, by itself: where no window manager
        // runs, nobody acts on the full-screen request, and the window would keep its
        // size while SDL drew for the display's.
        SDL_GetWindowPosition(w.window, &w.windowed.x, &w.windowed.y);
        SDL_GetWindowSize(w.window, &w.windowed.w, &w.windowed.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(w.window), 0), &display) == 0) {
            SDL_SetWindowPosition(w.window, display.x, display.y);
            SDL_SetWindowSize(w.window, display.w, display.h);
        }
        SDL_SetWindowFullscreen(w.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(w.window, 0);
        if (w.windowed.w > 0 && w.windowed.h > 0) {
            SDL_SetWindowSize(w.window, w.windowed.w, w.windowed.h);
            SDL_SetWindowPosition(w.window, w.windowed.x, w.windowed.y);
        }
    }
    w.need_present = true;
}

} // namespace

void window_present_if_due(SdlWindow& w, const pc::Pc& pc, pc::Clock t) {
    if (!w.shown) return;
    uint64_t frame = pc::display_frame_at(t);
    if (w.frame_stats.on) frame_stats_count(w.frame_stats, frame);
    if (frame == w.presented_frame && !w.need_present) return;
    w.presented_frame = frame;
    SDL_Surface* screen = SDL_GetWindowSurface(w.window);
    if (!screen || !fit_surface(w, screen)) return;
    const bool full = w.need_present;
    if (full) w.picture->valid = false;
    std::array<bool, kPictureRows> rows{};
    if (changed_rows(*w.picture, pc, rows) == 0) return;
    if (!full) w.changed_frame = frame;
    w.need_present = false;

    SDL_Surface* target = w.shadow ? w.shadow : screen;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    if (full) std::memset(target->pixels, 0, std::size_t(target->pitch) * std::size_t(target->h));
    const std::array<uint32_t, 256> table = screen_pixels(
        pc, [&](uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(target->format, r, g, b); });
    // Runs of changed rows, one rectangle each.
    const Scaler& scaler = w.scaler;
    std::array<SDL_Rect, kPictureRows> rects{};
    int count = 0;
    for (int y = 0; y < kPictureRows; ++y) {
        if (!rows[y]) continue;
        draw_row(scaler, w.picture->memory.data(), table, static_cast<uint8_t*>(target->pixels),
                 target->pitch, y);
        const int top = scaler.first_row_of[std::size_t(y)];
        const int bottom = scaler.first_row_of[std::size_t(y) + 1];
        if (count > 0 && y > 0 && rows[y - 1])
            rects[count - 1].h = bottom - rects[count - 1].y;
        else
            rects[count++] = SDL_Rect{scaler.rect.x, top, scaler.rect.w, bottom - top};
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (w.shadow && full) SDL_BlitSurface(w.shadow, nullptr, screen, nullptr);
    if (w.shadow && !full)
        for (int i = 0; i < count; ++i) SDL_BlitSurface(w.shadow, &rects[i], screen, &rects[i]);
    if (full)
        SDL_UpdateWindowSurface(w.window);
    else
        SDL_UpdateWindowSurfaceRects(w.window, rects.data(), count);
}

void window_take_event(SdlWindow& w, pc::Pc& pc, const SDL_Event& e) {
    switch (e.type) {
    case SDL_QUIT:
        // Closing the window ends the show like a key.
        pc.keyboard_put(kEscapeKey.character, kEscapeKey.scan);
        return;
    case SDL_WINDOWEVENT:
        switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED:
            w.need_present = true;
            return;
        default:
            return;
        }
    case SDL_KEYDOWN: {
        const SDL_Keysym& ks = e.key.keysym;
        if ((ks.mod & KMOD_ALT) && (ks.sym == SDLK_RETURN || ks.sym == SDLK_KP_ENTER)) {
            if (w.window) toggle_full_screen(w);
            return;
        }
        PcKey key{};
        if (window_key(ks.sym, ks.mod, key)) pc.keyboard_put(key.character, key.scan);
        return;
    }
    default:
        return;
    }
}

void window_print_stats(const SdlWindow& w, const char* program) {
    const FrameStats& s = w.frame_stats;
    if (!s.on || s.seen == 0) return;
    std::fprintf(stderr,
                 "%s: frames: %llu of %llu frames at 70.086 Hz looked at in the window, "
                 "%llu dropped, at most %llu in a row\n",
                 program, static_cast<unsigned long long>(s.seen),
                 static_cast<unsigned long long>(s.seen + s.dropped),
                 static_cast<unsigned long long>(s.dropped),
                 static_cast<unsigned long long>(s.longest_gap));
}

} // namespace host
