// The BIOS: the video services (int 10h) and the data area at segment 0040h, with the
// keyboard buffer that the host's keyboard fills.
//
// Service or address  What the emulation does
// int 10h AH=00h      mode set, 03h (80 x 25 text) or 13h (320 x 200, 256 colours):
//                     the VGA's part (vga_set_mode), the mode at 0040:0049, and the
//                     host is told (it shows or hides its window)
// int 10h AX=1012h    set a block of DAC registers (vga_load_dac_block)
// int 16h AH=00h      the oldest key, character and scan code, taken out
//                     (bios_keyboard_take; waiting for one is the run time's, pc.h)
// 0040:001A           keyboard buffer head offset (the low byte of the word)
// 0040:001C           keyboard buffer tail offset
// 0040:001E-003D      the buffer: 16 slots of character and scan code; the head
//                     equals the tail when it is empty, so it holds 15 keys
// 0040:0049           current video mode
// 0040:0080, 0082     buffer start and end offsets
// other offsets       0
#pragma once

#include <array>
#include <cstdint>

#include "pc/vga.h"

namespace pc {

constexpr uint8_t kKeyboardBufferStart = 0x1E; // offsets within segment 0040h
constexpr uint8_t kKeyboardBufferEnd = 0x3E;
constexpr uint8_t kKeyboardHead = 0x1A;
constexpr uint8_t kKeyboardTail = 0x1C;
constexpr uint8_t kVideoMode = 0x49;

constexpr std::array<uint8_t, 256> bios_initial_data() {
    std::array<uint8_t, 256> d{};
    d[kKeyboardHead] = kKeyboardBufferStart;
    d[kKeyboardTail] = kKeyboardBufferStart;
    d[0x80] = kKeyboardBufferStart;
    d[0x82] = kKeyboardBufferEnd;
    d[kVideoMode] = 0x03;
    return d;
}

struct Bios {
    std::array<uint8_t, 256> data = bios_initial_data(); // 0040:0000 to 0040:00FF
};

struct BiosKey {
    uint8_t character;
    uint8_t scan;
};

inline bool bios_key_waiting(const Bios& bios) {
    return bios.data[kKeyboardHead] != bios.data[kKeyboardTail];
}
// int 10h AH=00h without the host's part.
void bios_set_mode(Bios& bios, Vga& vga, uint8_t mode);

// The keyboard puts a key into the buffer; false when the buffer is full.
bool bios_keyboard_put(Bios& bios, BiosKey key);
// Takes the oldest key out; false when the buffer is empty.
bool bios_keyboard_take(Bios& bios, BiosKey& key);

} // namespace pc
