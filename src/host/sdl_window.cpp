// The real-time host's window: mode 13h at a 4:3 shape with sharp pixels, shown
// while the guest is in that mode, presented at most once a frame and then only the
// rows whose picture changed; its events, and its keys into the BIOS buffer.
#include "host/sdl_host.h"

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

void SdlHost::open_window() {
    if (init_video() != 0) {
        std::fprintf(stderr, "musicshow: no window (%s); keys come from the terminal only\n",
                     SDL_GetError());
        return;
    }
    // A window that nobody can see or type into is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "musicshow: no display; keys come from the terminal only\n");
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // The window's own pixels, shared with the display server where it can (X11's
    // MIT-SHM): a frame changes a few rows, and only those go to the server. SDL's
    // guess would put a 3D renderer under the surface, which without a GPU draws the
    // whole window in software on every present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // 640 x 480: 320 x 200 at the shape of 320 x 240, as a 4:3 monitor shows it.
    window = SDL_CreateWindow("musicshow", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                              480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!window) {
        std::fprintf(stderr, "musicshow: no window (%s); keys come from the terminal only\n",
                     SDL_GetError());
        return;
    }
    SDL_SetWindowMinimumSize(window, 160, 120);
}

void SdlHost::close_window() {
    if (shadow) SDL_FreeSurface(shadow);
    shadow = nullptr;
    drawn_surface = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    window_shown = false;
}

// ---------------------------------------------------------------- window

void SdlHost::mode_changed(pc::Pc& pc) {
    if (!window) return;
    if (pc.video_mode() == 0x13 && !window_shown) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);
        window_shown = true;
        need_present = true;
    } else if (pc.video_mode() != 0x13 && window_shown) {
        SDL_HideWindow(window);
        window_shown = false;
        frame_stats_restart(frame_stats);
    }
}

void frame_stats_count(FrameStats& s, uint64_t frame) {
    if (frame == s.last) return;
    if (s.last != ~uint64_t(0) && frame > s.last + 1) {
        const uint64_t gap = frame - s.last - 1;
        s.dropped += gap;
        s.longest_gap = std::max(s.longest_gap, gap);
    }
    s.last = frame;
    ++s.seen;
}

void SdlHost::present_if_due(pc::Pc& pc, pc::Clock t) {
    if (!window_shown) return;
    uint64_t frame = pc::display_frame_at(t);
    if (frame_stats.on) frame_stats_count(frame_stats, frame);
    if (frame == presented_frame && !need_present) return;
    presented_frame = frame;
    // A new size gives the window a new surface.
    SDL_Surface* screen = SDL_GetWindowSurface(window);
    if (!screen) return;
    const PictureRect fit = picture_rect(screen->w, screen->h);
    if (screen != drawn_surface || fit.x != scaler.rect.x || fit.y != scaler.rect.y ||
        fit.w != scaler.rect.w || fit.h != scaler.rect.h ||
        (shadow && (shadow->w != screen->w || shadow->h != screen->h))) {
        if (shadow) SDL_FreeSurface(shadow);
        shadow = nullptr;
        if (screen->format->BytesPerPixel != 4) {
            shadow =
                SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!shadow) return;
        }
        scaler = make_scaler(fit);
        drawn_surface = screen;
        need_present = true;
    }
    const bool full = need_present;
    if (full) shown->valid = false;
    std::array<bool, kPictureRows> rows{};
    if (changed_rows(*shown, pc, rows) == 0) return;
    if (!full) changed_frame = frame;
    need_present = false;

    SDL_Surface* target = shadow ? shadow : screen;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    if (full) std::memset(target->pixels, 0, std::size_t(target->pitch) * std::size_t(target->h));
    const std::array<uint32_t, 256> table = screen_pixels(
        pc, [&](uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(target->format, r, g, b); });
    // Runs of changed rows, one rectangle each.
    std::array<SDL_Rect, kPictureRows> rects{};
    int count = 0;
    for (int y = 0; y < kPictureRows; ++y) {
        if (!rows[y]) continue;
        draw_row(scaler, shown->memory.data(), table, static_cast<uint8_t*>(target->pixels),
                 target->pitch, y);
        const int top = scaler.first_row_of[std::size_t(y)];
        const int bottom = scaler.first_row_of[std::size_t(y) + 1];
        if (count > 0 && y > 0 && rows[y - 1])
            rects[count - 1].h = bottom - rects[count - 1].y;
        else
            rects[count++] = SDL_Rect{scaler.rect.x, top, scaler.rect.w, bottom - top};
    }
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (shadow && full) SDL_BlitSurface(shadow, nullptr, screen, nullptr);
    if (shadow && !full)
        for (int i = 0; i < count; ++i) SDL_BlitSurface(shadow, &rects[i], screen, &rects[i]);
    if (full)
        SDL_UpdateWindowSurface(window);
    else
        SDL_UpdateWindowSurfaceRects(window, rects.data(), count);
}

void SdlHost::toggle_full_screen() {
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP)) {
        // The window covers the display first, by itself: where no window manager
        // runs, nobody acts on the full-screen request, and the window would keep its
        // size while SDL drew for the display's.
        SDL_GetWindowPosition(window, &windowed.x, &windowed.y);
        SDL_GetWindowSize(window, &windowed.w, &windowed.h);
        SDL_Rect display{};
        if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(window), 0), &display) == 0) {
            SDL_SetWindowPosition(window, display.x, display.y);
            SDL_SetWindowSize(window, display.w, display.h);
        }
        SDL_SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    } else {
        SDL_SetWindowFullscreen(window, 0);
        if (windowed.w > 0 && windowed.h > 0) {
            SDL_SetWindowSize(window, windowed.w, windowed.h);
            SDL_SetWindowPosition(window, windowed.x, windowed.y);
        }
    }
    need_present = true;
}

void SdlHost::handle_event(pc::Pc& pc, const SDL_Event& e) {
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
            need_present = true;
            return;
        default:
            return;
        }
    case SDL_KEYDOWN: {
        const SDL_Keysym& ks = e.key.keysym;
        if ((ks.mod & KMOD_ALT) && (ks.sym == SDLK_RETURN || ks.sym == SDLK_KP_ENTER)) {
            if (window) toggle_full_screen();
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

} // namespace host
