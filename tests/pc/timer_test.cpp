// Timer channel 2 on its own: mode 0 through writes, gate changes and control words.
#include <gtest/gtest.h>

#include <vector>

#include "pc/timer.h"

namespace {

using pc::Clock;
using pc::TimerChannel2;

// ---------------------------------------------------------------- timer channel 2

// One step of a case: a control word, a byte to port 0x42, a gate change, or a look
// at the output (value 1: high).
struct TimerOp {
    enum Kind { Control, Write, Gate, Look } kind;
    uint8_t value;
    // Times never fall within a case. A control word takes effect without one: its time is not
    // passed on.
    Clock time;
};
struct TimerCase {
    const char* name;
    std::vector<TimerOp> ops;
    // One entry for each write that finished a count, so the first byte of a low and high pair
    // adds none.
    std::vector<uint32_t> counts; // completed counts, in order
};

TEST(Timer2, Mode0OutputFollowsWritesAndGate) {
    using K = TimerOp::Kind;
    // The control bytes hold the channel in bits 7-6 (here 2), the byte access in bits 5-4 and the
    // mode in bits 3-1. So 0x90 is low byte only, 0xA0 high byte only, 0xB0 low then high, 0x80 a
    // latch, all with mode bits 0, and 0xB6 is low then high in mode 3. In mode 0 a count of 35
    // written at 1000 keeps the output low through 1034 and high from 1035. With the gate off at
    // 40, a count of 100 has 60 left, so a gate on at 1000 ends it at 1060.
    const TimerCase cases[] = {
        {"low byte only: each byte a whole count",
         {{K::Gate, 1, 0},
          {K::Control, 0x90, 0},
          {K::Look, 0, 999},
          {K::Write, 35, 1000},
          {K::Look, 0, 1000},
          {K::Look, 0, 1034},
          {K::Look, 1, 1035},
          {K::Look, 1, 1999},
          {K::Write, 1, 2000},
          {K::Look, 0, 2000},
          {K::Look, 1, 2001}},
         {35, 1}},
        {"low then high byte: the count loads with the second",
         {{K::Gate, 1, 0},
          {K::Control, 0xB0, 0},
          {K::Write, 1, 10},
          {K::Look, 0, 400},
          {K::Write, 0, 500},
          {K::Look, 0, 500},
          {K::Look, 1, 501}},
         {1}},
        {"the first of two bytes stops a running count",
         {{K::Gate, 1, 0},
          {K::Control, 0xB0, 0},
          {K::Write, 0x00, 0},
          {K::Write, 0x01, 0},
          {K::Look, 0, 99},
          {K::Write, 0x05, 100},
          {K::Look, 0, 300},
          {K::Look, 0, 5000}},
         {256}},
        {"count 0 is 65,536",
         {{K::Gate, 1, 0},
          {K::Control, 0x90, 0},
          {K::Write, 0, 0},
          {K::Look, 0, 65535},
          {K::Look, 1, 65536}},
         {65536}},
        {"high byte only",
         {{K::Gate, 1, 0},
          {K::Control, 0xA0, 0},
          {K::Write, 2, 0},
          {K::Look, 0, 511},
          {K::Look, 1, 512}},
         {512}},
        {"gate off holds the count, gate on resumes it",
         {{K::Gate, 1, 0},
          {K::Control, 0x90, 0},
          {K::Write, 100, 0},
          {K::Gate, 0, 40},
          {K::Look, 0, 500},
          {K::Gate, 1, 1000},
          {K::Look, 0, 1059},
          {K::Look, 1, 1060}},
         {100}},
        {"a count loaded with the gate off waits for it",
         {{K::Control, 0x90, 0},
          {K::Write, 10, 0},
          {K::Look, 0, 49},
          {K::Gate, 1, 50},
          {K::Look, 0, 59},
          {K::Look, 1, 60}},
         {10}},
        {"gate off after the count ran out keeps the output high",
         {{K::Gate, 1, 0},
          {K::Control, 0x90, 0},
          {K::Write, 10, 0},
          {K::Gate, 0, 20},
          {K::Look, 1, 25}},
         {10}},
        {"a latch command changes nothing",
         {{K::Gate, 1, 0},
          {K::Control, 0x90, 0},
          {K::Write, 10, 0},
          {K::Control, 0x80, 5},
          {K::Look, 0, 9},
          {K::Look, 1, 10}},
         {10}},
        {"mode 3 is not modelled: high",
         {{K::Gate, 1, 0},
          {K::Control, 0xB6, 0},
          {K::Look, 1, 0},
          {K::Write, 10, 0},
          {K::Write, 0, 0},
          {K::Look, 1, 5}},
         {10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new channel starts with its gate off; the case that loads a count and waits for the
        // gate relies on this, as it has no gate step before its write.
        TimerChannel2 ch;
        std::vector<uint32_t> counts;
        for (const auto& op : c.ops) {
            uint32_t count = 0;
            switch (op.kind) {
            case K::Control:
                pc::timer2_control(ch, pc::timer_decode(op.value));
                break;
            case K::Write:
                // The count is taken only when the write reports a whole one; otherwise it says
                // nothing about the channel.
                if (pc::timer2_write(ch, op.value, op.time, &count)) counts.push_back(count);
                break;
            case K::Gate:
                pc::timer2_set_gate(ch, op.value != 0, op.time);
                break;
            case K::Look:
                EXPECT_EQ(pc::timer2_output_high(ch, op.time), op.value != 0) << "at " << op.time;
                break;
            }
        }
        // Whole lists are compared, so a count too many fails as well as a missing or wrong one.
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(Timer2, HighTimeOverASpan) {
    TimerChannel2 ch;
    pc::timer2_set_gate(ch, true, 0);
    pc::timer2_control(ch, pc::timer_decode(0x90));
    uint32_t count;
    pc::timer2_write(ch, 35, 100, &count); // low [100, 135), high from 135
    struct Case {
        uint64_t from, to;
        uint32_t scale;
        uint64_t high;
    };
    // The bounds are in units of 1/scale of a tick, and so is the result. At scale 1 the span 100
    // to 232 is high from 135, which gives 97. At scale 48000 the edge lies at 135 * 48000 =
    // 6480000: a span from one unit before it to one unit after gives 1, and the half tick that
    // starts on it is high for all its 24000 units. An empty span gives 0.
    const Case cases[] = {
        {100, 232, 1, 97},
        {0, 135, 1, 0},
        {135, 200, 1, 65},
        {120, 140, 1, 5},
        {200, 200, 1, 0},
        {100 * 48000, 232 * 48000, 48000, 97 * 48000},
        {134 * 48000 + 47999, 135 * 48000 + 1, 48000, 1},
        {6480000, 6480000 + 24000, 48000, 24000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pc::timer2_high_time(ch, c.from, c.to, c.scale), c.high)
            << c.from << ".." << c.to << " / " << c.scale;

    // With no count written and the gate off there is no end of count to raise the output, so the
    // whole span is low.
    TimerChannel2 waiting;
    pc::timer2_control(waiting, pc::timer_decode(0x90));
    EXPECT_EQ(pc::timer2_high_time(waiting, 0, 1000, 1), 0u);
}

} // namespace
