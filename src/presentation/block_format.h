// The resource block's format: its fields in order, the limits that the show's
// variables set them, and the trailer at the end of the file that finds the block.
// The show program reads blocks by it and showtool writes them by it.
#pragma once

#include <array>
#include <cstdint>

#include "presentation/show.h"

namespace presentation {

// The limits: what the variables can hold. A 15th name byte would leave the name
// without its terminator.
constexpr uint16_t kMaxTextLength = 1024;
constexpr int8_t kMaxRanges = 30;
constexpr uint8_t kMaxNameLength = 14;
static_assert(kMaxTextLength == std::tuple_size_v<decltype(Show::scroll_text)>);
static_assert(kMaxRanges == std::tuple_size_v<decltype(Show::cycle_first)>);
static_assert(kMaxRanges == std::tuple_size_v<decltype(Show::cycle_last)>);
static_assert(kMaxNameLength + 1 == std::tuple_size_v<decltype(Show::song_name)>);

// Font kind 1: 256 glyphs of 8 bytes follow. Any other kind: none follow and the
// built-in font is used; 2 is the one that showtool writes.
constexpr uint8_t kBlockFontKind = 1;
constexpr uint8_t kBuiltinFontKind = 2;
constexpr uint32_t kBlockFontBytes = 2048;
static_assert(kBlockFontBytes == std::tuple_size_v<decltype(Show::block_font)>);

// The last 4 bytes of the file: the block's offset from the start of the file.
constexpr uint32_t kTrailerBytes = 4;

constexpr uint32_t trailer_value(const std::array<uint8_t, kTrailerBytes>& t) {
    return uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
}

constexpr std::array<uint8_t, kTrailerBytes> make_trailer(uint32_t block_start) {
    return {uint8_t(block_start), uint8_t(block_start >> 8), uint8_t(block_start >> 16),
            uint8_t(block_start >> 24)};
}

// Where each field begins, counted from the block's first byte. Fields follow one
// another without gaps; the lengths and kinds before a field place it.
struct BlockLayout {
    uint32_t text_length;  // 2 bytes
    uint32_t text;         // text_length bytes, each XORed with text_key
    uint32_t range_count;  // 1 byte, signed; 128 to 255 count as 0
    uint32_t ranges;       // a first and a last entry per range
    uint32_t scroll_row;   // 2 bytes
    uint32_t text_colour;  // 1 byte
    uint32_t scroll_speed; // 2 bytes, signed
    uint32_t font_kind;    // 1 byte
    uint32_t font;         // kBlockFontBytes when the kind is kBlockFontKind, else none
    uint32_t name_length;  // 1 byte
    uint32_t song_name;    // name_length bytes, no terminator
    uint32_t picture;      // a GIF87a stream, to the trailer at most
};

constexpr BlockLayout block_layout(uint16_t text_length, int8_t range_count, uint8_t font_kind,
                                   uint8_t name_length) {
    BlockLayout at{};
    at.text_length = 0;
    at.text = at.text_length + 2;
    at.range_count = at.text + text_length;
    at.ranges = at.range_count + 1;
    at.scroll_row = at.ranges + 2 * uint32_t(range_count > 0 ? range_count : 0);
    at.text_colour = at.scroll_row + 2;
    at.scroll_speed = at.text_colour + 1;
    at.font_kind = at.scroll_speed + 2;
    at.font = at.font_kind + 1;
    at.name_length = at.font + (font_kind == kBlockFontKind ? kBlockFontBytes : 0);
    at.song_name = at.name_length + 1;
    at.picture = at.song_name + name_length;
    return at;
}

// The layout of the block whose fields the show holds.
constexpr BlockLayout block_layout(const Show& show) {
    return block_layout(show.text_length, show.cycle_count, show.font_kind, show.song_name_length);
}

} // namespace presentation
