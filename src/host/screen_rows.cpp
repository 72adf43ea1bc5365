/*
 * Finds the rows that a host must draw again by comparing the machine's screen with the copy kept
 * in ShownPicture, which is brought up to date in the same pass. A row counts as changed when its
 * bytes differ or when a palette entry that it uses has a new colour, found by intersecting bit
 * sets of entries.
 */
#include "host/screen_rows.h"

#include <cstring>

namespace host {

namespace {

std::array<uint64_t, 4> entries_of(const uint8_t* row) {
    std::array<uint64_t, 4> used{};
    // Entry 200, for example, is bit 8 of word 3.
    for (int x = 0; x < kPictureColumns; ++x) used[row[x] >> 6] |= uint64_t(1) << (row[x] & 63);
    return used;
}

} // namespace

int changed_rows(ShownPicture& shown, const uint8_t* memory, const std::array<uint8_t, 768>& dac,
                 bool black, std::array<bool, kPictureRows>& rows) {
    const bool all = !shown.valid || black != shown.black;
    shown.valid = true;
    shown.black = black;
    shown.recoloured_only.fill(false);
    shown.recoloured = {};
    // While black stays black, new memory and colours are not taken into shown; leaving black sets
    // all, which copies every row afresh.
    if (!all && black) {
        rows.fill(false);
        return 0;
    }
    std::array<uint64_t, 4> recoloured{};
    if (!all)
        for (int i = 0; i < 256; ++i)
            if (std::memcmp(&dac[3 * i], &shown.dac[3 * i], 3) != 0)
                recoloured[i >> 6] |= uint64_t(1) << (i & 63);
    shown.dac = dac;
    shown.recoloured = recoloured;
    int count = 0;
    for (int y = 0; y < kPictureRows; ++y) {
        const uint8_t* now = memory + kPictureColumns * y;
        uint8_t* before = shown.memory.data() + kPictureColumns * y;
        bool changed = all;
        if (all || std::memcmp(now, before, kPictureColumns) != 0) {
            std::memcpy(before, now, kPictureColumns);
            // The set is rebuilt whenever the bytes are copied, so for an unchanged row it still
            // matches them.
            shown.row_entries[y] = entries_of(now);
            changed = true;
        } else {
            const std::array<uint64_t, 4>& used = shown.row_entries[y];
            changed = ((used[0] & recoloured[0]) | (used[1] & recoloured[1]) |
                       (used[2] & recoloured[2]) | (used[3] & recoloured[3])) != 0;
            shown.recoloured_only[y] = changed;
        }
        rows[y] = changed;
        count += changed;
    }
    return count;
}

int changed_rows(ShownPicture& shown, const pc::Pc& pc, std::array<bool, kPictureRows>& rows) {
    return changed_rows(shown, pc.frame_buffer().data(), pc.dac(), screen_black(pc), rows);
}

bool screen_black(const pc::Pc& pc) {
    return pc.video_mode() != 0x13 || pc.screen_blanked();
}

} // namespace host
