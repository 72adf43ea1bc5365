// showtool import's conversion: any bytes as a module, read through libxmp and made
// into a song of the show's layout, which must then keep the layout's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/song_file.h"
#include "import/import.h"
#include "import/xmp_read.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    showtool::import::ImportedSong got;
    try {
        got = showtool::import::import_module(std::span<const uint8_t>(data, size), {});
    } catch (const showtool::import::ModuleError&) {
        return 0;
    }
    // A song that the layout cannot hold is a fault of the import.
    const bool fits = got.song.size() >= engine::kPatternsOffset &&
                      got.song[engine::kPatternCountOffset] <= 64 &&
                      got.song.size() >= engine::sample_base(got.song[engine::kPatternCountOffset]);
    if (!fits) std::abort();
    return 0;
}
