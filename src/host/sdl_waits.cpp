// The real-time host's foreground: the guest's time and its waits, in which the host
// presents the frame, takes the window's events and the terminal's input, and sleeps
// until the next change that the guest can see.
#include "host/sdl_waits.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "host/wall_time.h"

namespace host {

using pc::kNsPerMs;

namespace {

// How long the foreground may run without the host looking at its events.
constexpr int64_t kServiceIntervalNs = 2 * kNsPerMs;
// Where the display gives no descriptor to wait on: the longest wait for window
// events in which the terminal is not looked at.
constexpr int kEventWaitMs = 50;
// A wait for a key that blocks on the terminal and the display wakes this often all
// the same: nothing depends on it, it only bounds a wake that was missed.
constexpr int kKeyWaitMs = 1000;
// A loop on the keyboard alone whose picture has not changed for this many frames
// waits for events this long instead of until the next frame.
constexpr uint64_t kStillFrames = 35;
constexpr int64_t kStillWaitNs = 50 * kNsPerMs;

// Takes the window's events (pumped first unless just pumped) and the terminal's
// input; ends the program when it is to end.
void service(ForegroundWaits& w, pc::Pc& pc, bool pump = true) {
    sound_take_request(*w.interrupts, pc);
    if (pump) SDL_PumpEvents();
    // The terminal first: what it holds came before what the window has just handed
    // over, so keys from both go into the buffer in the order that they were typed.
    TerminalConsole& console = *w.console;
    console_pump(console, pc, 0);
    SDL_Event e;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        if (e.type == SDL_KEYDOWN && sound_figures_on(*w.interrupts)) {
            // When the key reached SDL (its event time), in our clock.
            uint64_t age_ms = SDL_GetTicks64() - uint64_t(e.key.timestamp);
            w.last_key_ns = wall_ns() - int64_t(age_ms) * kNsPerMs;
        }
        window_take_event(*w.window, pc, e);
    }
    // A key for the guest among them ends the show at once, whatever they asked of
    // full screen.
    if (!pc.key_waiting()) window_take_full_screen_requests(*w.window);
    w.last_service_ns = wall_ns();
    if (console.exit_status != 0) throw pc::ProgramExit{console.exit_status};
    // Whether the guest reads a key or polls for one in its show loop, no key can
    // come any more: waiting would be for ever.
    if (console.end_of_input && !w.window->window && !pc.key_waiting()) {
        std::fprintf(stderr,
                     "%s: standard input ended while waiting for a key, and no window is "
                     "open to give one\n",
                     w.program);
        throw pc::ProgramExit{1};
    }
}

void service_if_stale(ForegroundWaits& w, pc::Pc& pc) {
    if (wall_ns() - w.last_service_ns >= kServiceIntervalNs) service(w, pc);
}

// Pumps events and waits for them until until_ns (exactly, or to the ms), or until
// a key is in the buffer.
void wait_for_events(ForegroundWaits& w, pc::Pc& pc, int64_t until_ns, bool stop_on_key,
                     bool exact) {
    service_if_stale(w, pc);
    for (;;) {
        if (stop_on_key && pc.key_waiting()) return;
        int64_t left = until_ns - wall_ns();
        if (left <= 0) return;
        if (w.window->window) {
            // One sleep, then one look at the window and the terminal: a wait lasts a
            // display frame at most, and what comes meanwhile waits in its queue.
            sleep_until_ns(std::min(until_ns, wall_ns() + kStillWaitNs));
            service(w, pc);
            continue;
        }
        if (exact && left < 2 * kNsPerMs) {
            // Terminal waits count whole milliseconds; the rest is slept exactly.
            sleep_until_ns(until_ns);
            return;
        }
        int64_t ms = exact ? left / kNsPerMs - 1 : (left + kNsPerMs - 1) / kNsPerMs;
        console_pump(*w.console, pc, int(std::min<int64_t>(ms, kEventWaitMs)));
        service(w, pc);
    }
}

void idle_until(ForegroundWaits& w, pc::Pc& pc, pc::Clock target) {
    // The wall time of the target moves a little when the sound device's clock is
    // followed; wait until the foreground's clock itself is there.
    const FollowedClock& clock = w.interrupts->clock;
    while (clock_time(clock) < target)
        wait_for_events(w, pc, clock_wall_of(clock, target), false, true);
}

} // namespace

