// The picture the monitor shows: the frame buffer through the DAC, as RGB bytes.
#pragma once

#include <cstdint>

#include "pc/pc.h"

namespace pc {

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;

// A 6-bit DAC component as 8 bits, rounded: 63 is 255.
constexpr uint8_t dac_to_8bit(uint8_t v) {
    return uint8_t((v * 255 + 31) / 63);
}

// Frame buffer plus DAC plus blanking: the 320 x 200 picture the monitor shows, as
// RGB bytes. Blanked, or in text mode, it is black.
void screen_to_rgb(const Pc& pc, uint8_t* rgb);

} // namespace pc
