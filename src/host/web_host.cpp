#include "host/web_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/complete_sound.h"
#include "host/web_page.h"

namespace host {

namespace {

// Interrupts run in slices, so that the sound devices' queue is drained long before
// it fills.
constexpr pc::Clock kSlice = 8192;
constexpr pc::Clock kFrameClocks = pc::kDisplayFrameClocks;
// Further behind the sound than this, the page was held up (a hidden tab, a busy
// page): the guest's waits catch up at once rather than frame by frame.
constexpr pc::Clock kHeldUpClocks = pc::clocks_from_seconds(0.25);
// How long a key read sleeps between looks at the keyboard buffer.
constexpr int kKeyWaitMs = 10;

} // namespace

void WebHost::start(pc::Pc& pc) {
    if (!pc.sound_output_enabled()) pc.sound_output_enable();
    last_turn_ms = web_page::wall_ms();
    web_page::attach(&pc);
}

// ---------------------------------------------------------------- time and sound

pc::Clock WebHost::sound_edge() const {
    const double played = std::max(0.0, web_page::played_frames());
    return pc::sound_frame_start(uint64_t(played) + lead_frames);
}

void WebHost::run_to_edge(pc::Pc& pc, pc::Clock limit) {
    const pc::Clock t = std::min(sound_edge(), limit);
    auto flush = [&] {
        if (sound_count == 0) return;
        web_page::sound(sound.data(), sound_count, pc.sound_next_frame() - sound_count);
        frames_rendered += sound_count;
        sound_count = 0;
    };
    while (pc.clock() < t) {
        pc.run_until(std::min(t, pc.clock() + kSlice));
        while (complete_sound_frames(pc) > 0) {
            if (sound_count == sound.size()) flush();
            sound_count +=
                render_complete_sound(pc, sound.data() + sound_count, sound.size() - sound_count);
        }
    }
    flush();
}

void WebHost::wait_until(pc::Pc& pc, pc::Clock t) {
    while (pc.clock() < t) {
        run_to_edge(pc, t);
        if (pc.clock() >= t) break;
        present(pc);
        // The page's sound reaches t after this many frames.
        const double frames =
            pc::sound_frames_exact(t) - double(lead_frames) - web_page::played_frames();
        // Back well before the lead runs out, whatever the wait.
        const double most = pc::ms_from_sound_frames(double(lead_frames)) / 2;
        take_turn(int(std::clamp(std::ceil(pc::ms_from_sound_frames(frames)), 0.0, most)));
    }
    turn_if_busy();
}

void WebHost::take_turn(int ms) {
    ++turns;
    web_page::yield_ms(ms);
    last_turn_ms = web_page::wall_ms();
}

void WebHost::turn_if_busy() {
    if (web_page::wall_ms() - last_turn_ms >= max_busy_ms) take_turn(0);
}

// ---------------------------------------------------------------- the guest's waits

void WebHost::on_poll(pc::Pc& pc, pc::Poll what) {
    if (what == pc::Poll::Retrace) {
        if (retrace_read_waits(guest_waits, pc.clock()))
            wait_retrace_change(pc);
        else
            turn_if_busy();
        retrace_read_seen(guest_waits, pc.clock());
        return;
    }
    if (keyboard_poll_waits(guest_waits)) {
        pc::Clock next = next_retrace_start(pc.clock());
        // Far behind the sound (the page was held up): no need to pass every frame.
        const pc::Clock edge = sound_edge();
        if (edge > next + kHeldUpClocks) next = edge - kFrameClocks;
        present(pc);
        wait_until(pc, next);
    } else {
        turn_if_busy();
    }
}

void WebHost::wait_retrace_change(pc::Pc& pc) {
    present(pc);
    const pc::Clock t = pc.clock();
    const bool in_retrace = pc::vga_in_retrace(t);
    pc::Clock change = pc::vga_next_retrace_change(t);
    // Far behind the sound (the page was held up, or hidden): the guest sees the change
    // late rather than running through every frame that it missed.
    const pc::Clock edge = sound_edge();
    if (edge > change + kHeldUpClocks) {
        const pc::Clock late = edge - kFrameClocks;
        change = pc::vga_in_retrace(late) != in_retrace ? late : pc::vga_next_retrace_change(late);
        ++retrace_skips;
    }
    wait_until(pc, change);
}

void WebHost::wait_key(pc::Pc& pc) {
    while (!pc.key_waiting()) {
        run_to_edge(pc, ~pc::Clock(0));
        present(pc);
        if (pc.key_waiting()) return;
        take_turn(kKeyWaitMs);
    }
}

// ---------------------------------------------------------------- picture and text

void WebHost::present(pc::Pc& pc) {
    const uint64_t frame = pc::display_frame_at(pc.clock());
    if (frame == presented_frame) return;
    presented_frame = frame;
    std::array<bool, kPictureRows> rows{};
    if (changed_rows(*shown, pc, rows) == 0) return;
    // The page's red, green, blue and alpha bytes: one look-up a pixel of a row that
    // changed, with no RGB picture in between. The page draws only rows first to end,
    // and the browser composes only their part.
    const std::array<uint32_t, 256> lut = screen_pixels(pc, [](uint8_t r, uint8_t g, uint8_t b) {
        const uint8_t pixel[4] = {r, g, b, 0xFF};
        uint32_t v;
        std::memcpy(&v, pixel, 4);
        return v;
    });
    int first = kPictureRows, end = 0;
    for (int y = 0; y < kPictureRows; ++y) {
        if (!rows[y]) continue;
        first = std::min(first, y);
        end = y + 1;
        uint32_t* row = &rgba[std::size_t(y) * kPictureColumns];
        const uint8_t* from = shown->memory.data() + std::size_t(y) * kPictureColumns;
        for (int x = 0; x < kPictureColumns; ++x) row[x] = lut[from[x]];
    }
    web_page::picture(reinterpret_cast<const uint8_t*>(rgba.data()), first, end);
    ++pictures;
}

void WebHost::mode_changed(pc::Pc& pc) {
    presented_frame = ~uint64_t(0);
    web_page::mode(pc.video_mode());
}

void WebHost::console_write(const char* text, std::size_t length) {
    web_page::console(text, length);
}

void WebHost::error_write(const char* text, std::size_t length) {
    web_page::error(text, length);
}

} // namespace host
