// The options that say how a song is heard, as render and play take them.
#pragma once

#include <cstdint>
#include <string>

#include "common/messages.h"
#include "common/options.h"

namespace showtool {

// --device sb|speaker|both (default sb): the output flags that player_start takes
// (engine/devices.h); a UsageError for another value. The old spelling, --output with
// one of those words, is taken for one release with a warning.
uint8_t device_value(const CommandLine& line, const Messages& say);

// The last -o/--output that names the device in the old spelling (sb, speaker or
// both), or nullptr; and the last that names a file, or empty.
const GivenOption* old_device(const CommandLine& line);
std::string output_file(const CommandLine& line);

// --speaker-filter on|off, on unless given; a UsageError for another value.
bool speaker_filter_value(const CommandLine& line);

} // namespace showtool
