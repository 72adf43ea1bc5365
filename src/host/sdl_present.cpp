// The real-time host's window: presenting the screen's picture, mode 13h's rows that
// changed or the text screen when it changed, and screenshots of it.
#include <SDL.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "host/headless.h"
#include "host/sdl_window.h"
#include "host/sdl_x11_frame.h"
#include "pc/screen_picture.h"

namespace host {

namespace {

// Where a present draws: 32-bit pixels, and how a colour is packed into them.
struct Canvas {
    uint8_t* pixels = nullptr;
    int pitch = 0;
    int w = 0, h = 0;
    const void* owner = nullptr;             // what `scaler` is fitted to
    const SDL_PixelFormat* format = nullptr; // SDL's surface; else the shifts below
    int red_shift = 16, green_shift = 8, blue_shift = 0;
};

uint32_t pack(const Canvas& c, uint8_t r, uint8_t g, uint8_t b) {
    if (c.format) return SDL_MapRGB(c.format, r, g, b);
    return uint32_t(r) << c.red_shift | uint32_t(g) << c.green_shift | uint32_t(b) << c.blue_shift;
}

// What a present drew: the whole window, or these rectangles of it.
struct Drawn {
    bool whole = false;
    int count = 0;
    std::array<FrameRect, kPictureRows> rects{};
};

// The X server's shared frame where there is one (a new one when the window's size
// changed), else the window's surface, through a 32-bit shadow where its pixels are
// not 32 bits. False where neither can be had.
bool take_canvas(SdlWindow& w, Canvas& c) {
    if (w.x11) {
        int width = 0, height = 0;
        SDL_GetWindowSizeInPixels(w.window, &width, &height);
        FramePixels p = x11_frame_pixels(*w.x11);
        if (p.width != width || p.height != height) {
            x11_frame_close(w.x11);
            // Where a frame of the new size cannot be had, SDL's surface from now on.
            w.x11 = x11_frame_open(w.window, width, height);
            w.need_present = true;
            if (w.x11) p = x11_frame_pixels(*w.x11);
        }
        if (w.x11) {
            c = Canvas{p.pixels, p.pitch,     p.width,       p.height,    w.x11,
                       nullptr,  p.red_shift, p.green_shift, p.blue_shift};
            return true;
        }
    }
    SDL_Surface* screen = SDL_GetWindowSurface(w.window);
    if (!screen) return false;
    if (screen != w.drawn_surface ||
        (w.shadow && (w.shadow->w != screen->w || w.shadow->h != screen->h))) {
        if (w.shadow) SDL_FreeSurface(w.shadow);
        w.shadow = nullptr;
        w.drawn_surface = nullptr;
        if (screen->format->BytesPerPixel != 4) {
            w.shadow =
                SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
            if (!w.shadow) return false;
        }
        w.drawn_surface = screen;
        w.need_present = true;
    }
    SDL_Surface* target = w.shadow ? w.shadow : screen;
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return false;
    c = Canvas{static_cast<uint8_t*>(target->pixels),
               target->pitch,
               target->w,
               target->h,
               screen,
               target->format};
    return true;
}

// Sends what was drawn to the display.
void show_drawn(SdlWindow& w, const Drawn& d) {
    if (w.x11) {
        const FramePixels p = x11_frame_pixels(*w.x11);
        const FrameRect whole{0, 0, p.width, p.height};
        if (d.whole)
            x11_frame_send(*w.x11, &whole, 1);
        else
            x11_frame_send(*w.x11, d.rects.data(), d.count);
        return;
    }
    SDL_Surface* screen = w.drawn_surface;
    SDL_Surface* target = w.shadow ? w.shadow : screen;
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (!d.whole && d.count == 0) return;
    std::array<SDL_Rect, kPictureRows> rects{};
    for (std::size_t i = 0; i < std::size_t(d.count); ++i)
        rects[i] = SDL_Rect{d.rects[i].x, d.rects[i].y, d.rects[i].w, d.rects[i].h};
    if (w.shadow && d.whole) SDL_BlitSurface(w.shadow, nullptr, screen, nullptr);
    if (w.shadow && !d.whole)
        for (std::size_t i = 0; i < std::size_t(d.count); ++i)
            SDL_BlitSurface(w.shadow, &rects[i], screen, &rects[i]);
    if (d.whole)
        SDL_UpdateWindowSurface(w.window);
    else
        SDL_UpdateWindowSurfaceRects(w.window, rects.data(), d.count);
}

// A new size, mode or canvas gives the window a new scaler, and all of it is drawn.
void fit_scaler(SdlWindow& w, const Canvas& c, uint8_t mode) {
    const bool text = mode != 0x13;
    const int source_w = text ? pc::kTextPictureWidth : kPictureColumns;
    const int source_h = text ? pc::kTextPictureHeight : kPictureRows;
    if (c.owner == w.scaled_for && c.w == w.scaler_w && c.h == w.scaler_h &&
        mode == w.scaled_mode && w.scaler.source_w == source_w &&
        w.scaler.first_row_of.size() == std::size_t(source_h) + 1 && !w.need_present)
        return;
    w.scaler = make_scaler(c.w, c.h, source_w, source_h, w.settings.scaling);
    w.scaled_for = c.owner;
    w.scaler_w = c.w;
    w.scaler_h = c.h;
    w.scaled_mode = mode;
    w.need_present = true;
}

// The text screen, all of it, when it changed.
void present_text(SdlWindow& w, const pc::Pc& pc, const Canvas& c, Drawn& d) {
    const pc::TextScreen& text = pc.text_screen();
    if (!w.need_present && text.changes == w.text_changes) return;
    w.need_present = false;
    w.text_changes = text.changes;
    w.picture->valid = false; // mode 13h is drawn whole when it comes
    pc::text_screen_picture(text, w.text_pixels->data());
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < 16; ++i)
        table[std::size_t(i)] = pack(c, pc::dac_to_8bit(pc::TextColours[3 * i]),
                                     pc::dac_to_8bit(pc::TextColours[3 * i + 1]),
                                     pc::dac_to_8bit(pc::TextColours[3 * i + 2]));
    std::memset(c.pixels, 0, std::size_t(c.pitch) * std::size_t(c.h));
    for (int y = 0; y < pc::kTextPictureHeight; ++y)
        draw_row(w.scaler, w.text_pixels->data() + std::size_t(y) * pc::kTextPictureWidth, table,
                 c.pixels, c.pitch, y);
    d.whole = true;
}

// Mode 13h: the rows whose picture changed; of a row whose bytes are as before, only
// the pixels of the entries whose colour changed.
void present_graphics(SdlWindow& w, const pc::Pc& pc, const Canvas& c, uint64_t frame, Drawn& d) {
    const bool full = w.need_present;
    if (full) w.picture->valid = false;
    std::array<bool, kPictureRows> rows{};
    if (changed_rows(*w.picture, pc, rows) == 0) return;
    if (!full) w.changed_frame = frame;
    w.need_present = false;
    w.text_changes = ~uint32_t(0);

    if (full) std::memset(c.pixels, 0, std::size_t(c.pitch) * std::size_t(c.h));
    const std::array<uint32_t, 256> table =
        screen_pixels(pc, [&](uint8_t r, uint8_t g, uint8_t b) { return pack(c, r, g, b); });
    // Runs of changed rows, one rectangle each.
    const Scaler& scaler = w.scaler;
    const ShownPicture& shown = *w.picture;
    for (int y = 0; y < kPictureRows; ++y) {
        if (!rows[y]) continue;
        const uint8_t* row = shown.memory.data() + std::size_t(y) * kPictureColumns;
        if (shown.recoloured_only[y]) {
            draw_row_entries(scaler, row, table, shown.recoloured, *w.entry_pixels, c.pixels,
                             c.pitch, y);
        } else {
            draw_row(scaler, row, table, c.pixels, c.pitch, y);
            entry_pixels_forget(*w.entry_pixels, y);
        }
        const int top = scaler.first_row_of[std::size_t(y)];
        const int bottom = scaler.first_row_of[std::size_t(y) + 1];
        if (d.count > 0 && y > 0 && rows[y - 1])
            d.rects[std::size_t(d.count - 1)].h = bottom - d.rects[std::size_t(d.count - 1)].y;
        else
            d.rects[std::size_t(d.count++)] =
                FrameRect{scaler.rect.x, top, scaler.rect.w, bottom - top};
    }
    d.whole = full;
}

} // namespace

