// VGA and BIOS operations that the presentation needs, through ports and BIOS services.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace display {

void enter_graphics_mode(pc::Pc& pc);
void screen_on(pc::Pc& pc);
void enter_text_mode(pc::Pc& pc);
void load_dac_block(pc::Pc& pc, uint16_t first, uint16_t count, const uint8_t* table);
// palette: 256 entries of red, green, blue; first <= last.
void write_dac_range(pc::Pc& pc, const uint8_t* palette, uint16_t first, uint16_t last);
void wait_retrace_start(pc::Pc& pc);
bool key_waiting(pc::Pc& pc);
inline void frame_buffer_write(pc::Pc& pc, uint16_t offset, uint8_t value) {
    pc.frame_buffer()[offset] = value;
}

} // namespace display
