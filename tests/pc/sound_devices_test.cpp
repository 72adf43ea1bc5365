/*
 * Drives the sound devices with scripted operations and checks their outputs, first each device
 * alone and then through the PC's ports. The timer and DSP tests run tables of cases: each builds
 * a fresh device, applies its operations in order, since each depends on the state left by the one
 * before, and compares what remains at the end. The timer is given explicit clock times, while the
 * DSP's busy state advances by reads. Port accesses are then checked to reach both devices and the
 * capture, and the event queue is checked for order, time stamps and overflow.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/headless.h"
#include "pc/pc.h"

namespace {

using pc::Clock;
using pc::TimerChannel2;

// ---------------------------------------------------------------- timer channel 2

// One step of a case: a control word, a byte to port 0x42, a gate change, or a look
// at the output (value 1: high).
struct TimerOp {
    enum Kind { Control, Write, Gate, Look } kind;
    // The control word, the count byte, the gate (0 closes it) or the expected output, according
    // to kind.
    uint8_t value;
    Clock time;
};
struct TimerCase {
    const char* name;
    std::vector<TimerOp> ops;
    // Holds counts as loaded, after the bytes are joined and 0 is turned into 65,536. A count is
    // listed even if its output never goes high.
    std::vector<uint32_t> counts; // completed counts, in order
};

TEST(Timer2, Mode0OutputFollowsWritesAndGate) {
    using K = TimerOp::Kind;
    // In mode 0 a loaded count pulls the output low for that many clocks and then leaves it high:
    // 35 written at 1000 is low up to 1034 and high from 1035. Time with the gate closed does not
    // count: of 100 clocks, 40 pass before it closes, so after it opens at 1000 the output rises
    // at 1060.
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
        // A new channel has its gate closed, which the case without an opening gate step relies
        // on.
        TimerChannel2 ch;
        std::vector<uint32_t> counts;
        for (const auto& op : c.ops) {
            uint32_t count = 0;
            switch (op.kind) {
            case K::Control:
                pc::timer2_control(ch, op.value, op.time);
                break;
            case K::Write:
                // True only when the byte completes a count. With two-byte access the first byte
                // returns false, so 0x05 in the stopped count case adds nothing to the list.
                if (pc::timer2_write(ch, op.value, op.time, &count)) counts.push_back(count);
                break;
            case K::Gate:
                pc::timer2_set_gate(ch, op.value != 0, op.time);
                break;
            case K::Look:
                // Looks fall on the last low clock and the first high one, so an error of a single
                // clock is caught.
                EXPECT_EQ(pc::timer2_output_high(ch, op.time), op.value != 0) << "at " << op.time;
                break;
            }
        }
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(Timer2, HighTimeOverASpan) {
    TimerChannel2 ch;
    pc::timer2_set_gate(ch, true, 0);
    pc::timer2_control(ch, 0x90, 0);
    uint32_t count;
    // The reference for the whole table: one rise at clock 135 and no fall after it.
    pc::timer2_write(ch, 35, 100, &count); // low [100, 135), high from 135
    struct Case {
        uint64_t from, to;
        // Units per clock for from, to and the result, so that a span can begin or end inside a
        // clock.
        uint32_t scale;
        uint64_t high;
    };
    // From 100 to 232 the output is high for 232 - 135 = 97 clocks. At scale 48000 the rise is at
    // 135 * 48000 = 6,480,000: a span from one unit before it to one after has 1 unit high, and
    // half a clock from the rise has 24,000.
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

    TimerChannel2 waiting;
    // Mode 0 starts with the output low, and with no count written it stays low, so no part of the
    // span is high.
    pc::timer2_control(waiting, 0x90, 0);
    EXPECT_EQ(pc::timer2_high_time(waiting, 0, 1000, 1), 0u);
}

// ---------------------------------------------------------------- DSP

struct DspOp {
    enum Kind { Write, Read } kind;
    uint8_t offset; // from base 0x220
    uint8_t value;  // written, or expected when read
};
// Script and expected end state for one DSP. present and busy_reads are set before the first op;
// the last three fields are compared after the final one.
struct DspCase {
    const char* name;
    bool present;
    // Status reads answered with busy after each byte taken. With 2, the reads at 0xC give 0xFF,
    // 0xFF and then 0x7F.
    uint8_t busy_reads;
    std::vector<DspOp> ops;
    uint8_t dac;
    bool speaker_on;
    uint32_t lost;
};

TEST(Dsp, CommandsStatusAndData) {
    using K = DspOp::Kind;
    const DspCase cases[] = {
        {"reset answers 0xAA",
         true,
         0,
         {{K::Write, 6, 1},
          {K::Write, 6, 0},
          {K::Read, 0xE, 0xFF},
          {K::Read, 0xA, 0xAA},
          {K::Read, 0xE, 0x7F},
          {K::Read, 0xC, 0x7F}},
         0x80,
         false,
         0},
        {"direct input returns the input byte",
         true,
         0,
         {{K::Write, 0xC, 0x20}, {K::Read, 0xE, 0xFF}, {K::Read, 0xA, 0x80}, {K::Read, 0xE, 0x7F}},
         0x80,
         false,
         0},
        {"direct output: the byte after 0x10 goes to the DAC, the next is a command",
         true,
         0,
         {{K::Write, 0xC, 0xD1},
          {K::Write, 0xC, 0x10},
          {K::Write, 0xC, 0xD3},
          {K::Write, 0xC, 0x10},
          {K::Write, 0xC, 0x42}},
         0x42,
         true,
         0},
        {"speaker off", true, 0, {{K::Write, 0xC, 0xD1}, {K::Write, 0xC, 0xD3}}, 0x80, false, 0},
        {"reset drops a pending 0x10 and mutes",
         true,
         0,
         {{K::Write, 0xC, 0xD1},
          {K::Write, 0xC, 0x10},
          {K::Write, 6, 1},
          {K::Write, 6, 0},
          {K::Write, 0xC, 0x55}},
         0x80,
         false,
         0},
        {"0 without a 1 before it is no reset",
         true,
         0,
         {{K::Write, 0xC, 0x10}, {K::Write, 6, 0}, {K::Write, 0xC, 0x33}, {K::Read, 0xE, 0x7F}},
         0x33,
         false,
         0},
        {"in reset the DSP is busy and takes nothing",
         true,
         0,
         {{K::Write, 6, 1}, {K::Read, 0xC, 0xFF}, {K::Write, 0xC, 0xD1}},
         0x80,
         false,
         0},
        {"slow DSP: busy for two reads after a byte; a byte written while busy is lost",
         true,
         2,
         {{K::Write, 0xC, 0x10},
          {K::Write, 0xC, 0x90},
          {K::Read, 0xC, 0xFF},
          {K::Read, 0xC, 0xFF},
          {K::Read, 0xC, 0x7F},
          {K::Write, 0xC, 0x90},
          {K::Read, 0xC, 0xFF}},
         0x90,
         false,
         1},
        {"absent: every port reads 0xFF, nothing is taken",
         false,
         0,
         {{K::Write, 6, 1},
          {K::Write, 6, 0},
          {K::Write, 0xC, 0xD1},
          {K::Read, 0xA, 0xFF},
          {K::Read, 0xC, 0xFF},
          {K::Read, 0xE, 0xFF},
          {K::Read, 0x0, 0xFF}},
         0x80,
         false,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Dsp dsp;
        dsp.present = c.present;
        dsp.busy_reads_per_byte = c.busy_reads;
        // Op order is part of the test: a read can take the waiting byte or shorten the busy time,
        // and a write may be a command or data depending on the one before it.
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const auto& op = c.ops[i];
            if (op.kind == K::Write)
                pc::dsp_port_write(dsp, op.offset, op.value);
            else
                EXPECT_EQ(pc::dsp_port_read(dsp, op.offset), op.value) << "op " << i;
        }
        EXPECT_EQ(dsp.dac, c.dac);
        EXPECT_EQ(dsp.speaker_on, c.speaker_on);
        // Only the slow case expects a loss: its first 0x90 comes while the DSP is still busy with
        // 0x10, and the second, written after the busy reads, is the one that reaches the DAC.
        EXPECT_EQ(dsp.lost_bytes, c.lost);
    }
}

// ---------------------------------------------------------------- through the ports

TEST(SoundPorts, DispatchAndCapture) {
    host::HeadlessHost host;
    pc::Pc pc{host};
    // Must be on before the first write that is to be recorded.
    pc.sound.capture.enabled = true;

    // The speaker set-up: count 1 in two bytes, gate and speaker on, low-byte access.
    pc.port_out(0x43, 0xB0);
    pc.port_out(0x42, 1);
    pc.port_out(0x42, 0);
    // Sets the gate and speaker bits and keeps the rest of the port.
    pc.port_out(0x61, pc.port_in(0x61) | 3);
    pc.port_out(0x43, 0x90);
    EXPECT_EQ(pc.port_in(0x61), 3);
    // A channel 0 control word leaves channel 2 alone.
    pc.port_out(0x43, 0x36);
    // Still low byte only, as 0x90 left it, so that 35 and 1 are two counts and not the halves of
    // one.
    EXPECT_EQ(pc.sound.timer2.access, 1);
    pc.port_out(0x42, 35);
    pc.port_out(0x42, 1);

    pc.port_out(0x22C, 0xD1);
    pc.port_out(0x22C, 0x10);
    pc.port_out(0x22C, 0x9F);
    pc.port_out(0x22C, 0x10);
    pc.port_out(0x22C, 0x80);
    pc.port_out(0x22C, 0x20); // a command, not captured
    EXPECT_EQ(pc.port_in(0x22E) & 0x80, 0x80);
    // The direct input command answers 0x80; this read takes the byte.
    EXPECT_EQ(pc.port_in(0x22A), 0x80);

    // The count of the set-up, written in two bytes, is not expected here.
    EXPECT_EQ(pc.sound.capture.speaker_counts, (std::vector<uint8_t>{35, 1}));
    EXPECT_EQ(pc.sound.capture.dsp_bytes, (std::vector<uint8_t>{0x9F, 0x80}));
    EXPECT_TRUE(pc.sound.dsp.speaker_on);
    EXPECT_FALSE(pc.sound.output_enabled); // nothing queued unless a host renders
    EXPECT_EQ(pc.sound.events.head.load(), 0u);

    // Taking the DSP away in the middle of its work must silence its ports, whatever state it was
    // left in.
    pc.sound.dsp.present = false;
    for (uint16_t port : {0x226, 0x22A, 0x22C, 0x22E}) EXPECT_EQ(pc.port_in(port), 0xFF) << port;
}

// ---------------------------------------------------------------- the queue

TEST(SoundEventQueue, InOrderStampsNeverGoBackFullQueueDrops) {
    auto q = std::make_unique<pc::SoundEventQueue>();
    using K = pc::SoundEvent::Kind;
    pc::sound_event_push(*q, {100, K::Dac, 1});
    // Stored with time 100, not 90: a stamp older than the last one is raised to it, so a reader
    // can rely on times that do not go back.
    pc::sound_event_push(*q, {90, K::Dac, 2}); // a lagging clock
    pc::sound_event_push(*q, {200, K::Port61, 3});
    std::vector<std::pair<Clock, uint8_t>> got;
    // Peek leaves the event in the queue and returns null when there is none. Time and value are
    // copied before the pop, which gives the slot up for reuse.
    while (const pc::SoundEvent* e = pc::sound_event_peek(*q)) {
        got.emplace_back(e->time, e->value);
        pc::sound_event_pop(*q);
    }
    EXPECT_EQ(got, (std::vector<std::pair<Clock, uint8_t>>{{100, 1}, {100, 2}, {200, 3}}));

    // Begins with the queue emptied by the loop above, so exactly kCapacity events fit and the
    // last five are refused.
    for (uint32_t i = 0; i < pc::SoundEventQueue::kCapacity + 5; ++i)
        pc::sound_event_push(*q, {300 + i, K::Dac, uint8_t(i)});
    EXPECT_EQ(q->dropped, 5u);
    uint32_t n = 0;
    while (const pc::SoundEvent* e = pc::sound_event_peek(*q)) {
        // Values starting at 0 show that the newest events were dropped and the oldest kept. Both
        // sides are cut to a byte, so they wrap together after 255.
        EXPECT_EQ(e->value, uint8_t(n));
        pc::sound_event_pop(*q);
        ++n;
    }
    EXPECT_EQ(n, pc::SoundEventQueue::kCapacity);
}

} // namespace