void window_present_if_due(SdlWindow& w, const pc::Pc& pc, pc::Clock t) {
    if (!w.window) return;
    const uint64_t frame = pc::display_frame_at(t);
    const uint8_t mode = pc.video_mode();
    if (w.frame_stats.on && mode == 0x13) frame_stats_count(w.frame_stats, frame);
    if (frame == w.presented_frame && !w.need_present) return;
    // The server still reads the last frame: this one on a later look.
    if (w.x11 && !x11_frame_free(*w.x11)) return;
    w.presented_frame = frame;
    Canvas c;
    if (!take_canvas(w, c)) return;
    fit_scaler(w, c, mode);
    Drawn d;
    if (mode == 0x13)
        present_graphics(w, pc, c, frame, d);
    else
        present_text(w, pc, c, d);
    show_drawn(w, d);
}

void window_screenshot(SdlWindow& w, const pc::Pc& pc) {
    const bool text = pc.video_mode() != 0x13;
    const int width = text ? pc::kTextPictureWidth : pc::kScreenWidth;
    const int height = text ? pc::kTextPictureHeight : pc::kScreenHeight;
    std::vector<uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    if (text) {
        std::vector<uint8_t> pixels(std::size_t(width) * std::size_t(height));
        pc::text_screen_picture(pc.text_screen(), pixels.data());
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 3; ++c)
                rgb[3 * i + std::size_t(c)] = pc::dac_to_8bit(pc::TextColours[3 * pixels[i] + c]);
    } else {
        pc::screen_to_rgb(pc, rgb.data());
    }
    // The next number whose file does not exist: nothing already there is written over.
    for (int tries = 0; tries < 10000; ++tries) {
        const std::string path =
            w.settings.screenshot_base + "-" + std::to_string(++w.screenshots) + ".png";
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            std::fprintf(stderr, "%s: screenshot not written: %s: %s\n", w.program, path.c_str(),
                         std::strerror(errno));
            return;
        }
        ::close(fd);
        if (write_png(path, rgb.data(), width, height))
            std::fprintf(stderr, "%s: screenshot %s (%d x %d)\n", w.program, path.c_str(), width,
                         height);
        else
            std::fprintf(stderr, "%s: screenshot not written: %s\n", w.program, path.c_str());
        return;
    }
}

} // namespace host
