// The real-time host's window: mode 13h at a 4:3 shape with sharp pixels, shown
// while the guest is in that mode, presented at most once a frame and only when the
// picture changed; its events, and its keys into the BIOS buffer.
#include "host/sdl_host.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "host/sdl_keys.h"
#include "pc/compose.h"

namespace host {

void SdlHost::open_window() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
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
    window = SDL_CreateWindow("musicshow", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 640,
                              480, SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window) {
        renderer = SDL_CreateRenderer(window, -1, 0);
        if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer) {
        // 320 x 200 shown in the shape of 320 x 240, as on a 4:3 monitor.
        SDL_RenderSetLogicalSize(renderer, pc::kScreenWidth, 240);
        texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    pc::kScreenWidth, pc::kScreenHeight);
    }
    if (!texture) {
        std::fprintf(stderr, "musicshow: no window (%s); keys come from the terminal only\n",
                     SDL_GetError());
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
        renderer = nullptr;
        window = nullptr;
        return;
    }
    rgb.assign(std::size_t(pc::kScreenWidth) * pc::kScreenHeight * 3, 0);
    shown_memory.assign(std::size_t(pc::kScreenWidth) * pc::kScreenHeight, 0);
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
    }
}

void SdlHost::present_if_due(pc::Pc& pc, pc::Clock t) {
    if (!window_shown) return;
    uint64_t frame = pc::vga_frame_number(t);
    if (frame == presented_frame && !need_present) return;
    presented_frame = frame;
    const uint8_t* memory = pc.frame().data();
    const bool black = pc.video_mode() != 0x13 || pc.screen_blanked();
    const bool same =
        black == shown_black &&
        (black || (std::memcmp(memory, shown_memory.data(), shown_memory.size()) == 0 &&
                   pc.dac() == shown_dac));
    if (same && !need_present) return;
    if (!same) changed_frame = frame;
    shown_black = black;
    std::memcpy(shown_memory.data(), memory, shown_memory.size());
    shown_dac = pc.dac();
    pc::compose_frame(pc, rgb.data());
    SDL_UpdateTexture(texture, nullptr, rgb.data(), pc::kScreenWidth * 3);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, nullptr);
    SDL_RenderPresent(renderer);
    need_present = false;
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
            if (window) {
                bool full = SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP;
                SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
                need_present = true;
            }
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
