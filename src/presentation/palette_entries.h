// Palette entries that the show's effects own: the four level bars, lit from their
// first entry on, and the colours of the built-in font's glyphs. A picture paints its
// bars and leaves the font's colours with these entries; the others are its own.
#pragma once

#include <array>
#include <cstdint>

namespace presentation {

// A run of palette entries, first to last.
struct PaletteRange {
    uint8_t first, last;
    constexpr bool holds(int entry) const { return entry >= first && entry <= last; }
    constexpr int size() const { return last - first + 1; }
};

constexpr int kLevelBarLength = 9; // entries per bar

// Bar 0 stands apart; bars 1 to 3 follow one another without a gap.
inline constexpr std::array<PaletteRange, 4> LevelBarEntries{
    {{100, 108}, {176, 184}, {185, 193}, {194, 202}}};
static_assert(LevelBarEntries[0].size() == kLevelBarLength);
static_assert(LevelBarEntries[1].first + kLevelBarLength == LevelBarEntries[2].first);
static_assert(LevelBarEntries[2].first + kLevelBarLength == LevelBarEntries[3].first);

// The built-in font's colours, by the glyphs that use them.
constexpr PaletteRange kFontShadingEntries{212, 236};     // codes 0x41-0x75: letters, digits, signs
constexpr PaletteRange kFontCrossEntries{208, 211};       // code 0x76: the large cross
constexpr PaletteRange kFontBlockEntries{203, 207};       // code 0x77: a solid block
constexpr PaletteRange kFontColourBlockEntries{144, 175}; // code 0x78: the block in 32 colours

constexpr bool level_bar_entry(int entry) {
    return LevelBarEntries[0].holds(entry) ||
           (entry >= LevelBarEntries[1].first && entry <= LevelBarEntries[3].last);
}

constexpr bool font_entry(int entry) {
    return kFontShadingEntries.holds(entry) || kFontCrossEntries.holds(entry) ||
           kFontBlockEntries.holds(entry) || kFontColourBlockEntries.holds(entry);
}

// An entry that the level bars or the built-in font own: 100 to 108 and 144 to 236.
constexpr bool effect_entry(int entry) {
    return level_bar_entry(entry) || font_entry(entry);
}

} // namespace presentation
