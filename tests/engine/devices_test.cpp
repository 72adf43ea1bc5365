/*
 * Runs the engine's device routines on an emulated PC with a headless host and compares the port
 * writes they make with literal traces. A test builds a Machine, brings it to the state it needs,
 * calls start_trace() and then either calls a routine directly or lets run_until() move the clock
 * so that the timer interrupt does the work. The host's interrupt locks land in the same trace as
 * the writes, so one comparison also shows which writes happen with interrupts off. The later
 * tests cover waits for a DSP that is slow or absent.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/mixer.h"
#include "host/headless.h"

namespace {

using engine::Engine;
using Trace = std::vector<std::pair<uint16_t, uint8_t>>;

// Interrupt-flag changes go into the port trace too, as these marks.
constexpr std::pair<uint16_t, uint8_t> kCli{0xFFFF, 0}, kSti{0xFFFF, 1};

struct TracingHost : host::HeadlessHost {
    Trace* trace = nullptr;
    // The pointer stays null until start_trace() sets it, so locks taken during a test's set-up
    // leave no marks.
    void lock_interrupts() override {
        if (trace) trace->push_back(kCli);
    }
    void unlock_interrupts() override {
        if (trace) trace->push_back(kSti);
    }
};

struct Machine {
    // The Pc is built on a reference to the host, so host has to be declared before pc: it is then
    // constructed first and destroyed last.
    TracingHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
    Trace trace;
    // May be called again in the middle of a test: clearing drops what was recorded so far, and
    // the next comparison sees later accesses alone. Pc and host must share the one vector, or the
    // order between marks and port writes would be lost.
    void start_trace() {
        trace.clear();
        pc->set_port_trace(&trace);
        host.trace = &trace;
    }
};

TEST(Devices, OperationsWriteTheirPorts) {
    struct Case {
        const char* name;
        std::function<void(pc::Pc&)> run;
        Trace writes;
    };
    // A 16-bit divisor goes out low byte first: 132 is 0x0084, which gives the writes 132 and 0.
    const Case cases[] = {
        {"set_rate_timer 132",
         [](pc::Pc& pc) { engine::set_rate_timer(pc, 132); },
         {{0x43, 0x36}, {0x40, 132}, {0x40, 0}}},
        {"set_rate_timer 65,535",
         [](pc::Pc& pc) { engine::set_rate_timer(pc, 0xFFFF); },
         {{0x43, 0x36}, {0x40, 0xFF}, {0x40, 0xFF}}},
        {"speaker_setup keeps the other bits of port 0x61",
         [](pc::Pc& pc) {
             // The trace is already running, so this write is the first entry expected below. The
             // set-up must then keep 0x30 and add the two low bits: 0x30 | 3 = 0x33.
             pc.port_out(0x61, 0x30);
             engine::speaker_setup(pc);
         },
         {{0x61, 0x30}, {0x43, 0xB0}, {0x42, 1}, {0x42, 0}, {0x61, 0x33}, {0x43, 0x90}}},
        {"speaker_write", [](pc::Pc& pc) { engine::speaker_write(pc, 35); }, {{0x42, 35}}},
        {"dsp_reset", [](pc::Pc& pc) { engine::dsp_reset(pc); }, {{0x226, 1}, {0x226, 0}}},
        {"dsp_read_input", [](pc::Pc& pc) { engine::dsp_read_input(pc); }, {{0x22C, 0x20}}},
        {"dsp_write", [](pc::Pc& pc) { engine::dsp_write(pc, 0xD1); }, {{0x22C, 0xD1}}},
        {"interrupt_ack", [](pc::Pc& pc) { engine::interrupt_ack(pc); }, {{0x20, 0x20}}},
    };
    // A new machine for each case keeps one operation's port state out of the next one's trace.
    for (const auto& c : cases) {
        Machine m;
        m.start_trace();
        c.run(*m.pc);
        EXPECT_EQ(m.trace, c.writes) << c.name;
    }
}

// The last control byte, 0x90, selects channel 2 with low-byte access and mode 0. From then on a
// single write to port 0x42 is a complete count, which is what speaker_write() relies on.
TEST(Devices, SpeakerSetupLeavesChannel2ReadyForOneByteCounts) {
    Machine m;
    engine::speaker_setup(*m.pc);
    EXPECT_EQ(m.pc->timer().ch2.input.access, 1);
    EXPECT_EQ(m.pc->timer().ch2.mode, 0);
    EXPECT_TRUE(m.pc->timer().ch2.gate);
    EXPECT_EQ(m.pc->speaker_gate().value & 3, 3);
}

TEST(SampleClock, InstallRunsAt9039InterruptsASecond) {
    Machine m;
    m.e->output_mode = engine::kOutputSoundBlaster;
    m.host.capture_sound(*m.pc);
    m.start_trace();
    engine::sample_clock_install(*m.e, *m.pc, engine::sample_rate);
    // Vector, rate and speaker-on all inside one disabled stretch.
    EXPECT_EQ(m.trace, (Trace{kCli, {0x43, 0x36}, {0x40, 132}, {0x40, 0}, {0x22C, 0xD1}, kSti}));
    EXPECT_EQ(m.pc->timer().ch0.divisor, 132u);
    EXPECT_TRUE(m.pc->interrupts_enabled());
    EXPECT_EQ(m.pc->get_vector(8),
              (pc::Vector{engine::sample_interrupt, m.e.get(), engine::sample_interrupt_run}));
    // The install has to keep the old vector in the engine, because the removal puts it back from
    // there.
    EXPECT_EQ(m.e->saved_timer_vector, (pc::Vector{pc::system_timer_handler, nullptr}));
    // The clock starts at 0 and interrupts fall on multiples of 132. The last one inside the
    // second is at 9,039 * 132 = 1,193,148; the next would come at 1,193,280.
    m.pc->run_until(pc::kTimerHz);
    EXPECT_EQ(m.host.capture.dsp_bytes.size(), 9039u); // 1,193,180 / 132 = 9,039.24
    EXPECT_EQ(m.pc->bios_ticks(), 0u); // the system's handler is not called while playing
}

TEST(SampleClock, PortWritesOfOneSampleInOrder) {
    struct Case {
        uint8_t mode;
        Trace writes;
    };
    // No song is loaded, so the bytes are those of silence: 0x80 for the DSP and 35 for the
    // speaker. In mode 3 the speaker count goes out between the DSP command and its data byte, and
    // the write to port 0x20 ends the interrupt in all four modes.
    const Case cases[] = {
        {0, {{0x20, 0x20}}},
        {1, {{0x22C, 0x10}, {0x22C, 0x80}, {0x20, 0x20}}},
        {2, {{0x42, 35}, {0x20, 0x20}}},
        {3, {{0x22C, 0x10}, {0x42, 35}, {0x22C, 0x80}, {0x20, 0x20}}},
    };
    for (const auto& c : cases) {
        Machine m;
        m.e->output_mode = c.mode;
        if (c.mode & engine::kOutputSpeaker) engine::speaker_setup(*m.pc);
        engine::sample_clock_install(*m.e, *m.pc, engine::sample_rate);
        m.start_trace();
        m.pc->run_until(engine::kSampleDivisor); // the first sample, which also runs a tick
        EXPECT_EQ(m.trace, c.writes) << "mode " << int(c.mode);
        // The second sample, at clock 264, runs no tick. The same expected list serves both, so
        // the tick itself may not add port writes.
        m.start_trace();
        m.pc->run_until(264);
        EXPECT_EQ(m.trace, c.writes) << "mode " << int(c.mode);
    }
}

// Every port that the interrupt side writes is one that the port map shares with
// interrupts, so that a foreground access to it takes the interrupt lock where the
// interrupts run on another thread.
TEST(SampleClock, InterruptSidePortsAreSharedWithInterrupts) {
    Machine m;
    m.e->output_mode = engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    engine::speaker_setup(*m.pc);
    engine::sample_clock_install(*m.e, *m.pc, engine::sample_rate);
    m.start_trace();
    // The first sample runs a tick and the next follows kTickSamples later, so two extra samples
    // carry the run past it.
    m.pc->run_until(engine::kSampleDivisor * (engine::kTickSamples + 2)); // two ticks
    // An empty trace would let the loop below pass without checking anything.
    ASSERT_FALSE(m.trace.empty());
    for (const auto& [port, value] : m.trace)
        EXPECT_TRUE(pc::port_shared_with_interrupts(port)) << std::hex << port;
}

TEST(SampleClock, RemoveGivesTheTimerBack) {
    Machine m;
    m.e->output_mode = engine::kOutputSoundBlaster;
    engine::sample_clock_install(*m.e, *m.pc, engine::sample_rate);
    m.pc->run_until(50'000);
    m.start_trace();
    engine::sample_clock_remove(*m.e, *m.pc);
    // The speaker-off command's wait and write with no interrupt between them.
    EXPECT_EQ(m.trace,
              (Trace{kCli, {0x22C, 0xD3}, kSti, {0x43, 0x36}, {0x40, 0xFF}, {0x40, 0xFF}}));
    EXPECT_EQ(m.pc->get_vector(8), (pc::Vector{pc::system_timer_handler, nullptr}));
    EXPECT_EQ(m.pc->timer().ch0.divisor, 65535u);
    EXPECT_FALSE(m.pc->dsp().speaker_on);
    // The count is taken after the removal and compared as a difference, so it doesn't matter what
    // it was before. The timer now runs with divisor 65,535, and three such periods from clock
    // 50,000 give three ticks.
    uint32_t ticks = m.pc->bios_ticks();
    m.pc->run_until(50'000 + 65535 * 3);
    EXPECT_EQ(m.pc->bios_ticks(), ticks + 3);
}

// saved_timer_vector was never filled here, so a removal that restored it regardless would replace
// the system's handler with an empty one.
TEST(SampleClock, RemoveWithoutInstallKeepsTheVector) {
    Machine m;
    m.e->output_mode = engine::kOutputSpeaker;
    engine::sample_clock_remove(*m.e, *m.pc);
    EXPECT_EQ(m.pc->get_vector(8), (pc::Vector{pc::system_timer_handler, nullptr}));
    EXPECT_EQ(m.pc->timer().ch0.divisor, 65535u);
}

// The waits end after a bound; a byte that could not go out is not written.
TEST(DspWait, BoundedAndTheByteDropped) {
    struct Case {
        bool present;
        uint8_t busy_reads;
        bool written;
    };
    // The two middle cases mark the bound: with kDspWriteWait - 1 busy reads the last poll finds
    // the DSP free, with one more the wait gives up.
    for (Case c : {Case{true, 0, true}, Case{true, engine::kDspWriteWait - 1, true},
                   Case{true, engine::kDspWriteWait, false}, Case{false, 0, false}}) {
        Machine m;
        m.pc->configure_dsp(c.present, c.busy_reads);
        m.pc->port_out(0x22C, 0x10); // the DSP is now busy for busy_reads status reads
        m.start_trace();
        EXPECT_EQ(engine::dsp_write(*m.pc, 0x55), c.written) << int(c.busy_reads);
        EXPECT_EQ(m.trace.size(), c.written ? 1u : 0u);
        EXPECT_EQ(m.pc->dsp().lost_bytes, 0u);
        // The 0x10 sent above makes the next byte a DAC value, so 0x55 shows there if it went out;
        // otherwise the DAC rests at 0x80.
        EXPECT_EQ(m.pc->dsp().dac, c.written ? 0x55 : 0x80);
    }
}

// With no DSP answering, the interrupt still ends, feeds the speaker and sends no
// data byte that could be taken for a command.
TEST(DspWait, SampleInterruptWithTheDspAbsent) {
    Machine m;
    m.pc->configure_dsp(false, 0);
    m.host.capture_sound(*m.pc);
    m.e->output_mode = engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    engine::speaker_setup(*m.pc);
    // Reset and input read wait on the DSP as well; with nothing answering they must still return.
    engine::dsp_reset(*m.pc);
    engine::dsp_read_input(*m.pc);
    engine::sample_clock_install(*m.e, *m.pc, engine::sample_rate);
    m.start_trace();
    m.pc->run_until(engine::kSampleDivisor * 10);
    EXPECT_EQ(m.host.capture.speaker_counts, std::vector<uint8_t>(10, 35));
    // Neither the DSP command nor its data byte appears: ten samples leave ten pairs, 20 writes.
    Trace one_sample{{0x42, 35}, {0x20, 0x20}};
    for (std::size_t i = 0; i < m.trace.size(); i += 2)
        EXPECT_EQ(Trace(m.trace.begin() + i, m.trace.begin() + i + 2), one_sample);
    EXPECT_EQ(m.trace.size(), 20u);
}

// A slow DSP that drops the command: the data byte is held back.
TEST(DspWait, DataByteOnlyAfterItsCommand) {
    Machine m;
    m.pc->configure_dsp(true, 100);
    m.pc->port_out(0x22C, 0xD1); // busy from here on
    m.host.capture_sound(*m.pc);
    m.e->output_mode = engine::kOutputSoundBlaster;
    m.pc->take_continuation();
    m.start_trace();
    // Called directly, without the timer. The command's wait uses up status reads, so a later wait
    // could find the DSP free; a data byte sent then would be read as a command. Just the end of
    // the interrupt may show.
    engine::sample_interrupt(*m.pc, m.e.get());
    EXPECT_EQ(m.trace, (Trace{{0x20, 0x20}}));
}

} // namespace
