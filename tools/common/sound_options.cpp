#include "common/sound_options.h"

#include "engine/devices.h"

namespace showtool {

uint8_t output_mode_value(const CommandLine& line) {
    const std::string output = line.value("output", "sb");
    if (output == "sb") return engine::kOutputSoundBlaster;
    if (output == "speaker") return engine::kOutputSpeaker;
    if (output == "both") return engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    throw UsageError("--output is sb, speaker or both, not '" + output + "'");
}

bool speaker_filter_value(const CommandLine& line) {
    const std::string value = line.value("speaker-filter", "on");
    if (value != "on" && value != "off")
        throw UsageError("--speaker-filter is on or off, not '" + value + "'");
    return value == "on";
}

} // namespace showtool
