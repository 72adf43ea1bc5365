/*
 * Keeps the current mode and the keyboard ring in the BIOS data bytes themselves. A key is written
 * at the tail offset and read at the head, and each call then moves its own offset on by one
 * two-byte slot.
 */
#include "pc/bios.h"

namespace pc {

namespace {
// The slot after `slot` in the buffer's ring.
uint8_t next_key_slot(uint8_t slot) {
    // From 3Ch the next slot would be 3Eh, the buffer's end, so it wraps to 1Eh.
    return slot + 2 >= kKeyboardBufferEnd ? kKeyboardBufferStart : uint8_t(slot + 2);
}
} // namespace

void bios_set_mode(Bios& bios, Vga& vga, uint8_t mode) {
    vga_set_mode(vga, mode);
    bios.data[kVideoMode] = mode;
}

bool bios_keyboard_put(Bios& bios, BiosKey key) {
    const uint8_t tail = bios.data[kKeyboardTail];
    const uint8_t next = next_key_slot(tail);
    // One slot stays free: a tail that caught up with the head would read as an empty buffer.
    if (next == bios.data[kKeyboardHead]) return false;
    bios.data[tail] = key.character;
    bios.data[tail + 1] = key.scan;
    bios.data[kKeyboardTail] = next;
    return true;
}

bool bios_keyboard_take(Bios& bios, BiosKey& key) {
    if (!bios_key_waiting(bios)) return false;
    const uint8_t head = bios.data[kKeyboardHead];
    key = BiosKey{bios.data[head], bios.data[head + 1]};
    bios.data[kKeyboardHead] = next_key_slot(head);
    return true;
}

} // namespace pc
