// The song loader and the player: any bytes as a song file, played for a few seconds
// of simulated time through both outputs at once (Sound Blaster and PC speaker) on the
// headless host, with the 48 kHz sound rendered as the real-time host would.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "fuzz_support.h"
#include "host/headless.h"
#include "pc/pc.h"

namespace {
// Long enough for a few rows and the effects they start; short enough for a fast run.
constexpr double kSeconds = 3;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::write_scratch("song.stm", data, size);
    host::HeadlessHost host;
    host.echo_errors = false;
    host.capture_mix = true;
    host.time_limit = host::seconds(kSeconds) + 1;
    auto machine = std::make_unique<pc::Pc>(host);
    host.capture_sound(*machine);
    auto e = std::make_unique<engine::Engine>();
    const uint8_t mode = engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    if (engine::player_start(*e, *machine, mode, path.c_str()) != engine::kLoadOk) return 0;
    host.advance_to(*machine, host::seconds(kSeconds));
    engine::player_stop(*e, *machine);
    return 0;
}
