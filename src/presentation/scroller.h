// The text scroller: ten rows of the glyph strips drawn along a fixed wave once per
// vertical retrace, then the upload of palette entries 100 to 255 that brings the
// palette effects to the screen.
#pragma once

#include <array>
#include <cstdint>

#include "pc/pc.h"
#include "presentation/show.h"

namespace presentation {

constexpr int kBandColumns = 320;
constexpr uint16_t kBandStrips = 10;
// The rows on which a strip may start.
constexpr uint16_t kBandTop = 166;
constexpr uint16_t kBandBottom = 188;
// The last scroll_row from kBandTop on at which every strip lands on a row of its own;
// past it, or above kBandTop, several land on one row (scroller_strip_row).
constexpr uint16_t kBandLastApartRow = kBandBottom - (kBandStrips - 1);
// The shortest text, in characters, whose wrap starts again before the text has left
// the band (scroll_wrap_length).
constexpr uint16_t kShortestWrappingText = 30;
// The palette entries uploaded with each drawn frame.
constexpr uint16_t kUploadFirst = 100;
constexpr uint16_t kUploadLast = 255;

// The columns after which the wave steps a row down, up, and down again.
inline constexpr std::array<uint16_t, 7> WaveDownLeft{5, 10, 20, 26, 32, 47, 57};
inline constexpr std::array<uint16_t, 17> WaveUp{103, 112, 120, 127, 133, 139, 149, 155, 165,
                                                 170, 175, 181, 186, 193, 199, 207, 217};
inline constexpr std::array<uint16_t, 9> WaveDownRight{263, 273, 280, 287, 293, 299, 304, 310, 315};

constexpr std::array<int16_t, kBandColumns> make_wave_offsets() {
    std::array<int16_t, kBandColumns> offsets{};
    for (uint16_t x : WaveDownLeft) offsets[x] = 320;
    for (uint16_t x : WaveUp) offsets[x] = -320;
    for (uint16_t x : WaveDownRight) offsets[x] = 320;
    return offsets;
}

// The extra step in frame-buffer bytes that follows each column's pixel.
inline constexpr std::array<int16_t, kBandColumns> wave_offsets = make_wave_offsets();

// Draws one frame when one is due: skips, or waits for the retrace start, draws the
// band, uploads entries 100 to 255 and advances the position.
void scroller_frame(Show& show, pc::Pc& pc);

// The band's ten rows at the current position, without waiting. Strip columns past the
// strip's end draw entry 0; a strip that was not built draws nothing.
void draw_scroller_band(const Show& show, pc::Pc& pc);

// The screen row of strip `strip` (0 to 9) of a band whose first strip is on
// scroll_row: the sum as 16 bits, held within the rows 166 to 188 on which a strip may
// start. Where several strips land on one row, the last of them shows.
uint16_t scroller_strip_row(uint16_t scroll_row, uint16_t strip);

// Where the position starts again at 0: 13 x length - 377 for a text of 30 characters
// or more. A shorter one has no such window; it scrolls wholly out to the left and
// then starts again, so its wrap is the strip's length.
uint16_t scroll_wrap_length(const Show& show);

} // namespace presentation
