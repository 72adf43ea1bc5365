// The presentation's state: the resource block's variables, the working palette and
// what the driver keeps. Zero at start, like the program's static data.
#pragma once

#include <array>
#include <cstdint>

namespace presentation {

// What kept the picture from showing whole. The show goes on either way; the driver
// tells it, so that a black screen has a reason.
enum class PictureFault : uint8_t {
    None,
    Missing,   // the block ends where the picture should begin
    NotGif87a, // another signature: nothing is loaded or drawn
    EndsEarly, // the stream is cut short: what came is drawn
    Damaged,   // a code not in the table, or a code size outside 2 to 8
    NoImage,   // the stream ends its parse before any image
};

struct Show {
    // The driver.
    uint8_t output_choice = 0;

    // The resource block's variables.
    uint16_t text_length = 0;
    std::array<uint8_t, 1024> scroll_text{};
    int8_t cycle_count = 0;
    std::array<uint8_t, 30> cycle_first{};
    std::array<uint8_t, 30> cycle_last{};
    uint16_t scroll_row = 0;
    uint8_t text_colour = 0;
    int16_t scroll_speed = 0;
    uint8_t font_kind = 0;
    std::array<uint8_t, 2048> block_font{};
    uint8_t song_name_length = 0;
    std::array<char, 15> song_name{};
    // Not a variable of the block: what read_resource_block found wrong with its picture.
    PictureFault picture_fault = PictureFault::None;

    // The working copy of the DAC: 256 entries of red, green, blue, 6 bits each.
    std::array<uint8_t, 768> palette{};

    // The colours that the picture gave the four level bars' nine entries each.
    std::array<std::array<uint8_t, 27>, 4> level_bar_saved{};

    // The scroller text's pixel rows, top to bottom, 13 columns a character; blocks of
    // the run time's heap, null until built (rows 8 and 9 stay null with a block font).
    std::array<uint8_t*, 10> glyph_strips{};
    // The strip column at the band's left edge, and the calls still to skip.
    uint16_t scroll_pos = 0;
    uint16_t scroll_delay = 0;
};

} // namespace presentation
