// The guest's waits, read from its polls: the same rules on every host. A repeated
// read of the retrace bit (3DAh) waits for the bit's next change; a loop that polls the
// keyboard buffer and nothing else waits for the next display frame. Each host carries
// a wait out in its own way: the headless host moves simulated time (and gives a loop
// on the keyboard a fixed quantum instead, as a loop that never waits costs), the
// real-time host sleeps, the web host gives the page its turns.
#pragma once

#include "pc/clock.h"

namespace host {

struct GuestWaits {
    bool retrace_read = false;           // 3DAh has been read
    pc::Clock retrace_seen = 0;          // the moment that its last read saw
    bool retrace_since_keyboard = false; // read since the last poll of the keyboard buffer
};

// A read of 3DAh at t. True where the guest has seen the bit's present value already
// (its last read fell in the same stretch of retrace or no retrace): it reads again
// only to see the change, and the host lets time run to pc::vga_next_retrace_change(t)
// before the read.
bool retrace_read_waits(const GuestWaits& waits, pc::Clock t);
// The read sees the bit at t (after the host's wait, where there was one).
void retrace_read_seen(GuestWaits& waits, pc::Clock t);

// A poll of the keyboard buffer. True where it is the guest's only poll (no read of
// 3DAh since its last one): nothing that the guest can see changes before the next
// key, and its next picture starts with the next retrace, so the host may wait until
// next_retrace_start.
bool keyboard_poll_waits(GuestWaits& waits);
// The start of the first retrace after t, with which the next display frame begins.
pc::Clock next_retrace_start(pc::Clock t);

} // namespace host
