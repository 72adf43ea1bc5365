#include "host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "host/keys.h"
#include "pc/compose.h"

namespace host {

namespace {

__extension__ typedef __int128 i128;

constexpr int64_t kNsPerSecond = 1'000'000'000;
constexpr int64_t kNsPerMs = 1'000'000;
// How long the foreground may run without the host looking at its events.
constexpr int64_t kServiceIntervalNs = 2 * kNsPerMs;
// The longest wait for window events in which the terminal is not looked at: the
// latest that a terminal key comes through while the window is open.
constexpr int kEventWaitMs = 50;
// A loop on the keyboard alone whose picture has not changed for this many frames
// waits for events this long instead of until the next frame.
constexpr uint64_t kStillFrames = 35;
constexpr int64_t kStillWaitNs = 50 * kNsPerMs;

int64_t wall_ns() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

void sleep_until_ns(int64_t t) {
    timespec ts{time_t(t / kNsPerSecond), long(t % kNsPerSecond)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
}

int64_t clocks_to_ns(pc::Clock t) {
    return int64_t(i128(t) * kNsPerSecond / pc::kTimerHz);
}
pc::Clock ns_to_clocks(int64_t ns) {
    return ns <= 0 ? 0 : pc::Clock(i128(ns) * pc::kTimerHz / kNsPerSecond);
}

// The timer clock at which output frame n begins (frame n covers up to the start of
// frame n + 1).
pc::Clock frame_start_clock(uint64_t n) {
    return pc::Clock(i128(n) * pc::kTimerHz / pc::kOutputRate);
}

void audio_callback(void* self, Uint8* stream, int length) {
    static_cast<SdlHost*>(self)->advance_interrupts(reinterpret_cast<int16_t*>(stream),
                                                    std::size_t(length) / sizeof(int16_t));
}

// The key that a PC keyboard would put into the BIOS buffer for this window key.
bool window_key(const SDL_Keysym& ks, PcKey& key) {
    const SDL_Keycode sym = ks.sym;
    const bool shift = ks.mod & KMOD_SHIFT;
    const bool ctrl = ks.mod & KMOD_CTRL;
    const bool alt = ks.mod & KMOD_ALT;
    const bool caps = ks.mod & KMOD_CAPS;
    const bool num = ks.mod & KMOD_NUM;
    struct Extended {
        SDL_Keycode sym;
        uint8_t scan;
    };
    static constexpr Extended extended[] = {
        {SDLK_UP, scan::kUp},         {SDLK_DOWN, scan::kDown},
        {SDLK_LEFT, scan::kLeft},     {SDLK_RIGHT, scan::kRight},
        {SDLK_HOME, scan::kHome},     {SDLK_END, scan::kEnd},
        {SDLK_PAGEUP, scan::kPageUp}, {SDLK_PAGEDOWN, scan::kPageDown},
        {SDLK_INSERT, scan::kInsert}, {SDLK_DELETE, scan::kDelete},
        {SDLK_F11, scan::kF11},       {SDLK_F12, scan::kF12}};
    for (const Extended& e : extended) {
        if (e.sym == sym) {
            key = extended_key(e.scan);
            return true;
        }
    }
    if (sym >= SDLK_F1 && sym <= SDLK_F10) {
        key = extended_key(uint8_t(scan::kF1 + (sym - SDLK_F1)));
        return true;
    }
    // The keypad: digits with Num Lock, otherwise the cursor keys that share them.
    struct Keypad {
        SDL_Keycode sym;
        uint8_t character;
        uint8_t scan;
    };
    static constexpr Keypad keypad[] = {
        {SDLK_KP_7, '7', 0x47},    {SDLK_KP_8, '8', 0x48},        {SDLK_KP_9, '9', 0x49},
        {SDLK_KP_4, '4', 0x4B},    {SDLK_KP_5, '5', 0x4C},        {SDLK_KP_6, '6', 0x4D},
        {SDLK_KP_1, '1', 0x4F},    {SDLK_KP_2, '2', 0x50},        {SDLK_KP_3, '3', 0x51},
        {SDLK_KP_0, '0', 0x52},    {SDLK_KP_PERIOD, '.', 0x53},   {SDLK_KP_MINUS, '-', 0x4A},
        {SDLK_KP_PLUS, '+', 0x4E}, {SDLK_KP_MULTIPLY, '*', 0x37}, {SDLK_KP_DIVIDE, '/', 0x35}};
    for (const Keypad& k : keypad) {
        if (k.sym != sym) continue;
        const bool operator_key = k.character < '0' && k.character != '.';
        if (num || operator_key) {
            key = PcKey{k.character, k.scan};
            return true;
        }
        if (k.scan == 0x4C) return false; // keypad 5 without Num Lock gives nothing
        key = extended_key(k.scan);
        return true;
    }
    switch (sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        key = kEnterKey;
        return true;
    case SDLK_ESCAPE:
        key = kEscapeKey;
        return true;
    case SDLK_BACKSPACE:
        key = kBackspaceKey;
        return true;
    case SDLK_TAB:
        key = shift ? extended_key(scan::kTab) : kTabKey;
        return true;
    default:
        break;
    }
    if (sym < 32 || sym > 126) return false;
    const uint8_t base = uint8_t(sym); // the key's unshifted character in its layout
    const uint8_t code = ascii_scan_code(base);
    if (alt) {
        if (code == 0) return false;
        key = extended_key(code);
        return true;
    }
    if (ctrl) {
        if ((base >= 'a' && base <= 'z') || base == '[' || base == '\\' || base == ']') {
            key = PcKey{uint8_t(base & 0x1F), code};
            return true;
        }
        return false;
    }
    uint8_t c = base;
    if (base >= 'a' && base <= 'z') {
        if (shift != caps) c = uint8_t(base - 'a' + 'A');
    } else if (shift) {
        c = us_shifted(base);
    }
    key = PcKey{c, code ? code : ascii_scan_code(c)};
    return true;
}

} // namespace

SdlHost::~SdlHost() {
    stop();
}

// ---------------------------------------------------------------- start and stop

void SdlHost::start(pc::Pc& pc, int input_fd) {
    if (started) return;
    machine = &pc;
    foreground = std::this_thread::get_id();
    clock_origin_ns.store(wall_ns(), std::memory_order_relaxed);
    // First, so that SIGINT and SIGTERM stay blocked in every thread that SDL starts.
    console_begin(console, input_fd, true);
    started = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Init(SDL_INIT_EVENTS);
    open_window();
    open_sound();
    last_service_ns = wall_ns();
}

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

void SdlHost::open_sound() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec want{};
        want.freq = pc::kOutputRate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = kAudioFrames;
        want.callback = audio_callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (audio_device) {
            SDL_PauseAudioDevice(audio_device, 0);
            return;
        }
    }
    std::fprintf(stderr, "musicshow: no sound device (%s); the show runs without sound\n",
                 SDL_GetError());
    timer_running.store(true);
    timer_thread = std::thread(&SdlHost::timer_thread_main, this);
}

