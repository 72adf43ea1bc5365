// pack's text reader: any bytes as the --text-file, encoded for the built-in font or a
// loaded one and laid out in a block, as 'showtool pack' does, and decoded back as
// 'showtool info' shows it. The first byte chooses the font: 0 the built-in one, 1 a
// raw font (Latin-1 codes), 2 a font with a unicode table; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "pack/pack.h"

namespace {

showtool::LoadedFont font_with_table() {
    showtool::LoadedFont font;
    font.kind = "PSF2";
    for (char32_t c = U' '; c < U'\x7F'; ++c) font.unicode.emplace(c, uint8_t(c));
    font.unicode.emplace(U'\u00E9', 0x82);
    font.unicode.emplace(U'\u20AC', 0x80);
    font.unicode.emplace(U'\U0001F600', 0x01);
    return font;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const showtool::LoadedFont raw{};
    static const showtool::LoadedFont table = font_with_table();
    const uint8_t which = data[0] % 3;
    const showtool::LoadedFont* font = which == 0 ? nullptr : which == 1 ? &raw : &table;
    // As pack reads the file: one line end at the end is not part of the text.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (!text.empty() && text.back() == '\r') text.pop_back();
    showtool::BlockFields fields;
    try {
        fields.text_codes = showtool::encode_text(text, font);
        fields.picture = {'G', 'I', 'F', '8', '7', 'a'};
        const showtool::Bytes block = showtool::layout_block(fields);
        if (block.size() < 2 + fields.text_codes.size()) __builtin_trap();
    } catch (const showtool::PackError&) { // not UTF-8, no glyph, too long: a message
        return 0;
    }
    showtool::decode_text(fields.text_codes, font != nullptr);
    return 0;
}
