/*
 * Drives giflib's record-level calls over bytes in memory and hands back facts, with the first
 * problem found as text in fault. giflib pulls its input through a callback on a cursor in
 * read_gif, which also uses that cursor to look ahead at bytes giflib has yet to take. The loop
 * must use up each record before asking for the next. An image goes descriptor first, then size
 * check, then data: the first one's rows go to the sink, later ones are skipped.
 */
#include "common/gif_read.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace showtool {

namespace {

// A cursor over bytes it does not own. at never passes data.size(), so the subtraction in
// read_memory cannot wrap.
struct MemoryReader {
    std::span<const uint8_t> data;
    std::size_t at = 0;
};

// giflib's input callback. Near the end it hands over what is left, and the short count tells
// giflib that the read failed: with 10 bytes and at 8, a request for 5 gives 2 and leaves at on
// 10.
int read_memory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t k =
        std::min<std::size_t>(std::size_t(std::max(n, 0)), r->data.size() - r->at);
    if (k > 0) std::memcpy(out, r->data.data() + r->at, k); // no bytes may have no address
    r->at += k;
    return int(k);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};

// Our words for what was being read, and giflib's where it has any: some of its
// failures leave the error at 0, which it has no text for.
std::string failure(const std::string& what, int error) {
    const char* text = GifErrorString(error);
    return text && *text ? what + " (" + text + ")" : what;
}

std::string with_thousands(uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string s;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 16777216 has eight, so
        // commas fall before indexes 2 and 5, giving 16,777,216.
        if (i > 0 && (digits.size() - i) % 3 == 0) s += ',';
        s += digits[i];
    }
    return s;
}

// Copies the table, because giflib frees its maps when the handle closes and the facts outlive it.
std::vector<GifColorType> colours_of(const ColorMapObject* map) {
    if (!map || !map->Colors || map->ColorCount <= 0) return {};
    return {map->Colors, map->Colors + map->ColorCount};
}

// The picture row of the n-th row in the stream of an interlaced image: the rows
// 0, 8, 16, ... come first, then 4, 12, ..., then 2, 6, ..., then the odd ones.
int interlaced_row(int n, int height) {
    // Each pass that is too short for n is taken off it. At height 10 the passes hold 2, 1, 2 and
    // 5 rows, so n = 3 becomes 1, then 0, and lands on row 2, the start of the third pass.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows =
            height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (n < rows) return kStart[pass] + n * kStep[pass];
        n -= rows;
    }
    return -1;
}

// The LZW code size byte of the image whose descriptor begins at `at` (just past its
// ','), or -1 where the bytes end first.
int lzw_code_size(std::span<const uint8_t> bytes, std::size_t at) {
    if (at + 9 > bytes.size()) return -1;
    const uint8_t flags = bytes[at + 8];
    // The descriptor is nine bytes, flags last; a local table follows where the top bit is set,
    // three bytes a colour. Flags 0x87 mean 3 << 8 = 768 bytes, so the code size is at + 777.
    const std::size_t code_at = at + 9 + ((flags & 0x80) ? std::size_t(3) << ((flags & 7) + 1) : 0);
    return code_at < bytes.size() ? bytes[code_at] : -1;
}

// Walks over an image's data without decoding it.
bool skip_image_data(GifFileType* gif) {
    // A null block is the terminator, so the loop leaves the input right at the next record.
    int code_size = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif, &code_size, &block) != GIF_OK) return false;
    while (block)
        if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
    return true;
}

// Needs facts.first filled and its size checked. Ends with either fault or first_whole set, and
// read_gif goes on only where fault is empty.
void decode_first_image(GifFileType* gif, GifFacts& facts, const GifRowSink& sink) {
    const GifImageFacts& d = facts.first;
    if (d.width == 0 || d.height == 0) { // nothing to decode; its code blocks still follow
        if (!skip_image_data(gif))
            facts.fault = failure("the first image's data is damaged or cut short", gif->Error);
        else
            facts.first_whole = true;
        return;
    }
    // One buffer serves all rows, so a sink must copy what it wants to keep.
    std::vector<uint8_t> line(std::size_t(d.width));
    for (int n = 0; n < d.height; ++n) {
        // Rows before a damaged one have already reached the sink.
        if (DGifGetLine(gif, line.data(), d.width) != GIF_OK) {
            facts.fault = failure("the first image's data is damaged or cut short at row " +
                                      std::to_string(n) + " of " + std::to_string(d.height),
                                  gif->Error);
            return;
        }
        if (sink) sink(facts, d.interlaced ? interlaced_row(n, d.height) : n, line);
    }
    facts.first_whole = true;
}

} // namespace

