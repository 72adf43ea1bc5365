// The 8259 interrupt controller (master), as far as IRQ 0, the timer's line, goes.
//
// Port  Dir  Bits                    What the emulation does
// 0x20  W    OCW2 0x20: non-specific  ends the service of IRQ 0; a request that came
//            end of interrupt         meanwhile is delivered at once (pc.h)
//            anything else            ignored (ICWs and other OCWs)
// 0x21  W    interrupt mask           ignored: IRQ 0 is never masked
// 0x20, 0x21 R                        0xFF
//
// A request that cannot be delivered (IRQ 0 in service, interrupts disabled, or inside
// the handler) waits, one at most, as the request register's bit does.
#pragma once

#include <cstdint>

namespace pc {

constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint16_t kPicMaskPort = 0x21;
constexpr uint8_t kPicEndOfInterrupt = 0x20; // OCW2: non-specific end of interrupt

struct Pic {
    bool irq0_pending = false;    // the request register's bit
    bool irq0_in_service = false; // the in-service register's bit
};

// A write to port 0x20 or 0x21. True when it ended IRQ 0's service, so that a waiting
// request may now be delivered.
[[gnu::always_inline]] inline bool pic_port_write(Pic& pic, uint16_t port, uint8_t value) {
    if (port != kPicCommandPort || value != kPicEndOfInterrupt) return false;
    pic.irq0_in_service = false;
    return true;
}

} // namespace pc
