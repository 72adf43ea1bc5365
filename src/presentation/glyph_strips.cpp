/*
 * Draws the scroll text ahead of time as strips: strip s holds one pixel row of the text, with a
 * cell of kCellWidth bytes per character. build_glyph_strips descrambles the text first, because
 * both builders look glyphs up by its characters, and then picks a builder by font kind. Each
 * strip comes from the heap of pc, and show.glyph_strips keeps the pointer.
 */
#include "presentation/glyph_strips.h"

#include <array>
#include <cstring>

#include "display/display.h"
#include "presentation/block_format.h"
#include "presentation/builtin_font.h"
#include "presentation/builtin_font_codes.h"
#include "presentation/resource_block.h"

namespace presentation {

namespace {

// On failure, text mode is entered before the message is written, and the program exits with
// status 1.
uint8_t* allocate_strip(Show& show, pc::Pc& pc, uint32_t s) {
    auto* strip = static_cast<uint8_t*>(pc.heap_allocate(strip_bytes(show)));
    if (!strip) {
        display::enter_text_mode(pc);
        pc.console_write(kOutOfMemoryMessage);
        pc.exit_program(1);
    }
    show.glyph_strips[s] = strip;
    return strip;
}

// Pixel row g of a block-font glyph as a cell: bits 7 to 2 two columns each, bit 1 in
// the last column, bit 0 not shown.
using Cell = std::array<uint8_t, kCellWidth>;

std::array<Cell, 256> block_font_cells(uint8_t colour) {
    std::array<Cell, 256> cells{};
    // Two columns share a bit: g = 0xC0 colours columns 0 to 3, where k / 2 is 0 or 1.
    for (int g = 0; g < 256; ++g)
        for (uint32_t k = 0; k < kCellWidth; ++k) cells[g][k] = (g >> (7 - k / 2)) & 1 ? colour : 0;
    return cells;
}

void build_block_font_strips(Show& show, pc::Pc& pc) {
    const std::array<Cell, 256> cells = block_font_cells(show.text_colour);
    const uint32_t characters = strip_bytes(show) / kCellWidth;
    for (uint32_t s = 0; s < kBlockFontStrips; ++s) {
        uint8_t* strip = allocate_strip(show, pc, s);
        for (uint32_t j = 0; j < characters; ++j) {
            // A glyph takes eight bytes, one per strip: character 0x41 in strip 2 reads byte 522.
            const uint8_t g = show.block_font[8 * std::size_t(show.scroll_text[j]) + s];
            std::memcpy(strip + kCellWidth * j, cells[g].data(), kCellWidth);
        }
    }
}

void build_builtin_font_strips(Show& show, pc::Pc& pc) {
    const uint32_t characters = strip_bytes(show) / kCellWidth;
    for (uint32_t s = 0; s < kBuiltinFontStrips; ++s) {
        uint8_t* strip = allocate_strip(show, pc, s);
        // The loop skips some cells without writing them, so these zeros keep them blank.
        std::memset(strip, 0, strip_bytes(show));
        if (s == 0 || s == kBuiltinFontStrips - 1) continue; // blank rows above and below
        for (uint32_t j = 0; j < characters; ++j) {
            const int code = show.scroll_text[j];
            // The space, and codes that the font has no glyph for, stay blank cells.
            if (code == kSpaceCode || code < kBuiltinFontFirstCode || code > kBuiltinFontLastCode)
                continue;
            const FontIndexRow& row = builtin_font_index[std::size_t(code - kBuiltinFontFirstCode)];
            uint8_t* cell = strip + kCellWidth * j;
            // Strip 0 is blank, so strip 1 takes glyph row 0. The column bytes are palette entries
            // already, so text_colour is not used.
            for (uint32_t k = 0; k < kCellWidth; ++k) cell[k] = builtin_font_columns[row[k]][s - 1];
        }
    }
}

} // namespace

void build_glyph_strips(Show& show, pc::Pc& pc) {
    descramble_text(show);
    if (show.font_kind == kBlockFontKind)
        build_block_font_strips(show, pc);
    else
        build_builtin_font_strips(show, pc);
}

} // namespace presentation
