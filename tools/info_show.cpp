/*
 * Prints what a finished show file holds: text, palette ranges, scroller settings, song name and
 * picture. The file is looked at twice: the show's own reader fills a Show from the path on a
 * headless machine, while the bytes passed in give the trailer, the block's offset and the
 * picture. The trailer's value plus the block's layout leads to the picture, which giflib then
 * decodes from memory. The text has to be descrambled before it is turned into readable
 * characters. A file that the reader refuses ends with an error before anything is printed.
 */
#include <gif_lib.h>

#include <array>
#include <cstdio>
#include <cstring>

#include "host/headless.h"
#include "presentation/block_format.h"
#include "presentation/builtin_font_codes.h"
#include "presentation/resource_block.h"
#include "showtool.h"

namespace showtool {

namespace {

// The cursor that giflib gets as its user data. `at` must not pass the end of the data, since the
// reader subtracts it from the size.
struct MemoryReader {
    const Bytes* data;
    std::size_t at;
};

// Near the end it hands over what is left, and then 0; giflib takes a short count as a read error,
// so a cut picture shows up as damaged.
int read_memory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    const std::size_t k = std::min<std::size_t>(std::size_t(n), r->data->size() - r->at);
    std::memcpy(out, r->data->data() + r->at, k);
    r->at += k;
    return int(k);
}

std::string describe_picture(const Bytes& file, std::size_t at) {
    // This test also sets up the reader's precondition that `at` lies within the file.
    if (at >= file.size()) return "none (the block ends before it)";
    // The six signature bytes, fewer if the file ends first. They are kept because the verdict on
    // the version is given only after decoding.
    const std::string version(file.begin() + std::ptrdiff_t(at),
                              file.begin() + std::ptrdiff_t(std::min(file.size(), at + 6)));
    // giflib keeps the address of this local, so it has to live until DGifCloseFile.
    MemoryReader reader{&file, at};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, read_memory, &error);
    if (!gif)
        return "not a GIF (" + std::string(GifErrorString(error)) + "): the show draws nothing";
    std::string s =
        version + " " + std::to_string(gif->SWidth) + " x " + std::to_string(gif->SHeight);
    s += gif->SColorMap ? ", " + std::to_string(gif->SColorMap->ColorCount) + " colours"
                        : ", no global colour table";
    // The screen size comes from the header and is already in the text, so a picture with damaged
    // image data still reports its dimensions.
    if (DGifSlurp(gif) == GIF_OK) {
        s += ", " + std::to_string(gif->ImageCount) + (gif->ImageCount == 1 ? " image" : " images");
        if (gif->ImageCount > 0) {
            const GifImageDesc& d = gif->SavedImages[0].ImageDesc;
            // Only the first image is compared with the screen, and its size is added only when it
            // differs.
            if (d.Width != gif->SWidth || d.Height != gif->SHeight)
                s += " (first " + std::to_string(d.Width) + " x " + std::to_string(d.Height) + ")";
            if (d.Interlace) s += ", interlaced";
        }
    } else {
        s += ", damaged (" + std::string(GifErrorString(gif->Error)) + ")";
    }
    // A GIF89a may decode without trouble and still gets this remark, after its full description.
    if (version != "GIF87a") s += ": the show draws nothing";
    DGifCloseFile(gif, &error);
    return s;
}

// Expects text that is already descrambled. With the font in the block, codes 20 to 7E are taken
// as ASCII; otherwise the built-in font's table decides. A code without a character prints as hex,
// such as \x07, and a backslash is doubled to keep the two apart.
std::string plain_text(const presentation::Show& show) {
    std::string s;
    for (std::size_t i = 0; i < show.text_length && i < show.scroll_text.size(); ++i) {
        const uint8_t code = show.scroll_text[i];
        std::optional<char> c;
        if (show.font_kind != presentation::kBlockFontKind)
            c = presentation::builtin_character_of(code);
        else if (code >= 0x20 && code < 0x7F)
            c = char(code);
        if (c && *c != '\\') {
            s += *c;
        } else if (c) {
            s += "\\\\";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", code);
            s += hex;
        }
    }
    return s;
}

} // namespace

int info_show(const std::string& path, const Bytes& file) {
    // The show program's own reader, on a machine of its own, sees what the show sees.
    host::HeadlessHost host;
    // The reader's messages are collected in host.errors instead, so that they can be printed once
    // under this tool's name.
    host.echo_errors = false;
    pc::Pc pc{host};
    pc.set_arguments({path});
    presentation::Show show;
    const int status = pc::run_program([&] {
        presentation::read_resource_block(show, pc);
        return 0;
    });
    if (status != 0) {
        std::string message = host.errors;
        // The 11 characters are the length of "musicshow: ", the show's own prefix.
        if (message.rfind("musicshow: ", 0) == 0) message.erase(0, 11);
        std::fprintf(stderr, "showtool info: %s", message.c_str());
        return 1;
    }
    std::array<uint8_t, presentation::kTrailerBytes> trailer{};
    // The reader went by the path and not by these bytes, so the two can disagree if the file was
    // replaced in between. The size test also keeps the subtraction below from wrapping.
    if (file.size() < trailer.size()) return complain("info", "'" + path + "' changed", 1);
    std::memcpy(trailer.data(), file.data() + file.size() - trailer.size(), trailer.size());
    const uint32_t start = presentation::trailer_value(trailer);
    // Without this bound the block's size printed below would wrap to a huge number.
    if (start > file.size() - trailer.size()) return complain("info", "'" + path + "' changed", 1);
    const int ranges = show.cycle_count > 0 ? show.cycle_count : 0;
    const std::size_t picture_at = std::size_t(start) + presentation::block_layout(show).picture;
    presentation::descramble_text(show);

    std::printf("show: %s\n", path.c_str());
    std::printf("  block:   at offset %u, %zu bytes up to the trailer\n", start,
                file.size() - trailer.size() - start);
    if (show.text_length == 0)
        std::printf("  text:    none (no scroller)\n");
    else
        std::printf("  text:    %u characters: \"%s\"\n", unsigned(show.text_length),
                    plain_text(show).c_str());
    std::printf("  ranges:  %d", int(show.cycle_count));
    if (show.cycle_count < 0) std::printf(" (counts as 0)");
    for (int i = 0; i < ranges; ++i)
        std::printf("%s%u-%u", i == 0 ? ": " : ", ", unsigned(show.cycle_first[std::size_t(i)]),
                    unsigned(show.cycle_last[std::size_t(i)]));
    std::printf("\n  row:     %u\n", unsigned(show.scroll_row));
    std::printf("  colour:  %u\n", unsigned(show.text_colour));
    // Above 10 the number sets a delay, so 12 means one column every 3 passes; from 10 down it
    // sets a step, so 9 means 2 columns a frame and -1 means 12.
    if (show.scroll_speed > 10)
        std::printf("  speed:   %d (one column every %d passes)\n", int(show.scroll_speed),
                    int(show.scroll_speed) - 9);
    else
        std::printf("  speed:   %d (%d columns a frame)\n", int(show.scroll_speed),
                    11 - int(show.scroll_speed));
    std::printf("  font:    %s (kind %u)\n",
                show.font_kind == presentation::kBlockFontKind ? "8x8 font in the block"
                                                               : "built-in",
                unsigned(show.font_kind));
    std::printf("  song:    \"%s\"\n", show.song_name.data());
    std::printf("  picture: %s\n", describe_picture(file, picture_at).c_str());
    return 0;
}

} // namespace showtool
