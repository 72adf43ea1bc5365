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
#include "pc/screen_picture.h"

namespace host {

namespace {

// A new size, mode or surface gives the window a new scaler, and the shadow follows the
// surface. False where no surface can be had.
bool fit_surface(SdlWindow& w, SDL_Surface* screen, uint8_t mode) {
    const bool text = mode != 0x13;
    const int source_w = text ? pc::kTextPictureWidth : kPictureColumns;
    const int source_h = text ? pc::kTextPictureHeight : kPictureRows;
    if (screen == w.drawn_surface && mode == w.scaled_mode && w.scaler.source_w == source_w &&
        !(w.shadow && (w.shadow->w != screen->w || w.shadow->h != screen->h)) &&
        w.scaler.first_row_of.size() == std::size_t(source_h) + 1 && !w.need_present)
        return true;
    if (w.shadow) SDL_FreeSurface(w.shadow);
    w.shadow = nullptr;
    if (screen->format->BytesPerPixel != 4) {
        w.shadow =
            SDL_CreateRGBSurfaceWithFormat(0, screen->w, screen->h, 32, SDL_PIXELFORMAT_RGB888);
        if (!w.shadow) return false;
    }
    w.scaler = make_scaler(screen->w, screen->h, source_w, source_h, w.settings.scaling);
    w.drawn_surface = screen;
    w.scaled_mode = mode;
    w.need_present = true;
    return true;
}

// The text screen, all of it, when it changed.
void present_text(SdlWindow& w, const pc::Pc& pc, SDL_Surface* screen, SDL_Surface* target) {
    const pc::TextScreen& text = pc.text_screen();
    if (!w.need_present && text.changes == w.text_changes) return;
    w.need_present = false;
    w.text_changes = text.changes;
    w.picture->valid = false; // mode 13h is drawn whole when it comes
    pc::text_screen_picture(text, w.text_pixels->data());
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < 16; ++i)
        table[std::size_t(i)] = SDL_MapRGB(target->format, pc::dac_to_8bit(pc::TextColours[3 * i]),
                                           pc::dac_to_8bit(pc::TextColours[3 * i + 1]),
                                           pc::dac_to_8bit(pc::TextColours[3 * i + 2]));
    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    std::memset(target->pixels, 0, std::size_t(target->pitch) * std::size_t(target->h));
    for (int y = 0; y < pc::kTextPictureHeight; ++y)
        draw_row(w.scaler, w.text_pixels->data() + std::size_t(y) * pc::kTextPictureWidth, table,
                 static_cast<uint8_t*>(target->pixels), target->pitch, y);
    if (SDL_MUSTLOCK(target)) SDL_UnlockSurface(target);
    if (w.shadow) SDL_BlitSurface(w.shadow, nullptr, screen, nullptr);
    SDL_UpdateWindowSurface(w.window);
}

// Mode 13h: the rows whose picture changed; of a row whose bytes are as before, only
// the pixels of the entries whose colour changed.
void present_graphics(SdlWindow& w, const pc::Pc& pc, SDL_Surface* screen, SDL_Surface* target,
                      uint64_t frame) {
    const bool full = w.need_present;
    if (full) w.picture->valid = false;
    std::array<bool, kPictureRows> rows{};
    if (changed_rows(*w.picture, pc, rows) == 0) return;
    if (!full) w.changed_frame = frame;
    w.need_present = false;
    w.text_changes = ~uint32_t(0);

    if (SDL_MUSTLOCK(target) && SDL_LockSurface(target) != 0) return;
    if (full) std::memset(target->pixels, 0, std::size_t(target->pitch) * std::size_t(target->h));
    const std::array<uint32_t, 256> table = screen_pixels(
        pc, [&](uint8_t r, uint8_t g, uint8_t b) { return SDL_MapRGB(target->format, r, g, b); });
    // Runs of changed rows, one rectangle each.
    const Scaler& scaler = w.scaler;
    const ShownPicture& shown = *w.picture;
    std::array<SDL_Rect, kPictureRows> rects{};
    int count = 0;
    for (int y = 0; y < kPictureRows; ++y) {
        if (!rows[y]) continue;
        const uint8_t* row = shown.memory.data() + std::size_t(y) * kPictureColumns;
        auto* pixels = static_cast<uint8_t*>(target->pixels);
        if (shown.recoloured_only[y])
            draw_row_entries(scaler, row, table, shown.recoloured, pixels, target->pitch, y);
        else
            draw_row(scaler, row, table, pixels, target->pitch, y);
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

} // namespace

void window_present_if_due(SdlWindow& w, const pc::Pc& pc, pc::Clock t) {
    if (!w.window) return;
    const uint64_t frame = pc::display_frame_at(t);
    const uint8_t mode = pc.video_mode();
    if (w.frame_stats.on && mode == 0x13) frame_stats_count(w.frame_stats, frame);
    if (frame == w.presented_frame && !w.need_present) return;
    w.presented_frame = frame;
    SDL_Surface* screen = SDL_GetWindowSurface(w.window);
    if (!screen || !fit_surface(w, screen, mode)) return;
    SDL_Surface* target = w.shadow ? w.shadow : screen;
    if (mode == 0x13)
        present_graphics(w, pc, screen, target, frame);
    else
        present_text(w, pc, screen, target);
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
