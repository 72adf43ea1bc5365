// showtool's reading of a GIF, for pack and info alike: record by record with giflib,
// where every size the header declares is checked before anything is sized from it,
// and every failure gets words of our own (giflib leaves some without a text).
#pragma once

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace showtool {

// The most pixels that a picture may have: converting it takes four bytes a pixel,
// so this keeps a conversion within 64 MiB (4096 x 4096, for instance).
constexpr std::size_t kMaxPictureBytes = std::size_t(64) << 20;
constexpr std::size_t kMaxPicturePixels = kMaxPictureBytes / 4;

// "20000 x 20000 pixels, more than can be converted (at most 16,777,216 pixels, 64 MiB
// at four bytes a pixel)"; empty for a size within the limit.
std::string picture_size_refusal(uint64_t width, uint64_t height);

struct GifImageFacts {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<GifColorType> local_colours; // empty: no local table
    int transparent = -1;                    // from a graphic control extension before it
};

struct GifFacts {
    std::string version;      // the first six bytes: "GIF87a", "GIF89a", ...
    bool screen_read = false; // the screen descriptor (and what follows) could be read
    int screen_width = 0, screen_height = 0;
    bool global_table = false;
    std::vector<GifColorType> global_colours;
    int images = 0;           // image descriptors read
    GifImageFacts first;      // where images > 0
    bool first_whole = false; // every row of the first image decoded
    // Why the reading stopped before the trailer, as words that follow "the GIF: ";
    // empty when it was read whole.
    std::string fault;
    bool too_big = false; // the fault is a size past kMaxPicturePixels
};

// Each row of the first image as it is decoded: y in picture order (interlacing
// undone), the row's palette indices, and the facts read so far.
using GifRowSink = std::function<void(const GifFacts&, int y, std::span<const uint8_t> row)>;

// Reads the GIF in `bytes` up to its trailer. The screen and every image are checked
// against kMaxPicturePixels before any pixel is read; the first image is decoded row by
// row (one row's buffer), later images are walked over without being decoded. Never
// throws for what the bytes hold; an exception from `row` passes through.
GifFacts read_gif(std::span<const uint8_t> bytes, const GifRowSink& row = {});

} // namespace showtool
