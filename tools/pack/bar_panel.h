// The level bars' panel as the default show has it: a dark plate in a frame, and on it
// the four bars side by side, each nine segments painted with its palette entries, its
// first entry at the bottom, so that a bar lights upwards. pack paints it into a picture
// that has no bars of its own; the default show's picture has it too.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace showtool {

constexpr int kBarPanelWidth = 40, kBarPanelHeight = 72;
// Where the default show has it, on a 320 x 200 screen.
constexpr int kBarPanelLeft = 8, kBarPanelTop = 8;
constexpr int kBarPanelLastLeft = 320 - kBarPanelWidth, kBarPanelLastTop = 200 - kBarPanelHeight;
// The plate's and the frame's palette entries.
constexpr int kBarPanelEntry = 98, kBarPanelFrameEntry = 99;

// The panel's colour for the plate's, the frame's or a bar's entry, as 6-bit red, green
// and blue: the segments green at the foot, then yellow, red at the top.
std::array<uint8_t, 3> bar_panel_colour(int entry);

// Paints the panel into a 320 x 200 screen of palette entries, its top left corner at
// (left, top); what would fall off the screen is left out.
void paint_bar_panel(std::vector<uint8_t>& screen, int left, int top);

} // namespace showtool
