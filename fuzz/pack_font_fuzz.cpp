// pack's font reader: any bytes as the --font file (raw, PSF1 or PSF2, gzipped or
// not), then a text encoded through the font's unicode table, as pack does with it.
#include <cstddef>
#include <cstdint>

#include "common/utf8.h"
#include "fuzz_support.h"
#include "pack/pack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string& path = fuzz::write_scratch("font", data, size);
    showtool::LoadedFont font;
    try {
        font = showtool::load_font(path);
    } catch (const std::runtime_error&) { // PackError, FileError: a message for the user
        return 0;
    }
    // Every character the table names, and a few it may not.
    std::string text = "AZ az 09 \xC3\xA9\xE2\x82\xAC";
    for (const auto& [c, code] : font.unicode)
        if (c < 0xD800 || (c > 0xDFFF && c <= 0x10FFFF)) text += showtool::utf8_of(c);
    try {
        const showtool::Bytes codes = showtool::encode_text(text, &font);
        showtool::decode_text(codes, true);
    } catch (const showtool::PackError&) { // a character without a glyph
    }
    return 0;
}
