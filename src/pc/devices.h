// Device models of the virtual PC: plain state machines driven by port accesses.
#pragma once

#include <array>
#include <cstdint>

#include "pc/host.h"
#include "pc/sound_devices.h"

namespace pc {

// 8253/8254 channel 0: the periodic interrupt source.
struct TimerChannel0 {
    uint32_t divisor = 65536;      // 0 written counts as 65,536
    bool waiting_for_high = false; // lobyte/hibyte access: the low byte came
    uint8_t low = 0;
    bool counting = true;
    Clock next_due = 65536;
};

struct Timer {
    TimerChannel0 ch0;
};

struct Pc;
// Ports that pc.cpp does not own itself; a port no device owns reads 0xFF.
void devices_port_out(Pc& pc, uint16_t port, uint8_t value);
uint8_t devices_port_in(Pc& pc, uint16_t port);

// The VGA: frame buffer, DAC, sequencer blanking, retrace.
struct Vga {
    std::array<uint8_t, 65536> memory{};
    std::array<uint8_t, 768> dac{};
    uint8_t mode = 0x03;
    uint8_t dac_write_index = 0;
    uint8_t dac_component = 0;
    uint8_t sequencer_index = 0;
    std::array<uint8_t, 8> sequencer{};
    bool blanked() const { return (sequencer[1] & 0x20) != 0; }
};

// Vertical retrace at the mode's 70.086 frames a second (25.175 MHz / (800 x 449)),
// two lines of retrace at the start of each frame.
bool vga_in_retrace(Clock t);
// The first time after t at which the retrace bit changes.
Clock vga_next_retrace_change(Clock t);
// The frame number at time t (counted from time 0).
uint64_t vga_frame_number(Clock t);

// The BIOS default 256-colour palette of mode 13h, 6-bit components.
const std::array<uint8_t, 768>& vga_default_palette();

} // namespace pc
