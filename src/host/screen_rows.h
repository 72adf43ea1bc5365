// The screen as a host draws it again: which of mode 13h's rows changed since the host
// last showed them (the frame buffer's bytes of a row, or the DAC colours of the
// entries that it uses), and the pixels that the entries show in the host's format.
// The window and the web page both draw only the rows that changed.
#pragma once

#include <array>
#include <cstdint>

#include "pc/screen_picture.h"

namespace host {

constexpr int kPictureRows = pc::kScreenHeight;
constexpr int kPictureColumns = pc::kScreenWidth;

// What the host shows, to find what changed since.
struct ShownPicture {
    bool valid = false; // false: all of it is to be drawn
    bool black = true;
    std::array<uint8_t, kPictureColumns * kPictureRows> memory{};
    std::array<uint8_t, 768> dac{};
    // The palette entries that each row uses, one bit an entry.
    std::array<std::array<uint64_t, 4>, kPictureRows> row_entries{};
    // From the last changed_rows: the entries whose colour changed, and the rows marked
    // only for those (their bytes are as before, so only those entries' pixels differ).
    std::array<uint64_t, 4> recoloured{};
    std::array<bool, kPictureRows> recoloured_only{};
};

// Whether the screen shows black: text mode, or the screen blanked.
bool screen_black(const pc::Pc& pc);

// Marks in `rows` the screen rows whose picture differs from `shown` and takes the
// new picture into `shown`. black: see screen_black. Returns the number of rows marked.
int changed_rows(ShownPicture& shown, const uint8_t* memory, const std::array<uint8_t, 768>& dac,
                 bool black, std::array<bool, kPictureRows>& rows);
// The same for what the machine's screen shows now.
int changed_rows(ShownPicture& shown, const pc::Pc& pc, std::array<bool, kPictureRows>& rows);

// 32-bit pixels for the 256 entries, from a function that packs 8-bit red, green and
// blue in the host's format.
template <class Pack>
std::array<uint32_t, 256> pixel_table(const std::array<uint8_t, 768>& dac, Pack pack) {
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = pack(pc::dac_to_8bit(dac[3 * i]), pc::dac_to_8bit(dac[3 * i + 1]),
                        pc::dac_to_8bit(dac[3 * i + 2]));
    return table;
}
// The pixels that the machine's screen shows for its entries now: all black while the
// screen is black.
template <class Pack> std::array<uint32_t, 256> screen_pixels(const pc::Pc& pc, Pack pack) {
    return pixel_table(screen_black(pc) ? std::array<uint8_t, 768>{} : pc.dac(), pack);
}

} // namespace host
