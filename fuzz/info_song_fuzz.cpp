// info's report of a song: any bytes as a song file (the first byte picks the whole
// report or one pattern's rows), its fields, samples, order list and one pass through
// the order list as the sequencer runs it (song_walk).
#include <cstddef>
#include <cstdint>

#include "common/files.h"
#include "fuzz_support.h"
#include "info/info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int pattern = data[0] < 128 ? -1 : data[0] - 128;
    const std::string& path = fuzz::write_scratch("song.stm", data + 1, size - 1);
    showtool::info_song(path, path, showtool::Bytes(data + 1, data + size), pattern);
    return 0;
}
