// The guest's waits that every host reads from its polls: a read of 3DAh that the
// guest has seen the value of already waits for the bit's change, and a poll of the
// keyboard buffer with no read of 3DAh since the last one waits for the next frame.
#include <gtest/gtest.h>

#include <vector>

#include "host/guest_waits.h"
#include "pc/vga.h"

namespace {

// The retrace's edges from time 0, which falls in the first frame's retrace.
struct Edges {
    pc::Clock end0 = pc::vga_next_retrace_change(0); // the first retrace ends
    pc::Clock start1 = pc::vga_next_retrace_change(end0);
    pc::Clock end1 = pc::vga_next_retrace_change(start1);
    pc::Clock start2 = pc::vga_next_retrace_change(end1);
};

TEST(GuestWaits, ARetraceReadWaitsWhereTheGuestHasSeenTheBitAlready) {
    const Edges e;
    ASSERT_TRUE(pc::vga_in_retrace(0) && !pc::vga_in_retrace(e.end0));
    ASSERT_TRUE(pc::vga_in_retrace(e.start1) && !pc::vga_in_retrace(e.start1 - 1));
    struct Read {
        pc::Clock t;
        bool waits;
    };
    struct Case {
        const char* what;
        std::vector<Read> reads;
    } cases[] = {
        {"the first read sees the bit", {{0, false}}},
        {"a read again at the same moment", {{0, false}, {0, true}}},
        {"a read later in the same retrace", {{0, false}, {e.end0 - 1, true}}},
        {"a read later in the same stretch without retrace",
         {{e.end0, false}, {e.start1 - 1, true}}},
        {"a read at the change itself", {{0, false}, {e.end0, false}, {e.end0, true}}},
        {"a read a frame later, in the next retrace", {{0, false}, {e.start1, false}}},
        {"a read two changes later, in no retrace again", {{e.end0, false}, {e.end1, false}}},
        {"the edges of a wait for the retrace",
         {{e.end0 + 5, false},
          {e.end0 + 5, true},
          {e.start1, false},
          {e.start1, true},
          {e.end1, false}}},
    };
    for (const Case& c : cases) {
        host::GuestWaits w;
        for (std::size_t i = 0; i < c.reads.size(); ++i) {
            EXPECT_EQ(host::retrace_read_waits(w, c.reads[i].t), c.reads[i].waits)
                << c.what << ", read " << i;
            host::retrace_read_seen(w, c.reads[i].t);
        }
    }
}

TEST(GuestWaits, AKeyboardPollAloneWaitsForTheNextRetraceStart) {
    host::GuestWaits w;
    EXPECT_TRUE(host::keyboard_poll_waits(w)); // a loop on the keyboard from the start
    EXPECT_TRUE(host::keyboard_poll_waits(w));
    host::retrace_read_seen(w, 0);
    EXPECT_FALSE(host::keyboard_poll_waits(w)); // the loop reads 3DAh too
    EXPECT_TRUE(host::keyboard_poll_waits(w));  // ... not any more
    host::retrace_read_seen(w, 0);
    host::retrace_read_seen(w, 0);
    EXPECT_FALSE(host::keyboard_poll_waits(w));

    const Edges e;
    struct Case {
        pc::Clock t, next;
    } cases[] = {
        {0, e.start1},            // in a retrace: the next frame's
        {e.end0 - 1, e.start1},   // its last clock
        {e.end0, e.start1},       // between two retraces
        {e.start1 - 1, e.start1}, // the clock before the next
        {e.start1, e.start2},     // at a start: the one after it
    };
    for (const Case& c : cases) EXPECT_EQ(host::next_retrace_start(c.t), c.next) << c.t;
}

} // namespace
