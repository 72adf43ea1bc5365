// The options that say how a song is heard, as render and play take them.
#pragma once

#include <cstdint>
#include <string>

#include "common/options.h"

namespace showtool {

// --output sb|speaker|both (default sb): the output flags that player_start takes
// (engine/devices.h); a UsageError for another value.
uint8_t output_mode_value(const CommandLine& line);

// --speaker-filter on|off, on unless given; a UsageError for another value.
bool speaker_filter_value(const CommandLine& line);

} // namespace showtool
