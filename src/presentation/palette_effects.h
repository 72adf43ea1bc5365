// The palette effects: colour cycling over the block's ranges and the four level bars
// that follow the channels' level counters. Both change only `palette`; the scroller's
// upload brings them to the screen.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "presentation/show.h"

namespace presentation {

// Moves each colour of entries first to last up by one entry, the last one's to first.
// A range whose first entry lies above its last moves nothing.
void rotate_palette_range(Show& show, uint8_t first, uint8_t last);

// Copies aside the colours that the picture gave the bars' entries.
void save_level_bar_colours(Show& show);

// Blackens each bar and lights counter / 3 of its entries from its first one with their
// saved colours. A counter of 27 or more lights all nine.
void update_level_bars(Show& show, const engine::Engine& engine);

} // namespace presentation
