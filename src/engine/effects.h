// The effects of a cell: commands A to J, on the row tick and on the ticks between rows.
#pragma once

#include "engine/engine.h"

namespace engine {

void row_effects(Engine& e, ChannelState& ch);
void tick_effects(Engine& e, ChannelState& ch);

} // namespace engine
