// The song round trip: any bytes as a song, written back as a compose source and its
// sound files (info --source), then composed again from them, which must give the
// same bytes. Songs that info refuses to write back are left.
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/sample_wav.h"
#include "compose/compose.h"
#include "info/song_print.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const showtool::Bytes song(data, data + size);
    showtool::PrintedSource printed;
    try {
        printed = showtool::print_song_source(song, "song", "song.stm");
    } catch (const std::runtime_error&) { // a song that does not load, in words
        return 0;
    }
    std::map<std::string, showtool::Bytes> files;
    for (const auto& f : printed.files) files[f.name] = f.bytes;
    const showtool::SoundReader read = [&](const std::string& name) {
        const auto it = files.find(name);
        if (it == files.end()) __builtin_trap(); // a file that info did not write
        return showtool::decode_sound(it->second, name);
    };
    const showtool::ComposedSong back = showtool::compose_song(printed.text, "song.txt", read);
    if (back.song != song) __builtin_trap(); // not the song that was written back
    return 0;
}
