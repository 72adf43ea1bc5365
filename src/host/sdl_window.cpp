// The real-time host's window: opening it, the mode it shows, full screen, and the
// events that come from it.
#include "host/sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/console_terminal.h"
#include "host/sdl_keys.h"
#include "host/sdl_x11_frame.h"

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

// The descriptor on which the display's events arrive, so that a wait can block on it
// beside the terminal; -1 where the driver does not say.
int display_events_fd(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info)) return -1;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return ConnectionNumber(info.info.x11.display);
#endif
    return -1;
}

#if defined(SDL_VIDEO_DRIVER_X11)
// Xlib's I/O error handler takes no pointer of ours and must not return, so what it
// needs stands here, set once before the window opens.
struct LostDisplay {
    const char* program = "musicshow";
    TerminalConsole* console = nullptr;
};
LostDisplay lost_display;

int end_with_lost_display(Display*) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "%s: the window's display went away (another program closed the window, or "
                 "the X server ended)\n",
                 lost_display.program);
    if (lost_display.console) console_end(*lost_display.console);
    std::_Exit(1); // other threads still run: no static destructors under them
}
#endif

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

void window_end_with_display(const char* program, TerminalConsole* console) {
#if defined(SDL_VIDEO_DRIVER_X11)
    lost_display = {program, console};
    // SDL loads Xlib itself, so it is found where it is loaded, without linking it.
    void* xlib = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return;
    using Handler = int (*)(Display*);
    using SetHandler = Handler (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(::dlsym(xlib, "XSetIOErrorHandler")))
        set(end_with_lost_display);
    ::dlclose(xlib);
#else
    (void)program;
    (void)console;
#endif
}

void window_open(SdlWindow& w, const char* program) {
    w.program = program;
    if (init_video() != 0) {
        w.no_window_reason = SDL_GetError();
        return;
    }
    // A window that nobody can see or type into is no window.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        w.no_window_reason = "no display";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return;
    }
    // The window's own pixels, shared with the display server where it can (X11's
    // MIT-SHM): a frame changes a few rows, and only those go to the server. SDL's
    // guess would put a 3D renderer under the surface, which without a GPU draws the
    // whole window in software on every present.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // 720 x 540: the text screen's 720 x 400 at 4:3; it holds mode 13h twice across
    // and down.
    w.window = SDL_CreateWindow(w.settings.title.c_str(), SDL_WINDOWPOS_UNDEFINED,
                                SDL_WINDOWPOS_UNDEFINED, 720, 540, SDL_WINDOW_RESIZABLE);
    if (!w.window) {
        w.no_window_reason = SDL_GetError();
        return;
    }
    SDL_SetWindowMinimumSize(w.window, 160, 120);
    w.events_fd = display_events_fd(w.window);
    int width = 0, height = 0;
    SDL_GetWindowSizeInPixels(w.window, &width, &height);
    w.x11 = x11_frame_open(w.window, width, height);
    w.text_pixels =
        std::make_unique<std::array<uint8_t, pc::kTextPictureWidth * pc::kTextPictureHeight>>();
    if (w.settings.full_screen) toggle_full_screen(w);
    SDL_RaiseWindow(w.window);
    w.need_present = true;
}

void window_close(SdlWindow& w) {
    x11_frame_close(w.x11);
    w.x11 = nullptr;
    if (w.shadow) SDL_FreeSurface(w.shadow);
    w.shadow = nullptr;
    w.drawn_surface = nullptr;
    if (w.window) SDL_DestroyWindow(w.window);
    w.window = nullptr;
    w.events_fd = -1;
}

void window_mode_changed(SdlWindow& w, const pc::Pc& pc) {
    if (!w.window) {
        if (pc.video_mode() == 0x13 && !w.no_window_told && !w.no_window_reason.empty()) {
            std::fprintf(stderr,
                         "%s: no window (%s): the show runs, and any key from the terminal "
                         "ends it\n",
                         w.program, w.no_window_reason.c_str());
            w.no_window_told = true;
        }
        return;
    }
    w.need_present = true;
    if (pc.video_mode() != 0x13) frame_stats_restart(w.frame_stats);
}

void window_take_event(SdlWindow& w, pc::Pc& pc, const SDL_Event& e) {
    switch (e.type) {
    case SDL_SYSWMEVENT:
        if (w.x11) x11_frame_take_event(*w.x11, e);
        return;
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
        const bool alt_enter =
            (ks.mod & KMOD_ALT) && (ks.sym == SDLK_RETURN || ks.sym == SDLK_KP_ENTER);
        if (alt_enter || ks.sym == SDLK_F11) {
            if (w.window && !e.key.repeat) w.full_screen_asked = !w.full_screen_asked;
            return;
        }
        if (ks.sym == SDLK_F12 || ks.sym == SDLK_PRINTSCREEN) {
            if (!e.key.repeat) window_screenshot(w, pc);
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

void window_take_full_screen_requests(SdlWindow& w) {
    if (!w.full_screen_asked) return;
    w.full_screen_asked = false;
    if (w.window) toggle_full_screen(w);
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
