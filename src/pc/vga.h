// The VGA: 64 KiB of display memory, the DAC, the sequencer's blanking bit and the
// vertical retrace of mode 13h.
//
// Port   Dir  Bits                      What the emulation does
// 0x3C4  W    2-0: sequencer index      selects one of 8 sequencer registers
// 0x3C5  R/W  the indexed register      kept; register 1 (clocking mode) bit 5 blanks
//                                       the screen; nothing else has an effect
// 0x3C8  W    DAC write index           the entry that 3C9h writes next, from its red
// 0x3C9  W    5-0: one component        red, green, blue in turn, masked to 6 bits; the
//                                       index advances (wrapping at 256) after blue
// 0x3DA  R    bit 3: vertical retrace   set for the first two of the 449 lines of each
//                                       display frame, 70.086 a second (25.175 MHz /
//                                       (800 x 449)) from time 0; the other bits read
//                                       0. The host is told of each read, for its waits
//                                       (pc.h)
// other ports of 0x3C0-0x3DF            reads 0xFF (3C4h, 3C8h and 3C9h too), writes
//                                       ignored
//
// The BIOS sets the mode and loads DAC blocks (bios.h); the monitor shows it through
// screen_to_rgb (screen_picture.h).
#pragma once

#include <array>
#include <cstdint>

#include "pc/host.h"

namespace pc {

constexpr uint16_t kVgaFirstPort = 0x3C0;
constexpr uint16_t kVgaLastPort = 0x3DF;
constexpr uint16_t kVgaSequencerIndex = 0x3C4;
constexpr uint16_t kVgaSequencerData = 0x3C5;
constexpr uint16_t kVgaDacWriteIndex = 0x3C8;
constexpr uint16_t kVgaDacData = 0x3C9;
constexpr uint16_t kVgaInputStatus = 0x3DA;

constexpr uint8_t kSequencerClockingMode = 1; // the register with the blanking bit
constexpr uint8_t kScreenOffBit = 0x20;       // its bit 5
constexpr uint8_t kRetraceBit = 0x08;         // input status bit 3

struct Vga {
    std::array<uint8_t, 65536> memory{};
    std::array<uint8_t, 768> dac{}; // 256 entries of red, green, blue, 6 bits each
    uint8_t mode = 0x03;
    uint8_t dac_write_index = 0;
    uint8_t dac_component = 0;
    uint8_t sequencer_index = 0;
    std::array<uint8_t, 8> sequencer{};
    bool blanked() const { return (sequencer[kSequencerClockingMode] & kScreenOffBit) != 0; }
};

// Writes and reads of the VGA's ports but 3DAh.
void vga_port_write(Vga& vga, uint16_t port, uint8_t value);
// n writes of 3C9h, values[0] first: what n calls of vga_port_write do, a stretch of
// the table at a time.
void vga_dac_write_run(Vga& vga, const uint8_t* values, uint32_t n);
uint8_t vga_port_read(const Vga& vga, uint16_t port);
// Port 3DAh at time t.
uint8_t vga_input_status(Clock t);

// The retrace clock.
bool vga_in_retrace(Clock t);
// The first time after t at which the retrace bit changes.
Clock vga_next_retrace_change(Clock t);

// A mode set's part in the VGA: mode 13h clears display memory; every mode loads the
// default palette, resets the DAC index and turns the screen on.
void vga_set_mode(Vga& vga, uint8_t mode);
// Entries first to first + count - 1 (wrapping at 256) from table, 3 bytes each.
void vga_load_dac_block(Vga& vga, uint16_t first, uint16_t count, const uint8_t* table);

// The BIOS default 256-colour palette of mode 13h, 6-bit components.
const std::array<uint8_t, 768>& vga_default_palette();

} // namespace pc