std::string picture_size_refusal(uint64_t width, uint64_t height) {
    if (width * height <= kMaxPicturePixels) return {};
    return std::to_string(width) + " x " + std::to_string(height) +
           " pixels, more than can be converted (at most " + with_thousands(kMaxPicturePixels) +
           " pixels, " + std::to_string(kMaxPictureBytes >> 20) + " MiB at four bytes a pixel)";
}

GifFacts read_gif(std::span<const uint8_t> bytes, const GifRowSink& sink) {
    GifFacts facts;
    facts.version.assign(bytes.begin(),
                         bytes.begin() + std::ptrdiff_t(std::min<std::size_t>(6, bytes.size())));
    MemoryReader reader{bytes};
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&reader, read_memory, &error));
    if (!gif) {
        // Thirteen bytes are the signature and version (6) and the screen descriptor (7). The
        // length test comes first so that memcmp has three bytes to look at.
        facts.fault = failure(bytes.size() < 13 || std::memcmp(bytes.data(), "GIF", 3) != 0
                                  ? "not a GIF, or its screen descriptor is cut short"
                                  : "its screen descriptor or colour table is damaged or cut short",
                              error);
        return facts;
    }
    facts.screen_read = true;
    facts.screen_width = gif->SWidth;
    facts.screen_height = gif->SHeight;
    facts.global_table = gif->SColorMap != nullptr;
    facts.global_colours = colours_of(gif->SColorMap);
    if (const std::string big = picture_size_refusal(uint64_t(gif->SWidth), uint64_t(gif->SHeight));
        !big.empty()) {
        facts.fault = "its screen is " + big;
        facts.too_big = true;
        return facts;
    }
    // A zero side gives a product of 0, which passes the limit above, so it needs its own test.
    if (gif->SWidth <= 0 || gif->SHeight <= 0) {
        facts.fault = "its screen is " + std::to_string(gif->SWidth) + " x " +
                      std::to_string(gif->SHeight) + " pixels, which holds no picture";
        return facts;
    }

    int transparent = -1; // from the last graphic control extension before the first image
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK) {
            facts.fault = failure(facts.images == 0
                                      ? "it ends, or is damaged, before its first image"
                                      : "it ends, or is damaged, after image " +
                                            std::to_string(facts.images) + " without its trailer",
                                  gif->Error);
            return facts;
        }
        // The one way out with fault empty; a GIF without any image also gets here, with images
        // still 0.
        if (type == TERMINATE_RECORD_TYPE) return facts;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            bool ok = DGifGetExtension(gif.get(), &code, &block) == GIF_OK;
            if (ok && block && code == GRAPHICS_EXT_FUNC_CODE && facts.images == 0) {
                GraphicsControlBlock gcb{};
                // block[0] is the length and the data starts after it. A malformed block resets
                // the colour to -1 instead of keeping an earlier one.
                transparent = DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK
                                  ? gcb.TransparentColor
                                  : -1;
            }
            while (ok && block) ok = DGifGetExtensionNext(gif.get(), &block) == GIF_OK;
            if (!ok) {
                facts.fault = failure("an extension block is damaged or cut short", gif->Error);
                return facts;
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) {
            facts.fault = failure("it holds a block of an unknown kind", gif->Error);
            return facts;
        }
        const int number = facts.images + 1;
        // giflib takes a code size past 8 for a failed read; say what it is.
        if (const int code_size = lzw_code_size(bytes, reader.at); code_size > 8) {
            facts.fault = "image " + std::to_string(number) + " has an LZW code size of " +
                          std::to_string(code_size) + ", at most 8";
            return facts;
        }
        if (DGifGetImageDesc(gif.get()) != GIF_OK) {
            facts.fault =
                failure("image " + std::to_string(number) + "'s descriptor is damaged or cut short",
                        gif->Error);
            return facts;
        }
        facts.images = number;
        const GifImageDesc& d = gif->Image;
        if (number == 1) {
            facts.first = {
                d.Left, d.Top, d.Width, d.Height, d.Interlace, colours_of(d.ColorMap), transparent};
        }
        if (const std::string big = picture_size_refusal(uint64_t(std::max(d.Width, 0)),
                                                         uint64_t(std::max(d.Height, 0)));
            !big.empty()) {
            facts.fault = "image " + std::to_string(number) + " is " + big;
            facts.too_big = true;
            return facts;
        }
        if (number == 1) {
            decode_first_image(gif.get(), facts, sink);
            if (!facts.fault.empty()) return facts;
        } else if (!skip_image_data(gif.get())) {
            facts.fault = failure(
                "image " + std::to_string(number) + "'s data is damaged or cut short", gif->Error);
            return facts;
        }
    }
}

} // namespace showtool