// ---------------------------------------------------------------- time

pc::Clock foreground_time(const ForegroundWaits& w) {
    w.last_now = std::max(w.last_now, clock_time(w.interrupts->clock));
    return w.last_now;
}

pc::Clock waits_now(const ForegroundWaits& w, const pc::Pc& pc) {
    if (!on_foreground(*w.interrupts)) return pc.clock(); // the interrupt side's own time
    if (w.pinned_now) {
        pc::Clock t = *w.pinned_now;
        w.pinned_now.reset();
        w.last_now = std::max(w.last_now, t);
        return t;
    }
    return foreground_time(w);
}

// ---------------------------------------------------------------- the guest's waits

void waits_poll(ForegroundWaits& w, pc::Pc& pc, pc::Poll what) {
    if (what == pc::Poll::Retrace) {
        pc::Clock t = foreground_time(w);
        if (retrace_read_waits(w.guest, t)) {
            // The guest sees the change at its moment, however late the host wakes.
            const pc::Clock change = pc::vga_next_retrace_change(t);
            window_present_if_due(*w.window, pc, t);
            idle_until(w, pc, change);
            t = change;
            w.last_now = std::max(w.last_now, t);
        } else {
            service_if_stale(w, pc);
        }
        w.pinned_now = t;
        retrace_read_seen(w.guest, t);
        return;
    }
    if (keyboard_poll_waits(w.guest)) {
        const pc::Clock t = foreground_time(w);
        window_present_if_due(*w.window, pc, t);
        int64_t until = clock_wall_of(w.interrupts->clock, next_retrace_start(t));
        if (pc::display_frame_at(t) - w.window->changed_frame > kStillFrames)
            until = std::max(until, wall_ns() + kStillWaitNs);
        wait_for_events(w, pc, until, true, false);
    } else {
        service_if_stale(w, pc);
    }
}

void waits_key(ForegroundWaits& w, pc::Pc& pc) {
    for (;;) {
        service(w, pc);
        if (pc.key_waiting()) return;
        window_present_if_due(*w.window, pc, foreground_time(w));
        const int events_fd = w.window->events_fd;
        if (w.window->window && events_fd < 0) {
            SDL_WaitEventTimeout(nullptr, kEventWaitMs);
            continue;
        }
        // Nothing can happen before a key: block on the terminal and the display, the
        // timer's interrupts held until then (they catch up at once afterwards).
        if (w.window->window) {
            // What the present read from the display has to be in SDL's queue first.
            SDL_PumpEvents();
            if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) continue;
        }
        timer_thread_hold(*w.interrupts, true);
        console_pump(*w.console, pc, kKeyWaitMs, events_fd);
        timer_thread_hold(*w.interrupts, false);
    }
}

bool waits_for_key(ForegroundWaits& w, pc::Pc& pc, int wait_ms) {
    if (w.window->window) {
        service(w, pc);
        if (!pc.key_waiting() && wait_ms > 0)
            wait_for_events(w, pc, wall_ns() + int64_t(wait_ms) * kNsPerMs, true, false);
        return pc.key_waiting();
    }
    // The terminal alone: one poll, which reads and decodes what comes.
    sound_take_request(*w.interrupts, pc);
    TerminalConsole& console = *w.console;
    if (!pc.key_waiting()) console_pump(console, pc, std::max(wait_ms, 0));
    if (console.exit_status != 0) throw pc::ProgramExit{console.exit_status};
    return pc.key_waiting();
}

} // namespace host
