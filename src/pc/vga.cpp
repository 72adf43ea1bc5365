#include "pc/vga.h"

#include <algorithm>
#include <cstring>

namespace pc {

void vga_port_write(Vga& vga, uint16_t port, uint8_t value) {
    switch (port) {
    case kVgaSequencerIndex:
        vga.sequencer_index = value & 7;
        return;
    case kVgaSequencerData:
        vga.sequencer[vga.sequencer_index] = value;
        return;
    case kVgaDacWriteIndex:
        vga.dac_write_index = value;
        vga.dac_component = 0;
        return;
    case kVgaDacData:
        vga.dac[vga.dac_write_index * 3 + vga.dac_component] = value & 0x3F;
        if (++vga.dac_component == 3) {
            vga.dac_component = 0;
            ++vga.dac_write_index;
        }
        return;
    default:
        return;
    }
}

void vga_dac_write_run(Vga& vga, const uint8_t* values, uint32_t n) {
    // The write index and component as one place in the table, which wraps after the
    // last entry's blue as the index does.
    uint32_t at = vga.dac_write_index * 3u + vga.dac_component;
    while (n > 0) {
        const uint32_t stretch = std::min<uint32_t>(n, uint32_t(vga.dac.size()) - at);
        uint8_t* to = vga.dac.data() + at;
        // Eight components at a time: the mask is the same for every byte.
        uint32_t i = 0;
        for (; i + 8 <= stretch; i += 8) {
            uint64_t eight;
            std::memcpy(&eight, values + i, 8);
            eight &= 0x3F3F3F3F3F3F3F3Full;
            std::memcpy(to + i, &eight, 8);
        }
        for (; i < stretch; ++i) to[i] = values[i] & 0x3F;
        values += stretch;
        n -= stretch;
        at = (at + stretch) % uint32_t(vga.dac.size());
    }
    vga.dac_write_index = uint8_t(at / 3);
    vga.dac_component = uint8_t(at % 3);
}

uint8_t vga_port_read(const Vga& vga, uint16_t port) {
    return port == kVgaSequencerData ? vga.sequencer[vga.sequencer_index] : 0xFF;
}

uint8_t vga_input_status(Clock t) {
    return vga_in_retrace(t) ? kRetraceBit : 0x00;
}

void vga_set_mode(Vga& vga, uint8_t mode) {
    vga.mode = mode;
    if (mode == 0x13) vga.memory.fill(0);
    vga.dac = vga_default_palette();
    vga.dac_write_index = 0;
    vga.dac_component = 0;
    vga.sequencer[kSequencerClockingMode] = 0x01;
}

void vga_load_dac_block(Vga& vga, uint16_t first, uint16_t count, const uint8_t* table) {
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t entry = (first + i) & 0xFF;
        for (int c = 0; c < 3; ++c) vga.dac[entry * 3 + c] = table[i * 3 + c] & 0x3F;
    }
}

// ---------------------------------------------------------------- retrace

namespace {
__extension__ typedef unsigned __int128 u128;
constexpr u128 kPixelHz = kDotHz;
// Position in the display frame, in units of 1 / (kTimerHz * kPixelHz) s, so that no
// rounding drifts the retrace against the timer.
constexpr u128 kDisplayFrameUnits = u128(kDotsPerDisplayFrame) * kTimerHz;
constexpr u128 kRetraceUnits = u128(kDotsPerLine) * kRetraceLines * kTimerHz;

u128 display_frame_position(Clock t) {
    return (u128(t) * kPixelHz) % kDisplayFrameUnits;
}
Clock clocks_to_reach(u128 distance) {
    return Clock((distance + kPixelHz - 1) / kPixelHz);
}
} // namespace

bool vga_in_retrace(Clock t) {
    return display_frame_position(t) < kRetraceUnits;
}

Clock vga_next_retrace_change(Clock t) {
    u128 r = display_frame_position(t);
    if (r < kRetraceUnits) return t + clocks_to_reach(kRetraceUnits - r);
    return t + clocks_to_reach(kDisplayFrameUnits - r);
}

// ---------------------------------------------------------------- default palette

namespace {
std::array<uint8_t, 768> make_default_palette() {
    std::array<uint8_t, 768> p{};
    static constexpr uint8_t Ega[16][3] = {{0, 0, 0},    {0, 0, 42},   {0, 42, 0},   {0, 42, 42},
                                           {42, 0, 0},   {42, 0, 42},  {42, 21, 0},  {42, 42, 42},
                                           {21, 21, 21}, {21, 21, 63}, {21, 63, 21}, {21, 63, 63},
                                           {63, 21, 21}, {63, 21, 63}, {63, 63, 21}, {63, 63, 63}};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[i * 3 + c] = Ega[i][c];
    static constexpr uint8_t Grey[16] = {0,  5,  8,  11, 14, 17, 20, 24,
                                         28, 32, 36, 40, 45, 50, 56, 63};
    for (int i = 0; i < 16; ++i)
        for (int c = 0; c < 3; ++c) p[(16 + i) * 3 + c] = Grey[i];
    // Nine hue wheels of 24: three intensities, three saturations each. Each row
    // holds low, the three steps between, and high.
    static constexpr uint8_t Wheels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16}};
    int entry = 32;
    for (const auto& w : Wheels) {
        // The wheel runs blue, magenta, red, yellow, green, cyan: one component
        // rises or falls per segment of four.
        int level[3] = {0, 0, 4}; // red, green, blue as steps 0..4
        static constexpr int Moves[6][2] = {{0, +1}, {2, -1}, {1, +1}, {0, -1}, {2, +1}, {1, -1}};
        for (const auto& m : Moves) {
            for (int s = 0; s < 4; ++s) {
                for (int c = 0; c < 3; ++c) p[entry * 3 + c] = w[level[c]];
                ++entry;
                level[m[0]] += m[1];
            }
        }
    }
    return p; // 248 to 255 stay black
}
} // namespace

const std::array<uint8_t, 768>& vga_default_palette() {
    static const std::array<uint8_t, 768> DefaultPalette = make_default_palette();
    return DefaultPalette;
}

} // namespace pc
