// The real-time host's foreground side: start and stop, and the guest's waits, in which
// the host pumps events, presents the frame and sleeps until the next change that the
// guest can see. The window is sdl_window.cpp, the interrupt side sdl_clock.cpp.
#include "host/sdl_host.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/wall_time.h"

namespace host {

using pc::kNsPerMs;

namespace {

// How long the foreground may run without the host looking at its events.
constexpr int64_t kServiceIntervalNs = 2 * kNsPerMs;
// The longest wait for window events in which the terminal is not looked at: the
// latest that a terminal key comes through while the window is open.
constexpr int kEventWaitMs = 50;
// A loop on the keyboard alone whose picture has not changed for this many frames
// waits for events this long instead of until the next frame.
constexpr uint64_t kStillFrames = 35;
constexpr int64_t kStillWaitNs = 50 * kNsPerMs;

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
    frame_stats.on = [] {
        const char* v = std::getenv("MUSICSHOW_AUDIO_STATS");
        return v && std::strcmp(v, "1") == 0;
    }();
    // First, so that SIGINT and SIGTERM stay blocked in every thread that SDL starts.
    console_begin(console, input_fd, true);
    started = true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_Init(SDL_INIT_EVENTS);
    if (want_window) open_window();
    // The sound device waits until the guest asks for sound (sound_wanted).
    start_timer_thread();
    last_service_ns = wall_ns();
}

void SdlHost::stop() {
    if (!started) return;
    started = false;
    stop_timer_thread();
    // Waits for a running callback, which waits for the lock a bounded time only.
    if (audio_device) SDL_CloseAudioDevice(audio_device);
    audio_device = 0;
    print_audio_stats();
    // An exit from inside a section with interrupts disabled leaves the lock taken.
    for (; foreground_lock_depth > 0; --foreground_lock_depth) interrupt_lock.unlock();
    close_window();
    SDL_Quit();
    console_end(console);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- waiting

void SdlHost::on_poll(pc::Pc& pc, pc::Poll what) {
    if (what == pc::Poll::Retrace) {
        pc::Clock t = foreground_time();
        if (retrace_read_waits(guest_waits, t)) {
            // The guest sees the change at its moment, however late the host wakes.
            const pc::Clock change = pc::vga_next_retrace_change(t);
            present_if_due(pc, t);
            idle_until(pc, change);
            t = change;
            last_now = std::max(last_now, t);
        } else {
            service_if_stale(pc);
        }
        pinned_now = t;
        retrace_read_seen(guest_waits, t);
        return;
    }
    if (keyboard_poll_waits(guest_waits)) {
        const pc::Clock t = foreground_time();
        present_if_due(pc, t);
        int64_t until = wall_of(next_retrace_start(t));
        if (pc::display_frame_at(t) - changed_frame > kStillFrames)
            until = std::max(until, wall_ns() + kStillWaitNs);
        wait_for_events(pc, until, true, false);
    } else {
        service_if_stale(pc);
    }
}

void SdlHost::wait_key(pc::Pc& pc) {
    for (;;) {
        service(pc);
        if (pc.key_waiting()) return;
        present_if_due(pc, foreground_time());
        wait_for_events(pc, wall_ns() + kEventWaitMs * kNsPerMs, true, false);
    }
}

void SdlHost::service(pc::Pc& pc, bool pump) {
    if (sound_requested.exchange(false)) open_sound(pc);
    if (pump) SDL_PumpEvents();
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (e.type == SDL_KEYDOWN && feed.stats.on) {
            // When the key reached SDL (its event time), in our clock.
            uint64_t age_ms = SDL_GetTicks64() - uint64_t(e.key.timestamp);
            last_key_ns = wall_ns() - int64_t(age_ms) * kNsPerMs;
        }
        handle_event(pc, e);
    }
    console_pump(console, pc, 0);
    last_service_ns = wall_ns();
    if (console.exit_status != 0) throw pc::ProgramExit{console.exit_status};
    // Whether the guest reads a key or polls for one in its show loop, no key can
    // come any more: waiting would be for ever.
    if (console.end_of_input && !window_shown && !pc.key_waiting()) {
        std::fprintf(stderr,
                     "%s: standard input ended while waiting for a key, and no window is "
                     "open to give one\n",
                     program);
        throw pc::ProgramExit{1};
    }
}

bool SdlHost::wait_for_key(pc::Pc& pc, int wait_ms) {
    if (window) {
        service(pc);
        if (!pc.key_waiting() && wait_ms > 0)
            wait_for_events(pc, wall_ns() + int64_t(wait_ms) * kNsPerMs, true, false);
        return pc.key_waiting();
    }
    // The terminal alone: one poll, which reads and decodes what comes.
    if (sound_requested.exchange(false)) open_sound(pc);
    if (!pc.key_waiting()) console_pump(console, pc, std::max(wait_ms, 0));
    if (console.exit_status != 0) throw pc::ProgramExit{console.exit_status};
    return pc.key_waiting();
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

void SdlHost::console_write(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, stdout);
    std::fflush(stdout);
}

} // namespace host
