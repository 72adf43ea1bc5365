// The port map: where interrupts run on another thread, a foreground access takes the
// interrupt lock exactly for the ports that the interrupt side uses too.
#include <gtest/gtest.h>

#include "pc/pc.h"

namespace {

struct LockCountingHost : pc::Host {
    int locks = 0, unlocks = 0;
    LockCountingHost() { interrupts_on_another_thread = true; }
    pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
    void on_poll(pc::Pc&, pc::Poll) override {}
    void wait_key(pc::Pc&) override {}
    void console_write(const char*, std::size_t) override {}
    void lock_interrupts() override { ++locks; }
    void unlock_interrupts() override { ++unlocks; }
};

TEST(PortMap, ForegroundTakesTheLockForThePortsTheInterruptSideUses) {
    struct Case {
        uint16_t port;
        bool locked;
    };
    // The interrupt side: the end of interrupt, the timer (the sample clock and the
    // speaker's counts), the speaker gate and the DSP.
    const Case cases[] = {
        {0x20, true},   {0x21, false},  {0x1F, false},   {0x3F, false},   {0x40, true},
        {0x41, true},   {0x42, true},   {0x43, true},    {0x44, false},   {0x60, false},
        {0x61, true},   {0x62, false},  {0x21F, false},  {0x220, true},   {0x226, true},
        {0x22A, true},  {0x22C, true},  {0x22E, true},   {0x22F, true},   {0x230, false},
        {0x3C8, false}, {0x3DA, false}, {0x0000, false}, {0xFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "port 0x" << c.port);
        LockCountingHost host;
        pc::Pc pc(host);
        pc.port_out(c.port, 0);
        pc.port_in(c.port);
        EXPECT_EQ(host.locks, c.locked ? 2 : 0);
        EXPECT_EQ(host.unlocks, host.locks);
        EXPECT_EQ(pc::port_shared_with_interrupts(c.port), c.locked);
    }
}

} // namespace
