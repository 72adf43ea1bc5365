// The sound that a host renders as the machine runs: only the frames whose events are
// all queued, those that end by the machine's clock. Rendered so after every stretch,
// it is the sound that one render at the end gives.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "host/complete_sound.h"
#include "host/headless.h"
#include "pc/pc.h"

namespace {

struct Machine {
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    Machine() { pc->sound_output_enable(); }
    // Every complete frame, in pieces of at most `room`.
    void render(std::vector<int16_t>& out, std::size_t room) {
        while (host::complete_sound_frames(*pc) > 0) {
            const std::size_t at = out.size();
            out.resize(at + room);
            out.resize(at + host::render_complete_sound(*pc, out.data() + at, room));
        }
    }
};

// Frame 2,399 ends at clock 59,659 exactly (2,400 x 1,193,180 / 48,000); frame 0 at
// 24.86.
TEST(CompleteSound, TheFramesThatEndByTheClock) {
    struct Case {
        pc::Clock t;
        uint64_t frames;
    } cases[] = {{0, 0},  {24, 0},         {25, 1},         {49, 1},
                 {50, 2}, {59'658, 2'399}, {59'659, 2'400}, {pc::kTimerHz, 48'000}};
    for (const Case& c : cases) {
        Machine m;
        m.pc->run_until(c.t);
        EXPECT_EQ(host::complete_sound_frames(*m.pc), c.frames) << c.t;
        std::vector<int16_t> out(c.frames + 5);
        EXPECT_EQ(host::render_complete_sound(*m.pc, out.data(), 3),
                  std::min<uint64_t>(c.frames, 3));
        EXPECT_EQ(host::complete_sound_frames(*m.pc), c.frames - std::min<uint64_t>(c.frames, 3));
        m.render(out, 1000);
        EXPECT_EQ(host::complete_sound_frames(*m.pc), 0u) << c.t;
        EXPECT_EQ(m.pc->sound_next_frame(), c.frames) << c.t;
    }
}

TEST(CompleteSound, RenderedAsTheMachineRunsItIsTheWholeSound) {
    // DAC bytes at moments inside frames, at a frame's exact end and the clock before.
    const pc::Clock times[] = {1, 24, 25, 700, 59'658, 59'659, 59'660, 90'001, 119'318};
    Machine as_it_runs, at_the_end;
    std::vector<int16_t> running, whole;
    for (Machine* m : {&as_it_runs, &at_the_end}) m->pc->port_out(0x22C, 0xD1);
    uint8_t byte = 0x10;
    for (pc::Clock t : times) {
        for (Machine* m : {&as_it_runs, &at_the_end}) {
            m->pc->run_until(t);
            if (m == &as_it_runs) m->render(running, 7);
            m->pc->port_out(0x22C, 0x10);
            m->pc->port_out(0x22C, byte);
        }
        byte = uint8_t(byte + 0x31);
    }
    for (Machine* m : {&as_it_runs, &at_the_end}) m->pc->run_until(pc::kTimerHz / 8);
    as_it_runs.render(running, 7);
    at_the_end.render(whole, 100'000);
    EXPECT_EQ(running.size(), pc::sound_frames_before(pc::kTimerHz / 8));
    EXPECT_EQ(running, whole);
}

} // namespace
