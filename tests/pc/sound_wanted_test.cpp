// The host learns when the guest first uses a sound device, and only then: the sample
// clock on channel 0 and the other ports do not count.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"

namespace {

// Time comes from the machine's own clock and the other callbacks do nothing, so told is the only
// thing a case can change.
struct CountingHost : pc::Host {
    int told = 0;
    CountingHost() { interrupts_on_another_thread = true; }
    pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
    void on_poll(pc::Pc&, pc::Poll) override {}
    void wait_key(pc::Pc&) override {}
    void console_write(const char*, std::size_t) override {}
    // A counter and not a flag, so that a second report for the same machine fails the case too.
    void sound_wanted(pc::Pc&) override { ++told; }
};

struct Access {
    uint16_t port;
    int value; // -1: a read
};

TEST(SoundWanted, FirstTouchOfASoundDeviceOnly) {
    struct Case {
        const char* what;
        std::vector<Access> accesses;
        int told;
    };
    const Case cases[] = {
        {"the sample clock and the VGA", {{0x43, 0x36}, {0x40, 132}, {0x40, 0}, {0x3C8, 1}}, 0},
        {"reads of the timer, the controller's end of interrupt", {{0x42, -1}, {0x20, 0x20}}, 0},
        {"channel 2's control word", {{0x43, 0xB0}, {0x42, 1}, {0x61, 3}}, 1},
        {"a DSP reset", {{0x226, 1}, {0x226, 0}, {0x22C, 0x10}}, 1},
        {"a read of the DSP's status", {{0x22E, -1}}, 1},
        {"the speaker gate read", {{0x61, -1}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh host and machine for each case, since only a machine's first touch is reported.
        CountingHost host;
        pc::Pc pc(host);
        for (Access a : c.accesses) {
            // What a read returns is dropped: the access alone matters.
            if (a.value < 0)
                pc.port_in(a.port);
            else
                pc.port_out(a.port, uint8_t(a.value));
        }
        // The control word's top two bits pick the channel: 0x36 goes to channel 0 and tells
        // nothing, while 0xB0 goes to channel 2, and the two sound accesses after it leave told at
        // 1.
        EXPECT_EQ(host.told, c.told);
    }
}

} // namespace
