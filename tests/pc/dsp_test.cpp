// The Sound Blaster DSP on its own: commands, status, reset, a slow DSP and none, and a
// run of direct outputs taken at once.
#include <gtest/gtest.h>

#include <vector>

#include "pc/dsp.h"

namespace {

// ---------------------------------------------------------------- DSP

struct DspOp {
    enum Kind { Write, Read } kind;
    uint8_t offset; // from base 0x220
    uint8_t value;  // written, or expected when read
};
// One scripted run against a fresh Dsp. The ops go in order, each read checked as it happens, and
// dac, speaker_on and lost are compared once after the last op. A case with no direct output
// expects dac 0x80, the value a new Dsp holds.
struct DspCase {
    const char* name;
    bool present;
    // Number of status reads at offset 0xC that report busy after a byte is taken; 0 makes the DSP
    // ready again at once.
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
        for (std::size_t i = 0; i < c.ops.size(); ++i) {
            const auto& op = c.ops[i];
            // Reads are steps of the script too, because they change the DSP: a read at 0xA takes
            // the waiting byte, so 0xE drops from 0xFF to 0x7F, and a read at 0xC uses up one busy
            // answer. Moving or removing one changes what the later ops see.
            if (op.kind == K::Write)
                pc::dsp_port_write(dsp, op.offset, op.value);
            else
                EXPECT_EQ(pc::dsp_port_read(dsp, op.offset), op.value) << "op " << i;
        }
        EXPECT_EQ(dsp.dac, c.dac);
        EXPECT_EQ(dsp.speaker_on, c.speaker_on);
        // Counts bytes written while a slow DSP is busy. Writes ignored because the DSP is absent
        // or held in reset are not counted, so those cases expect 0.
        EXPECT_EQ(dsp.lost_bytes, c.lost);
    }
}

// A run of direct outputs leaves the DSP exactly as its port accesses would, one
// output after another, from every state in which the run is taken.
TEST(Dsp, DirectRunEqualsItsPortAccesses) {
    struct Case {
        const char* name;
        // Run on both DSPs before the bytes, so they start equal. The lambdas capture nothing,
        // which lets them convert to this plain function pointer.
        void (*prepare)(pc::Dsp&);
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"speaker on, bytes",
         [](pc::Dsp& d) { pc::dsp_port_write(d, 0xC, 0xD1); },
         {1, 0x80, 0xFF}},
        {"speaker off, one byte", [](pc::Dsp&) {}, {0x42}},
        {"an empty run", [](pc::Dsp& d) { d.dac = 0x11; }, {}},
        {"an input byte waiting",
         [](pc::Dsp& d) { pc::dsp_port_write(d, 0xC, 0x20); },
         {0x00, 0x7F, 0x10, 0xD3}},
        {"after a reset, bytes that are commands' values",
         [](pc::Dsp& d) {
             // The reset leaves its answer byte waiting to be read, and the DSP must still count
             // as ready for a run.
             pc::dsp_port_write(d, 6, 1);
             pc::dsp_port_write(d, 6, 0);
         },
         {0xD1, 0x20, 0x10, 0xD3, 0xD1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pc::Dsp one, run;
        c.prepare(one);
        c.prepare(run);
        // A run may start only when the DSP would take 0x10 as a command. Had 0x10 already been
        // written, the first 0x10 of the port sequence would itself be the output byte.
        ASSERT_TRUE(pc::dsp_direct_ready(run));
        for (uint8_t b : c.bytes) {
            // Bit 7 clear means the DSP can take a byte. It is checked before both writes, as a
            // byte written while busy would be lost.
            ASSERT_EQ(pc::dsp_port_read(one, 0xC) & 0x80, 0);
            EXPECT_EQ(pc::dsp_port_write(one, 0xC, 0x10), pc::DspEffect::None);
            ASSERT_EQ(pc::dsp_port_read(one, 0xC) & 0x80, 0);
            // The byte after 0x10 is data whatever its value: 0xD3 here reaches the DAC and does
            // not turn the speaker off.
            EXPECT_EQ(pc::dsp_port_write(one, 0xC, b), pc::DspEffect::DacByte);
        }
        // With no bytes the call must change nothing: the empty case still has dac 0x11
        // afterwards.
        pc::dsp_direct_run(run, c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_TRUE(run == one);
        // A run ends on a whole output, with no 0x10 left pending, so another run can follow
        // directly.
        EXPECT_TRUE(pc::dsp_direct_ready(run));
    }
}

} // namespace
