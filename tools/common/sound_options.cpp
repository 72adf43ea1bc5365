/*
 * Turns the command line's words for device, speaker filter and output file into values. As
 * --output may hold a file name or an old device word, device_word sorts its uses, and old_device
 * and output_file each skip what belongs to the other.
 */
#include "common/sound_options.h"

#include "engine/devices.h"

namespace showtool {

namespace {

bool device_word(const std::string& v) {
    return v == "sb" || v == "speaker" || v == "both";
}

} // namespace

// Searched from the back, so the last one given wins. The pointer leads into line.options and is
// good only as long as that is.
const GivenOption* old_device(const CommandLine& line) {
    for (auto o = line.options.rbegin(); o != line.options.rend(); ++o)
        if (o->name == "output" && device_word(o->value)) return &*o;
    return nullptr;
}

std::string output_file(const CommandLine& line) {
    for (auto o = line.options.rbegin(); o != line.options.rend(); ++o)
        if (o->name == "output" && !device_word(o->value)) return o->value;
    return {};
}

uint8_t device_value(const CommandLine& line, const Messages& say) {
    std::string device = line.value("device", "sb");
    std::string spelled = line.has("device") ? line.last("device")->spelled : "--device";
    // A --device on the line wins: the old spelling is then passed over without a warning.
    if (!line.has("device") && old_device(line)) {
        const GivenOption& o = *old_device(line);
        device = o.value;
        spelled = o.spelled;
        say.warning(o.spelled + " " + o.value + " is now --device " + o.value +
                    "; the old spelling goes in a later release");
    }
    if (device == "sb") return engine::kOutputSoundBlaster;
    if (device == "speaker") return engine::kOutputSpeaker;
    if (device == "both") return engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    throw UsageError(spelled + " is sb, speaker or both, not '" + device + "'");
}

bool speaker_filter_value(const CommandLine& line) {
    const std::string value = line.value("speaker-filter", "on");
    if (value != "on" && value != "off")
        throw UsageError("--speaker-filter is on or off, not '" + value + "'");
    return value == "on";
}

} // namespace showtool
