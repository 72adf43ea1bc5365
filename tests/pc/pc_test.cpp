// The virtual PC's timer, interrupt delivery, keyboard buffer and DOS services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/headless.h"
#include "pc/pc.h"

namespace {

using host::HeadlessHost;

// What a handler saw, in the order it happened.
struct Trace {
    // Clock at each entry to the handler; its size is the number of IRQ0 deliveries.
    std::vector<pc::Clock> irq_times;
    std::vector<std::string> events;
    // When false the handler sends no end of interrupt, so IRQ0 stays in service and later
    // requests have to wait.
    bool acknowledge = true;
    bool continue_after = false;
};

// Writes the machine's state into the event text, so that comparing strings also checks the state:
// "continuation enabled" with no " inside" means interrupts were on and the handler had already
// been left.
void recording_continuation(pc::Pc& pc, void* context) {
    auto& t = *static_cast<Trace*>(context);
    t.events.push_back(std::string("continuation") + (pc.interrupts_enabled() ? " enabled" : "") +
                       (pc.in_interrupt() ? " inside" : ""));
}

// Timer handler for these tests; its context is the Trace given with the vector. A plain "handler"
// event means that interrupts were disabled on entry.
void recording_handler(pc::Pc& pc, void* context) {
    auto& t = *static_cast<Trace*>(context);
    t.irq_times.push_back(pc.clock());
    t.events.push_back(std::string("handler") + (pc.interrupts_enabled() ? " enabled" : ""));
    // The end-of-interrupt command to the interrupt controller, without which no further IRQ0 is
    // delivered.
    if (t.acknowledge) pc.port_out(0x20, 0x20);
    if (t.continue_after) pc.continue_into(recording_continuation, context);
}

// A PC whose timer vector leads to the recording handler. host stands before pc because pc is
// built from it, and the vector keeps the address of trace, so a Machine has to stay where it was
// built.
struct Machine {
    HeadlessHost host;
    pc::Pc pc{host};
    Trace trace;
    Machine() { pc.set_vector(8, pc::Vector{recording_handler, &trace}); }
    // Control word 0x36 (channel 0, low then high byte, mode 3), then the count.
    void program_timer(uint8_t low, uint8_t high) {
        pc.port_out(0x43, 0x36);
        pc.port_out(0x40, low);
        pc.port_out(0x40, high);
    }
};

// The divisor is low + 256 * high, with 0 standing for 65,536: 0x9C and 0x2E give 156 + 46 * 256 =
// 11,932.
TEST(Timer, Channel0RaisesIrq0EveryDivisorClocks) {
    struct Case {
        uint8_t low, high;
        pc::Clock period;
    };
    for (Case c : {Case{0x84, 0x00, 132}, Case{0x00, 0x00, 65536}, Case{0xFF, 0xFF, 65535},
                   Case{0x01, 0x00, 1}, Case{0x9C, 0x2E, 11932}}) {
        Machine m;
        m.pc.run_until(1000); // the count starts when its high byte is written
        m.program_timer(c.low, c.high);
        // The end falls exactly on the fifth due time, so this also shows that run_until delivers
        // an interrupt due at its last clock. For 132 the times are 1132, 1264, 1396, 1528 and
        // 1660.
        m.pc.run_until(1000 + 5 * c.period);
        ASSERT_EQ(m.trace.irq_times.size(), 5u) << "period " << c.period;
        for (pc::Clock k = 1; k <= 5; ++k)
            EXPECT_EQ(m.trace.irq_times[k - 1], 1000 + k * c.period) << "period " << c.period;
    }
}

// The control word at clock 500 silences the channel. One byte of the new count is not enough to
// restart it, and the new period is measured from the second byte, not from the old rhythm.
TEST(Timer, ControlWordStopsChannel0UntilTheWholeCountIsWritten) {
    Machine m;
    m.program_timer(132, 0);
    m.pc.run_until(500);
    std::size_t before = m.trace.irq_times.size();
    m.pc.port_out(0x43, 0x36);
    m.pc.port_out(0x40, 100); // low byte only
    m.pc.run_until(100'000);
    EXPECT_EQ(m.trace.irq_times.size(), before);
    m.pc.port_out(0x40, 0); // high byte: counting from now, divisor 100
    // Counting restarted at 100,000, so the interrupts due by now are those at 100,100 and
    // 100,200.
    m.pc.run_until(100'250);
    EXPECT_EQ(m.trace.irq_times, (std::vector<pc::Clock>{132, 264, 396, 100'100, 100'200}));
}

// Only a control word that loads channel 0's mode stops it: a counter latch, and the
// words of the other channels and of read-back, leave its interrupts coming.
TEST(Timer, OtherControlWordsLeaveChannel0Running) {
    // The top two bits select the channel: 0x00 latches channel 0, 0x76 is for channel 1, 0xB0 and
    // 0x90 are for channel 2, and 0xC2 and 0xE2 are read-back commands. Each is written at clock
    // 150, halfway through a period, so a restarted count would show as an interrupt at 250
    // instead of 200.
    for (uint8_t control : {0x00, 0x76, 0xB0, 0x90, 0xC2, 0xE2}) {
        Machine m;
        m.program_timer(100, 0);
        m.pc.run_until(150);
        m.pc.port_out(0x43, control);
        m.pc.run_until(350);
        EXPECT_EQ(m.trace.irq_times, (std::vector<pc::Clock>{100, 200, 300}))
            << "control " << int(control);
    }
}

TEST(Interrupts, SystemHandlerIsInVector8AtStart) {
    HeadlessHost host;
    pc::Pc pc{host};
    EXPECT_EQ(pc.get_vector(8), (pc::Vector{pc::system_timer_handler, nullptr}));
    // Nothing programs the timer here, so three ticks in 3 * 65,536 clocks also check the divisor
    // the machine starts with.
    pc.run_until(3 * 65536);
    EXPECT_EQ(pc.bios_ticks(), 3u); // 18.2 a second with the BIOS divisor
    // The system handler has to send its own end of interrupt; otherwise the first tick would
    // block the others.
    EXPECT_FALSE(pc.pic().irq0_in_service);
}

TEST(Interrupts, NoNewIrq0UntilEndOfInterrupt) {
    Machine m;
    m.trace.acknowledge = false;
    m.program_timer(100, 0);
    // The interrupt at 100 is left in service. Those due from 200 to 1000 merge into a single
    // waiting request, since the controller remembers that IRQ0 was asked for and not how often.
    m.pc.run_until(1000); // ten periods
    EXPECT_EQ(m.trace.irq_times, std::vector<pc::Clock>{100});
    // Set before the port write because the waiting interrupt runs inside that write, and its
    // handler must acknowledge for the ones after it to come.
    m.trace.acknowledge = true;
    m.pc.port_out(0x20, 0x20); // the one request that waited comes at once, only one
    EXPECT_EQ(m.trace.irq_times, (std::vector<pc::Clock>{100, 1000}));
    // Late delivery does not move the timer: after the one at 1000 the next come at 1100 and 1200,
    // still multiples of 100.
    m.pc.run_until(1250);
    EXPECT_EQ(m.trace.irq_times, (std::vector<pc::Clock>{100, 1000, 1100, 1200}));
}

TEST(Interrupts, DisabledInterruptsDelayIrq0UntilEnabled) {
    Machine m;
    m.program_timer(100, 0);
    m.pc.disable_interrupts();
    // The interrupts due at 100, 200 and 300 fall in this span and merge into one request.
    m.pc.run_until(350);
    EXPECT_TRUE(m.trace.irq_times.empty());
    m.pc.enable_interrupts(); // one delivery for all that fell due, at once
    // The handler sees the clock at which interrupts were enabled, not the time the request fell
    // due. The next one is still at 400, because the timer kept its own rhythm.
    EXPECT_EQ(m.trace.irq_times, std::vector<pc::Clock>{350});
    m.pc.run_until(420);
    EXPECT_EQ(m.trace.irq_times, (std::vector<pc::Clock>{350, 400}));
}

TEST(Interrupts, ContinuationRunsAfterHandlerWithInterruptsEnabled) {
    Machine m;
    // The handler asks for the continuation before it returns; the PC runs it after the handler
    // has ended, with interrupts on again.
    m.trace.continue_after = true;
    m.program_timer(100, 0);
    m.pc.run_until(100);
    EXPECT_EQ(m.trace.events, (std::vector<std::string>{"handler", "continuation enabled"}));
    EXPECT_TRUE(m.pc.interrupts_enabled());

    // Delivered when the foreground enables interrupts: both have run before the
    // foreground goes on.
    m.trace.events.clear();
    m.pc.disable_interrupts();
    // Only the interrupt due at 200 falls in this span, the next being at 300, so exactly one
    // handler and one continuation are expected.
    m.pc.run_until(250);
    m.trace.events.push_back("foreground enables");
    m.pc.enable_interrupts();
    m.trace.events.push_back("foreground goes on");
    EXPECT_EQ(m.trace.events,
              (std::vector<std::string>{"foreground enables", "handler", "continuation enabled",
                                        "foreground goes on"}));
    // An empty vector shows that the continuation was used up when it ran and cannot run a second
    // time.
    EXPECT_EQ(m.pc.take_continuation(), pc::Vector{});
}

// ---------------------------------------------------------------- the port map

TEST(PortMap, SoundPortsReachTheirChipsAndTheTap) {
    host::HeadlessHost host;
    pc::Pc pc{host};
    // Makes the host the sound tap, which fills host.capture from the port writes below.
    host.capture_sound(pc);

    // The speaker set-up: count 1 in two bytes, gate and speaker on, low-byte access.
    pc.port_out(0x43, 0xB0);
    pc.port_out(0x42, 1);
    pc.port_out(0x42, 0);
    // Bits 0 and 1 are the channel 2 gate and the speaker; the read and OR keep the port's other
    // bits as they were.
    pc.port_out(0x61, pc.port_in(0x61) | 3);
    pc.port_out(0x43, 0x90);
    EXPECT_EQ(pc.port_in(0x61), 3);
    // A channel 0 control word leaves channel 2 alone.
    pc.port_out(0x43, 0x36);
    // Access 1 is low byte only, set by 0x90. Had 0x36 reached channel 2, the writes of 35 and 1
    // would be taken as the two halves of one count.
    EXPECT_EQ(pc.timer().ch2.input.access, 1);
    pc.port_out(0x42, 35);
    pc.port_out(0x42, 1);

    pc.port_out(0x22C, 0xD1);
    pc.port_out(0x22C, 0x10);
    pc.port_out(0x22C, 0x9F);
    pc.port_out(0x22C, 0x10);
    pc.port_out(0x22C, 0x80);
    pc.port_out(0x22C, 0x20); // a command, not captured
    // Bit 7 says that a byte waits to be read: the answer to command 0x20.
    EXPECT_EQ(pc.port_in(0x22E) & 0x80, 0x80);
    EXPECT_EQ(pc.port_in(0x22A), 0x80);

    // Just the counts written with low-byte access; the two-byte count of the set-up is not among
    // them.
    EXPECT_EQ(host.capture.speaker_counts, (std::vector<uint8_t>{35, 1}));
    // Just the bytes that follow 0x10; the commands 0xD1, 0x10 and 0x20 are left out.
    EXPECT_EQ(host.capture.dsp_bytes, (std::vector<uint8_t>{0x9F, 0x80}));
    EXPECT_TRUE(pc.dsp().speaker_on);
    EXPECT_FALSE(pc.sound_output_enabled()); // nothing queued unless a host renders
    EXPECT_EQ(pc.sound_output().events.head.load(), 0u);

    pc.set_sound_tap(nullptr); // taken out, the tap records nothing more
    pc.port_out(0x22C, 0x10);
    pc.port_out(0x22C, 0x77);
    EXPECT_EQ(host.capture.dsp_bytes.size(), 2u);
    // The chip works without its tap: the DAC takes 0x77 while the captured list keeps its two
    // bytes.
    EXPECT_EQ(pc.dsp().dac, 0x77);

    pc.configure_dsp(false, 0);
    for (uint16_t port : {0x226, 0x22A, 0x22C, 0x22E}) EXPECT_EQ(pc.port_in(port), 0xFF) << port;
}

// A handler that puts out a byte and a count made from the interrupt's number, one
// interrupt at a time through the ports, or a run at a time through direct_outputs.
struct Outputs {
    // State shared by outputs_one and outputs_run. number is the interrupt to be served next, and
    // since byte and count depend on it alone, the output is the same however interrupts are
    // grouped into runs.
    bool dsp = true, speaker = true;
    uint32_t number = 0, longest_run = 0;
    // Wraps at 256: interrupt 10 gives 370 + 1 = 371, stored as 115.
    uint8_t byte(uint32_t k) const { return uint8_t(k * 37 + k / 7); }
    // Every fifth count is 0, which the timer takes as 65,536 when one byte is a whole count, so
    // the output is still low when the next interrupt comes. The other counts are at most 89 and
    // run out within the 132 clocks between interrupts.
    uint8_t count(uint32_t k) const { return uint8_t(k % 5 == 0 ? 0 : k * 11 % 90); }
};

// One interrupt through the ports, the reference for the run. The speaker's count goes between
// 0x10 and its data byte, and the DSP is asked for readiness before each of its two bytes.
void outputs_one(pc::Pc& pc, void* context) {
    auto& o = *static_cast<Outputs*>(context);
    const uint32_t k = o.number++;
    if (o.dsp && (pc.port_in(0x22C) & 0x80) == 0) pc.port_out(0x22C, 0x10);
    if (o.speaker) pc.port_out(0x42, o.count(k));
    if (o.dsp && (pc.port_in(0x22C) & 0x80) == 0) pc.port_out(0x22C, o.byte(k));
    // Needed on this path for the next IRQ0 to be delivered.
    pc.port_out(0x20, 0x20);
}

// Run form of the handler: due is how many interrupts it may serve in this call. It builds their
// bytes and counts in advance and hands them over together, without writing an end of interrupt
// itself.
void outputs_run(pc::Pc& pc, void* context, uint32_t due) {
    auto& o = *static_cast<Outputs*>(context);
    // A run needs a DSP ready for a new command. Otherwise one interrupt is served through the
    // ports, which is also a valid answer to a call with more due.
    if (o.dsp && !pc.dsp_direct_ready()) return outputs_one(pc, context);
    const uint32_t n = std::min(due, 300u);
    std::vector<uint8_t> bytes(n), counts(n);
    for (uint32_t i = 0; i < n; ++i) {
        bytes[i] = o.byte(o.number + i);
        counts[i] = o.count(o.number + i);
    }
    // Moves on by the whole run, so the next interrupt continues the sequence with no value
    // repeated or skipped.
    o.number += n;
    o.longest_run = std::max(o.longest_run, n);
    // A null pointer marks a device that takes no part in the run.
    pc.direct_outputs(n, o.dsp ? bytes.data() : nullptr, o.speaker ? counts.data() : nullptr);
}

TEST(Interrupts, RunOfDirectOutputsEqualsItsPortAccesses) {
    struct Case {
        const char* name;
        bool dsp, speaker;
        // Both values change how a count written to port 0x42 acts. With 0xB0 two interrupts share
        // a count: the first two write 0 and 11, which makes 11 * 256 = 2816.
        uint8_t control, port61; // channel 2's control word and the gate port
    };
    const Case cases[] = {
        {"both, low-byte counts, gate open", true, true, 0x90, 3},
        {"the DSP alone", true, false, 0x90, 3},
        {"the speaker alone, gate closed", false, true, 0x90, 2},
        {"counts in two bytes", true, true, 0xB0, 3},
        {"channel 2 in mode 3", false, true, 0x96, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Result {
            std::vector<uint8_t> dsp, counts;
            std::vector<int32_t> raw;
            pc::TimerChannel2 ch2;
            uint8_t dac;
            pc::Clock clock, next_due;
        };
        // Plays 400,000 clocks on a new machine and returns all that is compared. The flag decides
        // only whether the vector has a run handler, so differences between two results come from
        // the run path.
        auto play = [&](bool runs) {
            HeadlessHost host;
            pc::Pc pc{host};
            host.capture_sound(pc);
            // Needed for the rendering below: without it no sound events are queued.
            pc.sound_output_enable();
            Outputs o{c.dsp, c.speaker};
            pc.port_out(0x43, c.control);
            pc.port_out(0x61, c.port61);
            pc.port_out(0x22C, 0xD1);
            pc.port_out(0x43, 0x36);
            pc.port_out(0x40, 132);
            pc.port_out(0x40, 0);
            // With a null third member the PC has only the handler for single interrupts.
            pc.set_vector(8, pc::Vector{outputs_one, &o, runs ? outputs_run : nullptr});
            std::vector<int32_t> raw;
            // In slices that end between interrupts, as a host runs it.
            for (pc::Clock t = 30'011;; t = std::min<pc::Clock>(t + 30'011, 400'000)) {
                pc.run_until(t);
                // Frames complete by clock t, less those already rendered, so each slice asks for
                // exactly its new frames. The parentheses matter: braces would make a list holding
                // this number instead of a vector of that length.
                std::vector<int32_t> more(t * pc::kSoundFrameHz / pc::kTimerHz -
                                          pc.sound_next_frame());
                pc.sound_render_raw(more.data(), more.size());
                raw.insert(raw.end(), more.begin(), more.end());
                // The last slice is cut to 400,000 (thirteen full ones reach 390,143). Without
                // this exit t would stay at that value and the loop would not end.
                if (t == 400'000) break;
            }
            // Keeps the comparison meaningful: the run path must have served more than one
            // interrupt at a time, and the reference must not have used it.
            EXPECT_EQ(o.longest_run > 1, runs);
            return Result{host.capture.dsp_bytes,
                          host.capture.speaker_counts,
                          raw,
                          pc.timer().ch2,
                          pc.dsp().dac,
                          pc.clock(),
                          pc.timer().ch0.next_due};
        };
        const Result one = play(false), run = play(true);
        EXPECT_EQ(run.dsp, one.dsp);
        EXPECT_EQ(run.counts, one.counts);
        // Equal samples also show that the outputs of a run carry the times of their own
        // interrupts, not the time at which the run was taken.
        EXPECT_EQ(run.raw, one.raw);
        EXPECT_EQ(run.dac, one.dac);
        EXPECT_EQ(run.clock, one.clock);
        EXPECT_EQ(run.next_due, one.next_due);
        // The state channel 2 is left in decides what it does next, so a difference here would be
        // heard only after the end of the test.
        EXPECT_EQ(run.ch2.phase, one.ch2.phase);
        EXPECT_EQ(run.ch2.low_until, one.ch2.low_until);
        EXPECT_EQ(run.ch2.remaining, one.ch2.remaining);
        EXPECT_EQ(run.ch2.input.high_byte_next, one.ch2.input.high_byte_next);
        // One byte for each interrupt: 400,000 / 132 is 3030, rounded down. This also shows that
        // the DSP was ready each time.
        EXPECT_EQ(one.dsp.size(), c.dsp ? 400'000u / 132 : 0u);
    }
}

TEST(PortMap, PortsThatReadNothingReadFF) {
    host::HeadlessHost host;
    pc::Pc pc{host};
    pc.port_out(0x3C4, 1); // the sequencer index, so that 3C5h reads a register
    // Includes ports that do accept writes, such as 0x20, 0x43 and the indexes 0x3C4 and 0x3D4,
    // but give nothing back when read.
    for (uint16_t port : {0x00, 0x20, 0x21, 0x40, 0x41, 0x42, 0x43, 0x60, 0x80, 0x21F, 0x226, 0x230,
                          0x388, 0x3C4, 0x3C8, 0x3C9, 0x3D4, 0xFFFF})
        EXPECT_EQ(pc.port_in(port), 0xFF) << std::hex << port;
    EXPECT_EQ(pc.port_in(0x3C5), 0x00);
    EXPECT_EQ(pc.port_in(0x61), 0x00);
}

// ---------------------------------------------------------------- VGA

// Entries of the VGA BIOS's default 256-colour palette: the 16 EGA colours, the grey
// ramp and the nine hue wheels; 248 to 255 black.
TEST(Vga, ModeSetLoadsTheBiosDefaultPalette) {
    struct Entry {
        int index;
        uint8_t r, g, b;
    };
    const Entry entries[] = {
        {0, 0, 0, 0},      {1, 0, 0, 42},     {6, 42, 21, 0},    {7, 42, 42, 42},
        {8, 21, 21, 21},   {14, 63, 63, 21},  {15, 63, 63, 63},  {16, 0, 0, 0},
        {17, 5, 5, 5},     {23, 24, 24, 24},  {28, 45, 45, 45},  {31, 63, 63, 63},
        {32, 0, 0, 63},    {34, 31, 0, 63},   {36, 63, 0, 63},   {39, 63, 0, 16},
        {40, 63, 0, 0},    {43, 63, 47, 0},   {44, 63, 63, 0},   {47, 16, 63, 0},
        {48, 0, 63, 0},    {52, 0, 63, 63},   {55, 0, 16, 63},   {56, 31, 31, 63},
        {57, 39, 31, 63},  {80, 45, 45, 63},  {82, 54, 45, 63},  {104, 0, 0, 28},
        {105, 7, 0, 28},   {116, 28, 28, 0},  {128, 14, 14, 28}, {129, 17, 14, 28},
        {152, 20, 20, 28}, {155, 26, 20, 28}, {176, 0, 0, 16},   {177, 4, 0, 16},
        {200, 8, 8, 16},   {201, 10, 8, 16},  {224, 11, 11, 16}, {227, 15, 11, 16},
        {247, 11, 12, 16}, {248, 0, 0, 0},    {255, 0, 0, 0},
    };
    HeadlessHost host;
    pc::Pc pc{host};
    // Fills the table with a value other than black, so that the entries expected to be 0, such as
    // 248 and 255, pass only if the mode set writes them too.
    const std::vector<uint8_t> before(768, 0x2A);
    pc.bios_set_dac_block(0, 256, before.data()); // whatever was loaded before goes
    pc.bios_set_mode(0x13);
    for (const Entry& e : entries) {
        // The DAC is a flat table of three bytes to an entry, red, green and blue, each from 0 to
        // 63. Entry 14 starts at byte 42.
        const uint8_t* c = &pc.dac()[std::size_t(e.index) * 3];
        EXPECT_EQ(c[0], e.r) << e.index;
        EXPECT_EQ(c[1], e.g) << e.index;
        EXPECT_EQ(c[2], e.b) << e.index;
    }
}

TEST(Vga, StringOutputToTheDacEqualsItsWrites) {
    // From any entry and component, short runs and runs past the table's end (more
    // than once round it), against the same bytes written one at a time.
    struct Case {
        uint8_t index;
        int component; // 3C9h writes before the run
        uint32_t n;
    };
    // The edges are chosen by length: from entry 100, 468 bytes fill 156 entries and stop exactly
    // at the end of the table. From 255 with one component done, 2 bytes finish the entry and a
    // third goes on to entry 0. A run of 1600 passes over the 768 bytes more than twice.
    const Case cases[] = {{0, 0, 0},   {0, 0, 1},     {100, 0, 468}, {100, 2, 5}, {255, 1, 2},
                          {255, 1, 3}, {254, 0, 768}, {7, 1, 1600},  {0, 0, 768}, {200, 2, 170}};
    std::vector<uint8_t> values(1600);
    // As many values as the longest run needs. Many are above 63, so both ways must treat the
    // upper bits alike.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = uint8_t(i * 37 + 11);
    for (const Case& c : cases) {
        HeadlessHost host_one, host_run;
        pc::Pc one{host_one}, run{host_run};
        for (pc::Pc* m : {&one, &run}) {
            m->port_out(0x3C8, c.index);
            // Brings both machines to the same place inside an entry before the run starts.
            for (int k = 0; k < c.component; ++k) m->port_out(0x3C9, uint8_t(0x40 + k));
        }
        for (uint32_t i = 0; i < c.n; ++i) one.port_out(0x3C9, values[i]);
        run.port_out_run(0x3C9, values.data(), c.n);
        const std::string what = std::to_string(c.index) + "/" + std::to_string(c.component) +
                                 " n " + std::to_string(c.n);
        EXPECT_EQ(run.dac(), one.dac()) << what;
        // The position matters as much as the colours: a later write to 0x3C9 continues from it.
        EXPECT_EQ(run.vga().dac_write_index, one.vga().dac_write_index) << what;
        EXPECT_EQ(run.vga().dac_component, one.vga().dac_component) << what;
    }
}

TEST(Vga, StringOutputElsewhereIsItsWritesAndATraceSeesEach) {
    HeadlessHost host;
    pc::Pc pc{host};
    pc::Pc::PortTrace trace;
    // Records every port write as a port and value pair. A string output must appear as its single
    // bytes, even where it is carried out as a block.
    pc.set_port_trace(&trace);
    const uint8_t dac[] = {1, 2, 3, 4};
    pc.port_out(0x3C8, 9);
    pc.port_out_run(0x3C9, dac, 4);
    const uint8_t sequencer[] = {1, 0x21};
    pc.port_out_run(0x3C4, sequencer, 1);
    pc.port_out_run(0x3C5, sequencer + 1, 1);
    const pc::Pc::PortTrace want = {{0x3C8, 9}, {0x3C9, 1}, {0x3C9, 2},   {0x3C9, 3},
                                    {0x3C9, 4}, {0x3C4, 1}, {0x3C5, 0x21}};
    EXPECT_EQ(trace, want);
    // Entry 9 starts at byte 27, so the four values land in bytes 27 to 30. The fourth is the red
    // of entry 10 and is in the table before green and blue arrive, leaving the component at 1.
    EXPECT_EQ(pc.dac()[27], 1);
    EXPECT_EQ(pc.dac()[29], 3);
    EXPECT_EQ(pc.dac()[30], 4);
    EXPECT_EQ(pc.vga().dac_component, 1);
    // Bit 5 of sequencer register 1 turns the screen off. 0x21 sets it, so the two short runs did
    // reach the index and data ports.
    EXPECT_TRUE(pc.screen_blanked());
}

// ---------------------------------------------------------------- keyboard buffer

TEST(Keyboard, BufferHoldsFifteenKeysAndRefusesTheSixteenth) {
    HeadlessHost host;
    pc::Pc pc{host};
    // The buffer has sixteen two-byte slots, of which one stays free: a full ring would otherwise
    // have its head equal to its tail, which means empty.
    for (int i = 0; i < 15; ++i) EXPECT_TRUE(pc.keyboard_put(uint8_t('a' + i), uint8_t(i))) << i;
    EXPECT_FALSE(pc.keyboard_put('z', 0x2C));
    // The refused key must not have overwritten anything: the first fifteen come back in order and
    // then the buffer is empty.
    for (int i = 0; i < 15; ++i) EXPECT_EQ(pc.read_key(), 'a' + i);
    EXPECT_FALSE(pc.key_waiting());
}

TEST(Keyboard, HeadAndTailWrapAroundTheBuffer) {
    HeadlessHost host;
    pc::Pc pc{host};
    // Three keys in, two out, forty times: the offsets go round the buffer five
    // times, always within 1Eh to 3Dh.
    int next_in = 0, next_out = 0;
    for (int round = 0; round < 40; ++round) {
        // The waiting keys grow by one a round up to 12. The thirteenth round fills the buffer to
        // 15 and leaves 13, and from then on the check on 15 lets only two keys in a round. The
        // character is the count plus one so that it is not 0, which would be read back as an
        // extended key.
        for (int i = 0; i < 3 && next_in - next_out < 15; ++i, ++next_in)
            ASSERT_TRUE(pc.keyboard_put(uint8_t(next_in + 1), 0x10));
        for (int i = 0; i < 2; ++i, ++next_out) ASSERT_EQ(pc.read_key(), uint8_t(next_out + 1));
        // Offsets 0x1A and 0x1C of the BIOS data hold the buffer's head and tail. They must stay
        // even, as a key takes two bytes.
        for (uint8_t offset : {pc.bios_data_read(0x1A), pc.bios_data_read(0x1C)}) {
            EXPECT_GE(offset, pc::kKeyboardBufferStart);
            EXPECT_LT(offset, pc::kKeyboardBufferEnd);
            EXPECT_EQ(offset % 2, 0);
        }
    }
    // Empties the 13 keys still waiting, so that each key put in is also checked coming out.
    for (; next_out < next_in; ++next_out) ASSERT_EQ(pc.read_key(), uint8_t(next_out + 1));
}

TEST(Keyboard, ReadKeyGivesZeroThenScanCodeForExtendedKeys) {
    struct Case {
        uint8_t character, scan;
        std::vector<uint8_t> codes;
    };
    // Character 0, or 0xE0 with a scan code, is an extended key and takes two reads, 0 and then
    // the scan code. 0xE0 with scan code 0 is an ordinary character and takes one.
    for (const Case& c : {Case{0x00, 0x48, {0x00, 0x48}}, Case{0xE0, 0x4B, {0x00, 0x4B}},
                          Case{0xE0, 0x00, {0xE0}}, Case{'q', 0x10, {'q'}}}) {
        HeadlessHost host;
        pc::Pc pc{host};
        pc.keyboard_put(c.character, c.scan);
        // A second key behind the first shows that exactly the expected codes were read: a code
        // too many or too few would come up in place of the dot.
        pc.keyboard_put('.', 0x34);
        for (uint8_t code : c.codes) EXPECT_EQ(pc.read_key(), code) << int(c.character);
        EXPECT_EQ(pc.read_key(), '.');
    }
}

// ---------------------------------------------------------------- DOS files and memory

struct TempTree {
    std::string dir;
    TempTree() {
        std::string name =
            (std::filesystem::temp_directory_path() / "musicshow-pc-XXXXXX").string();
        // mkdtemp replaces the X characters in place, hence the writable string. On failure dir
        // stays empty, which a test can check.
        if (::mkdtemp(name.data())) dir = name;
        ::mkdir((dir + "/Music").c_str(), 0700);
        // Stored in mixed case, so that a name given in all capitals or all small letters matches
        // only if case is ignored.
        write("Song.STM", "song");
        write("Music/Tune.Stm", "tune");
    }
    ~TempTree() { std::system(("rm -rf '" + dir + "'").c_str()); }
    void write(const std::string& name, const char* text) {
        std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
        std::fputs(text, f);
        std::fclose(f);
    }
};

// Reads once, at most 16 bytes, which is enough for the four-letter texts of the tree. A failed
// read gives an empty string.
std::string read_all(pc::Pc& pc, int handle) {
    char buffer[16] = {};
    int32_t n = pc.file_read(handle, buffer, sizeof buffer);
    return n < 0 ? "" : std::string(buffer, std::size_t(n));
}

TEST(DosFiles, BackslashAndCaseInsensitiveNames) {
    TempTree tree;
    ASSERT_FALSE(tree.dir.empty());
    struct Case {
        std::string name;
        const char* content; // nullptr: does not open
    };
    const std::string d = tree.dir;
    // Besides letter case and backslashes, the list has names that must fail: a missing file, a
    // file used as a directory, a directory itself and the empty name.
    for (const Case& c :
         {Case{d + "/Song.STM", "song"}, Case{d + "/song.stm", "song"},
          Case{d + "\\SONG.STM", "song"}, Case{d + "\\music\\TUNE.STM", "tune"},
          Case{d + "/MUSIC/tune.stm", "tune"}, Case{d + "/missing.stm", nullptr},
          Case{d + "/song.stm/x", nullptr}, Case{d + "/music", nullptr}, Case{"", nullptr}}) {
        HeadlessHost host;
        pc::Pc pc{host};
        int handle = pc.file_open(c.name.c_str());
        if (!c.content) {
            EXPECT_EQ(handle, -1) << c.name;
            continue;
        }
        // DOS keeps handles 0 to 4 for its standard devices, so files start at 5.
        ASSERT_GE(handle, 5) << c.name;
        EXPECT_EQ(read_all(pc, handle), c.content) << c.name;
        pc.file_close(handle);
    }
}

TEST(DosFiles, RelativeNamesResolveInTheWorkingDirectory) {
    TempTree tree;
    // With a null buffer getcwd allocates the string itself, which is why it is freed below.
    char* previous = ::getcwd(nullptr, 0);
    ASSERT_EQ(::chdir(tree.dir.c_str()), 0);
    HeadlessHost host;
    pc::Pc pc{host};
    int handle = pc.file_open("MUSIC\\TUNE.STM");
    // No assertion is made here, because leaving the test now would keep the whole process in the
    // temporary directory. A failed open becomes an empty string, which the last check catches
    // once the old directory is restored.
    std::string content = handle >= 0 ? read_all(pc, handle) : "";
    ASSERT_EQ(::chdir(previous), 0);
    std::free(previous);
    EXPECT_EQ(content, "tune");
}

TEST(DosMemory, AllocationStopsAtThePoolLimit) {
    HeadlessHost host;
    pc::Pc pc{host};
    // The limit is in bytes: 100 paragraphs of 16.
    pc.set_dos_pool_limit(100 * 16);
    struct Step {
        uint32_t paragraphs;
        bool granted;
    };
    // 60 leaves room for 40, so 41 is refused, 40 fits exactly and then not even 1 is left. The
    // last request tests overflow: 100 + 0xFFFFFFFF is 99 in 32 bits, which would seem to fit.
    for (Step s : {Step{60, true}, Step{41, false}, Step{40, true}, Step{1, false},
                   Step{0xFFFFFFFF, false}}) {
        uint8_t* block = pc.dos_allocate(s.paragraphs);
        EXPECT_EQ(block != nullptr, s.granted) << s.paragraphs;
        if (block) {
            block[0] = 1; // the whole block is there to write
            block[s.paragraphs * 16 - 1] = 2;
        }
    }
    // Refused requests must not be counted as used.
    EXPECT_EQ(pc.dos_memory_used(), 100u * 16);
}

} // namespace
