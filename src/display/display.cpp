/*
 * Drives the VGA through BIOS calls and ports. Graphics mode starts blanked, so palette and
 * picture can be loaded unseen until screen_on clears the same bit.
 */
#include "display/display.h"

#include <algorithm>

namespace display {

namespace {
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint8_t kClockingMode = 0x01;
constexpr uint8_t kScreenOff = 0x20;
} // namespace

void enter_graphics_mode(pc::Pc& pc) {
    pc.bios_set_mode(0x13);
    pc.port_out(kSequencerIndex, kClockingMode);
    uint8_t v = pc.port_in(kSequencerData);
    pc.port_out(kSequencerData, v | kScreenOff);
}

void screen_on(pc::Pc& pc) {
    pc.port_out(kSequencerIndex, kClockingMode);
    uint8_t v = pc.port_in(kSequencerData);
    pc.port_out(kSequencerData, v & 0xDF);
}

void enter_text_mode(pc::Pc& pc) {
    pc.bios_set_mode(0x03);
}

void load_dac_block(pc::Pc& pc, uint16_t first, uint16_t count, const uint8_t* table) {
    pc.bios_set_dac_block(first, count, table);
}

void write_dac_range(pc::Pc& pc, const uint8_t* palette, uint16_t first, uint16_t last) {
    pc.port_out(0x3C8, uint8_t(first));
    // Entries first to last, red, green, blue each, as one string output.
    const uint32_t end = std::min<uint32_t>(uint32_t(last) + 1, 256);
    // The DAC index steps on after three bytes, so one run fills consecutive entries; last = 300
    // stops at entry 255, and first = 256 sends no data.
    if (first < end) pc.port_out_run(0x3C9, palette + first * 3, (end - first) * 3);
}

void wait_retrace_start(pc::Pc& pc) {
    // Leaves a retrace already under way, so the return falls at a fresh start.
    while (pc.port_in(0x3DA) & 0x08) {
    }
    while (!(pc.port_in(0x3DA) & 0x08)) {
    }
}

bool key_waiting(pc::Pc& pc) {
    // The BIOS key buffer is empty when head equals tail.
    return pc.bios_data_read(0x1A) != pc.bios_data_read(0x1C);
}

} // namespace display
