// pack's picture reader: a GIF or PNG file, read, fitted to the screen and quantized
// as 'showtool pack --picture' does. The first byte chooses the options: bits 0 and 1
// the fit (letterbox, crop, stretch), bit 2 all colours (no entries kept for the
// effects); the rest is the file. What pack makes of it is drawn by the show's own
// decoder and held against giflib's reading.
#include <cstddef>
#include <cstdint>

#include "common/picture_drawn.h"
#include "fuzz_support.h"
#include "pack/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    constexpr showtool::Fit kFits[] = {showtool::Fit::letterbox, showtool::Fit::crop,
                                       showtool::Fit::stretch, showtool::Fit::letterbox};
    const showtool::Fit fit = kFits[data[0] & 3];
    const bool keep_effect_entries = !(data[0] & 4);
    const std::string& path = fuzz::write_scratch("picture", data + 1, size - 1);
    try {
        const showtool::PackedPicture p = showtool::load_picture(path, keep_effect_entries, fit);
        // What pack writes is a GIF87a of the screen's size, which the show's own
        // decoder draws as giflib reads it, whether converted or used as it is.
        if (p.gif.size() < 13 || p.gif[0] != 'G') __builtin_trap();
        if (!showtool::drawn_otherwise(p.gif).empty()) __builtin_trap();
    } catch (const std::runtime_error&) { // PackError, FileError: a message for the user
    }
    return 0;
}
