// The real-time host's foreground: the guest's time, and what the host does while the
// guest waits (guest_waits.h says which polls are waits). It presents the frame, takes
// the window's events and the terminal's input, and sleeps until the next change that
// the guest can see, so that a guest that polls does not burn a core.
//
// No SDL in this header: the host's header includes it.
#pragma once

#include <cstdint>
#include <optional>

#include "host/console_terminal.h"
#include "host/guest_waits.h"
#include "host/sdl_interrupts.h"
#include "host/sdl_window.h"
#include "pc/pc.h"

namespace host {

struct ForegroundWaits {
    // The host's parts that the waits drive: the interrupt side's clock and the sound
    // device it asks for, the window, and the terminal.
    InterruptSide* interrupts = nullptr;
    SdlWindow* window = nullptr;
    TerminalConsole* console = nullptr;
    const char* program = "musicshow";

    GuestWaits guest;
    // The guest's time never goes back, and a read of 3DAh that the host answered
    // sees the moment that the host answered for.
    mutable pc::Clock last_now = 0;
    mutable std::optional<pc::Clock> pinned_now;
    int64_t last_service_ns = 0; // when the host last looked at its events
    int64_t last_key_ns = 0;     // when the last key came from the window (the figures)
};

// The time that the guest sees now (pc::Host::now).
pc::Clock waits_now(const ForegroundWaits& w, const pc::Pc& pc);
// The foreground's time by the clock, never back.
pc::Clock foreground_time(const ForegroundWaits& w);

// The guest polls (pc::Host::on_poll) or reads a key (pc::Host::wait_key).
void waits_poll(ForegroundWaits& w, pc::Pc& pc, pc::Poll what);
void waits_key(ForegroundWaits& w, pc::Pc& pc);
// For a player without a window: see SdlHost::wait_for_key.
bool waits_for_key(ForegroundWaits& w, pc::Pc& pc, int wait_ms);

} // namespace host
