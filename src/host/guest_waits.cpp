/*
 * Judges the guest's polls by the retrace changes and one flag.
 */
#include "host/guest_waits.h"

#include "pc/vga.h"

namespace host {

bool retrace_read_waits(const GuestWaits& waits, pc::Clock t) {
    // Two moments share a stretch when their next change is the same.
    return waits.retrace_read &&
           pc::vga_next_retrace_change(waits.retrace_seen) == pc::vga_next_retrace_change(t);
}

void retrace_read_seen(GuestWaits& waits, pc::Clock t) {
    waits.retrace_read = true;
    waits.retrace_seen = t;
    waits.retrace_since_keyboard = true;
}

bool keyboard_poll_waits(GuestWaits& waits) {
    const bool alone = !waits.retrace_since_keyboard;
    waits.retrace_since_keyboard = false;
    return alone;
}

pc::Clock next_retrace_start(pc::Clock t) {
    const pc::Clock next = pc::vga_next_retrace_change(t);
    // Within a retrace the next change is its end, so the one after that is the start.
    return pc::vga_in_retrace(t) ? pc::vga_next_retrace_change(next) : next;
}

} // namespace host
