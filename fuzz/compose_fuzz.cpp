// compose's parser and builder: any bytes as a song source. Sound files cannot be
// read here (each is a clear error, as a missing file is); recipes are made.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "compose/compose.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const showtool::SoundReader no_files = [](const std::string& name) -> showtool::SampleSound {
        throw std::runtime_error("cannot open '" + name + "'");
    };
    try {
        const showtool::ComposedSong song = showtool::compose_song(
            std::string_view(reinterpret_cast<const char*>(data), size), "song.txt", no_files);
        if (song.song.empty()) __builtin_trap(); // a success writes a song
    } catch (const std::runtime_error&) {        // ComposeError: the place and the reason
    }
    return 0;
}
