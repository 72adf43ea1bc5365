// showtool info for a show: the fields of its block as the show reads them, the files
// it carries, and its picture.
#include <cstdio>

#include "common/gif_read.h"
#include "common/picture_drawn.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "common/show_text.h"
#include "info/info.h"
#include "presentation/block_format.h"
#include "showtool.h"

namespace showtool {

// Builds the line piece by piece from what read_gif found, and leaves early where there is nothing
// more to tell: no bytes, no readable screen, or a version that the show does not draw.
std::string describe_picture(std::span<const uint8_t> picture) {
    if (picture.empty()) return "none (the block ends before it)";
    const GifFacts gif = read_gif(picture);
    // Without a screen the sizes and counts below would have nothing behind them, so the fault is
    // the whole line.
    if (!gif.screen_read) return gif.fault + ": the show draws nothing";
    std::string version = gif.version;
    // The version bytes come straight from the file, so unprintable ones become '?' in the report.
    // Bytes from 0x80 up are caught whether char is signed (negative, so below 0x20) or unsigned
    // (above 0x7E).
    for (char& c : version)
        if (c < 0x20 || c > 0x7E) c = '?';
    std::string s = version + " " + std::to_string(gif.screen_width) + " x " +
                    std::to_string(gif.screen_height);
    s += gif.global_table ? ", " + std::to_string(gif.global_colours.size()) + " colours"
                          : ", no global colour table";
    s += ", " + std::to_string(gif.images) + (gif.images == 1 ? " image" : " images");
    // The first image's size is given only where it differs from the screen's: a 320 x 100 image
    // on a 320 x 200 screen adds "(first 320 x 100)".
    if (gif.images > 0) {
        const GifImageFacts& d = gif.first;
        if (d.width != gif.screen_width || d.height != gif.screen_height)
            s += " (first " + std::to_string(d.width) + " x " + std::to_string(d.height) + ")";
        if (d.interlaced) s += ", interlaced";
    }
    if (!gif.fault.empty()) s += gif.too_big ? ", " + gif.fault : ", damaged: " + gif.fault;
    // Compares the bytes as read, not the copy cleaned for printing. A GIF89a file is still
    // described in full before this verdict.
    if (gif.version != "GIF87a") return s + ": the show draws nothing";
    const GifImageFacts& d = gif.first;
    // The plain case: one image over the whole 320 x 200 screen, in order and with the global
    // colours. Only for it, and only when the picture has no fault, is drawn_otherwise asked; an
    // empty answer adds nothing.
    const bool fills = gif.screen_width == 320 && gif.screen_height == 200 && d.left == 0 &&
                       d.top == 0 && d.width == 320 && d.height == 200 && !d.interlaced &&
                       d.local_colours.empty();
    if (fills && gif.fault.empty() && gif.first_whole)
        if (const std::string why = drawn_otherwise(picture); !why.empty())
            s += "; the show " + why;
    return s;
}

int info_show(const std::string& path, const Bytes& file) {
    // Declared outside the try because show below is a reference into it and is used to the end.
    ShowFile read;
    try {
        read = read_show(path, file);
    } catch (const FileError& e) {
        return complain("info", e.what(), 1);
    }
    const presentation::Show& show = read.show;
    const uint32_t start = read.block_start;
    // A negative count lists no ranges, while the line below still prints the number as stored: -3
    // gives "-3 (counts as 0)".
    const int ranges = show.cycle_count > 0 ? show.cycle_count : 0;

    std::printf("show: %s\n", path.c_str());
    // The difference is unsigned, so it holds only while the block starts no later than the
    // trailer.
    std::printf("  block:   at offset %u, %zu bytes up to the trailer\n", start,
                file.size() - presentation::kTrailerBytes - start);
    if (show.text_length == 0)
        std::printf("  text:    none (no scroller)\n");
    else
        std::printf("  text:    %u characters: \"%s\"\n", unsigned(show.text_length),
                    show_text(show).c_str());
    std::printf("  ranges:  %d", int(show.cycle_count));
    if (show.cycle_count < 0) std::printf(" (counts as 0)");
    for (int i = 0; i < ranges; ++i)
        std::printf("%s%u-%u", i == 0 ? ": " : ", ", unsigned(show.cycle_first[std::size_t(i)]),
                    unsigned(show.cycle_last[std::size_t(i)]));
    std::printf("\n  row:     %u\n", unsigned(show.scroll_row));
    std::printf("  colour:  %u\n", unsigned(show.text_colour));
    // The field runs two scales. Up to 10 it counts columns down: 1 gives 10 columns a frame, 10
    // gives 1. Above 10 it counts passes up: 11 gives a column every 2 passes, 12 every 3.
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
    std::printf("  song:    \"%s\"%s\n", escaped_name(show.song_name.data()).c_str(),
                song_outside_folder(show.song_name.data())
                    ? " (outside the show's folder, where the show opens it all the same)"
                    : "");
    // May be empty, so it is tested before each use. A carried file is marked as the song only if
    // offset and name both agree, which tells apart two files of one name.
    const auto song = carried_song(read);
    for (const pc::EmbeddedFile& e : pc::embedded_files(file))
        std::printf("  carries: \"%s\", %llu bytes%s\n", escaped_name(e.name).c_str(),
                    static_cast<unsigned long long>(e.length),
                    song && e.offset == song->offset && e.name == song->name ? " (the song)" : "");
    std::printf("  picture: %s\n", describe_picture(show_picture(read)).c_str());
    return 0;
}

} // namespace showtool