void SdlHost::stop() {
    if (!started) return;
    started = false;
    if (timer_thread.joinable()) {
        timer_running.store(false);
        timer_thread.join();
    }
    // Waits for a running callback; callbacks never wait for the lock, so this ends.
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    // An exit from inside a section with interrupts disabled leaves the lock taken.
    for (; foreground_lock_depth > 0; --foreground_lock_depth) interrupt_lock.unlock();
    if (texture) SDL_DestroyTexture(texture);
    if (renderer) SDL_DestroyRenderer(renderer);
    if (window) SDL_DestroyWindow(window);
    texture = nullptr;
    renderer = nullptr;
    window = nullptr;
    window_shown = false;
    SDL_Quit();
    console_end(console);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- interrupt side

void SdlHost::advance_interrupts(int16_t* out, std::size_t frames) {
    pc::Pc& pc = *machine;
    if (!interrupt_lock.try_lock()) {
        // The foreground has interrupts disabled: this buffer stays silent and the
        // interrupts it missed run on the next call.
        if (out) std::fill(out, out + frames, int16_t(0));
        frames_missed += frames;
        return;
    }
    auto run = [&](int16_t* buffer, std::size_t n) {
        pc.run_until(frame_start_clock(frames_done + n));
        pc.sound_render(buffer, n);
        frames_done += n;
    };
    while (frames_missed > 0) {
        std::size_t n = std::min<uint64_t>(frames_missed, scratch.size());
        run(scratch.data(), n);
        frames_missed -= n;
    }
    if (out) {
        run(out, frames);
    } else {
        for (std::size_t left = frames; left > 0;) {
            std::size_t n = std::min(left, scratch.size());
            run(scratch.data(), n);
            left -= n;
        }
    }
    interrupt_lock.unlock();
    // The foreground sees the end of what was just computed now; the estimate
    // follows the sound device's clock slowly, so callback jitter does not shake it.
    int64_t measured = wall_ns() - clocks_to_ns(frame_start_clock(frames_done));
    if (!origin_measured) {
        origin_estimate = measured;
        origin_measured = true;
    } else {
        origin_estimate += (measured - origin_estimate) / 16;
    }
    clock_origin_ns.store(origin_estimate, std::memory_order_relaxed);
}

void SdlHost::timer_thread_main() {
    const int64_t start = wall_ns();
    uint64_t frames = 0;
    while (timer_running.load()) {
        uint64_t due = uint64_t(i128(wall_ns() - start) * pc::kOutputRate / kNsPerSecond);
        if (due > frames) {
            advance_interrupts(nullptr, std::size_t(due - frames));
            frames = due;
        }
        sleep_until_ns(start +
                       int64_t(i128(frames + kAudioFrames) * kNsPerSecond / pc::kOutputRate));
    }
}

void SdlHost::lock_interrupts() {
    interrupt_lock.lock();
    if (on_foreground()) ++foreground_lock_depth;
}

void SdlHost::unlock_interrupts() {
    if (on_foreground() && foreground_lock_depth > 0) --foreground_lock_depth;
    interrupt_lock.unlock();
}

// ---------------------------------------------------------------- time

pc::Clock SdlHost::now(const pc::Pc& pc) const {
    if (!on_foreground()) return pc.clock(); // the interrupt side's own time
    if (pinned_now) {
        pc::Clock t = *pinned_now;
        pinned_now.reset();
        last_now = std::max(last_now, t);
        return t;
    }
    return foreground_time();
}

pc::Clock SdlHost::raw_time() const {
    return ns_to_clocks(wall_ns() - clock_origin_ns.load(std::memory_order_relaxed));
}

pc::Clock SdlHost::foreground_time() const {
    last_now = std::max(last_now, raw_time());
    return last_now;
}

int64_t SdlHost::wall_of(pc::Clock t) const {
    return clock_origin_ns.load(std::memory_order_relaxed) + clocks_to_ns(t);
}

// ---------------------------------------------------------------- waiting

void SdlHost::on_poll(pc::Pc& pc, pc::Poll what) {
    if (what == pc::Poll::Retrace) {
        pc::Clock t = foreground_time();
        pc::Clock change = pc::vga_next_retrace_change(t);
        if (retrace_seen && pc::vga_next_retrace_change(last_retrace_seen) == change) {
            // The guest has seen this value already and reads again: it waits for
            // the change, and so does the host. It sees the change at its moment,
            // however late the host wakes.
            present_if_due(pc, t);
            idle_until(pc, change);
            t = change;
            last_now = std::max(last_now, t);
        } else {
            service_if_stale(pc);
        }
        pinned_now = t;
        last_retrace_seen = t;
        retrace_seen = true;
        retrace_polled = true;
        return;
    }
    if (!retrace_polled) {
        // A loop on the keyboard buffer alone: nothing that it can see changes before
        // the next key, and the next frame to show starts with the next retrace.
        pc::Clock t = foreground_time();
        present_if_due(pc, t);
        pc::Clock next = pc::vga_next_retrace_change(t);
        if (pc::vga_in_retrace(t)) next = pc::vga_next_retrace_change(next);
        int64_t until = wall_of(next);
        if (pc::vga_frame_number(t) - changed_frame > kStillFrames)
            until = std::max(until, wall_ns() + kStillWaitNs);
        wait_for_events(pc, until, true, false);
    } else {
        service_if_stale(pc);
    }
    retrace_polled = false;
}

void SdlHost::wait_key(pc::Pc& pc) {
    for (;;) {
        service(pc);
        if (pc.key_waiting()) return;
        if (console.end_of_input && !window_shown) {
            std::fprintf(stderr, "musicshow: standard input ended while waiting for a key, and "
                                 "no window is open to give one\n");
            throw pc::ProgramExit{1};
        }
        present_if_due(pc, foreground_time());
        wait_for_events(pc, wall_ns() + kEventWaitMs * kNsPerMs, true, false);
    }
}

void SdlHost::service(pc::Pc& pc, bool pump) {
    if (pump) SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        handle_event(pc, e);
    console_pump(console, pc, 0);
    last_service_ns = wall_ns();
    if (console.exit_status != 0) throw pc::ProgramExit{console.exit_status};
}

void SdlHost::service_if_stale(pc::Pc& pc) {
    if (wall_ns() - last_service_ns >= kServiceIntervalNs) service(pc);
}

void SdlHost::wait_for_events(pc::Pc& pc, int64_t until_ns, bool stop_on_key, bool exact) {
    service_if_stale(pc);
    for (;;) {
        if (stop_on_key && pc.key_waiting()) return;
        int64_t left = until_ns - wall_ns();
        if (left <= 0) return;
        if (exact && left < 2 * kNsPerMs) {
            // Event waits count whole milliseconds; the rest is slept exactly.
            sleep_until_ns(until_ns);
            return;
        }
        int64_t ms = exact ? left / kNsPerMs - 1 : (left + kNsPerMs - 1) / kNsPerMs;
        ms = std::min<int64_t>(ms, kEventWaitMs);
        if (window_shown) {
            SDL_WaitEventTimeout(nullptr, int(ms));
            service(pc, false); // the wait has pumped the window's events already
        } else {
            console_pump(console, pc, int(ms));
            service(pc);
        }
    }
}

void SdlHost::idle_until(pc::Pc& pc, pc::Clock target) {
    // The wall time of the target moves a little when the sound device's clock is
    // followed; wait until the foreground's clock itself is there.
    while (raw_time() < target) wait_for_events(pc, wall_of(target), false, true);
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
        if (window_key(ks, key)) pc.keyboard_put(key.character, key.scan);
        return;
    }
    default:
        return;
    }
}

void SdlHost::console_write(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace host
