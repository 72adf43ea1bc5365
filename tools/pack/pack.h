// showtool pack's parts: the picture, the font, the text and the block, each checked
// against what the show can hold. A failure throws PackError with the message for
// the user.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/show_text.h"
#include "presentation/block_format.h"

namespace showtool {

struct PackError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the renderer does with a band whose first strip is on `row`, which the block
// holds as any 16-bit number: a line for each row on which it puts several strips,
// empty from presentation::kBandTop to kBandLastApartRow (presentation/scroller.h).
std::vector<std::string> shared_strip_rows(uint16_t row);

struct PackedPicture {
    Bytes gif; // a GIF87a stream the show draws as it is
    bool converted = false;
    std::string how;            // what was done, for the report
    bool panel = false;         // the level bars' panel painted in (pack/bar_panel.h)
    std::size_t bar_pixels = 0; // pixels in the level bars' entries
};

// Where the level bars' panel goes on the screen: its top left corner.
struct BarPlace {
    int left = 0, top = 0;
};

// How a picture that is not 320 x 200 meets the screen, which is seen at 4:3: all of
// it with its aspect kept and black bars in entry 0 (letterbox), all of the screen with
// its aspect kept and its edges cut (crop), or stretched to fill it (stretch).
enum class Fit { letterbox, crop, stretch };

// A GIF87a of 320 x 200 that the show draws right is taken as it is; anything else
// (PNG, GIF89a, another size, interlaced, ...) is fitted to 320 x 200 and quantized.
// keep_effect_entries: a converted picture leaves the effects' entries
// (presentation/palette_entries.h) to them and gives them colours of their own; then
// `panel` paints the level bars' panel there, in two entries more (pack/bar_panel.h).
// A GIF taken as it is keeps its own pixels. A file that cannot be read is a FileError.
PackedPicture load_picture(const std::string& path, bool keep_effect_entries = true,
                           Fit fit = Fit::letterbox,
                           const std::optional<BarPlace>& panel = std::nullopt);
// The same over a file's bytes already read; `path` names it in messages. A picture of
// more than kMaxPicturePixels (gif_read.h) is refused before anything is sized from it.
PackedPicture convert_picture(const std::string& path, const Bytes& file,
                              bool keep_effect_entries = true, Fit fit = Fit::letterbox,
                              const std::optional<BarPlace>& panel = std::nullopt);

// A 320 x 200 GIF87a that the show draws as it is: one palette entry a pixel, rows top
// to bottom, and 256 colours of 8-bit red, green and blue.
using Colours = std::array<std::array<uint8_t, 3>, 256>;
Bytes screen_gif87a(const std::vector<uint8_t>& pixels, const Colours& colours);

struct LoadedFont {
    std::array<uint8_t, presentation::kBlockFontBytes> glyphs{};
    std::string kind;                    // "raw", "PSF1", "PSF2"
    std::map<char32_t, uint8_t> unicode; // from a PSF unicode table; may be empty
};

// A raw 2048-byte 8x8 font or a PSF1/PSF2 font of 8x8 glyphs, gzipped or not. A file
// that cannot be read is a FileError.
LoadedFont load_font(const std::string& path);
// The same over a font's bytes, unpacked already; `path` names it in messages.
LoadedFont parse_font(const std::string& path, const Bytes& bytes);

// The text as character codes: with the built-in font by the glyph each code shows
// (lower case as upper case); with a loaded font by its unicode table, or as
// Latin-1 codes where it has none. A character of U+E000 to U+E0FF that none of
// these takes stands for the code of its low byte, whatever it shows. Refuses a
// character without a glyph.
Bytes encode_text(const std::string& utf8, const LoadedFont* font);

// The way back is decode_text (common/show_text.h).

struct BlockFields {
    Bytes text_codes; // plain codes; scrambled when laid out
    std::vector<std::pair<uint8_t, uint8_t>> ranges;
    uint16_t row = 174;
    uint8_t colour = 225;
    int16_t speed = 9;
    std::optional<std::array<uint8_t, presentation::kBlockFontBytes>> font;
    std::string song = "music.stm";
    Bytes picture;
};

// The block's bytes, field by field; checks every limit first.
Bytes layout_block(const BlockFields& fields);

} // namespace showtool
