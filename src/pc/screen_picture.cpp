/*
 * Scales the DAC's 256 colours once into a table, then looks up each pixel's byte there.
 */
#include "pc/screen_picture.h"

#include <cstring>

namespace pc {

void screen_to_rgb(const Pc& pc, uint8_t* rgb) {
    if (pc.video_mode() != 0x13 || pc.screen_blanked()) {
        // rgb must hold 192,000 bytes, black or not.
        std::memset(rgb, 0, kScreenWidth * kScreenHeight * 3);
        return;
    }
    const std::array<uint8_t, 768>& dac = pc.dac();
    uint8_t lut[256][3];
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) lut[i][c] = dac_to_8bit(dac[i * 3 + c]);
    const std::array<uint8_t, 65536>& memory = pc.frame_buffer();
    // Reads 64,000 of the 65,536 bytes; the last 1,536 never show.
    for (int p = 0; p < kScreenWidth * kScreenHeight; ++p) {
        const uint8_t* colour = lut[memory[p]];
        rgb[p * 3] = colour[0];
        rgb[p * 3 + 1] = colour[1];
        rgb[p * 3 + 2] = colour[2];
    }
}

} // namespace pc
