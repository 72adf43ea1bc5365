#include <array>
#include <cstdio>
#include <cstring>

#include "common/gif_read.h"
#include "host/headless.h"
#include "pack/pack.h"
#include "pc/dos.h"
#include "presentation/block_format.h"
#include "presentation/resource_block.h"
#include "showtool.h"

namespace showtool {

std::string describe_picture(std::span<const uint8_t> picture) {
    if (picture.empty()) return "none (the block ends before it)";
    const GifFacts gif = read_gif(picture);
    if (!gif.screen_read) return gif.fault + ": the show draws nothing";
    std::string version = gif.version;
    for (char& c : version)
        if (c < 0x20 || c > 0x7E) c = '?';
    std::string s = version + " " + std::to_string(gif.screen_width) + " x " +
                    std::to_string(gif.screen_height);
    s += gif.global_table ? ", " + std::to_string(gif.global_colours.size()) + " colours"
                          : ", no global colour table";
    s += ", " + std::to_string(gif.images) + (gif.images == 1 ? " image" : " images");
    if (gif.images > 0) {
        const GifImageFacts& d = gif.first;
        if (d.width != gif.screen_width || d.height != gif.screen_height)
            s += " (first " + std::to_string(d.width) + " x " + std::to_string(d.height) + ")";
        if (d.interlaced) s += ", interlaced";
    }
    if (!gif.fault.empty()) s += gif.too_big ? ", " + gif.fault : ", damaged: " + gif.fault;
    if (gif.version != "GIF87a") s += ": the show draws nothing";
    return s;
}

int read_show(const char* subcommand, const std::string& path, const Bytes& file,
              presentation::Show& show, uint32_t& block_start) {
    // The show program's own reader, on a machine of its own, sees what the show sees.
    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc pc{host};
    pc.set_arguments({path});
    const int status = pc::run_program([&] {
        presentation::read_resource_block(show, pc);
        return 0;
    });
    if (status != 0) {
        std::string message = host.errors;
        if (message.rfind("musicshow: ", 0) == 0) message.erase(0, 11);
        std::fprintf(stderr, "showtool %s: %s", subcommand, message.c_str());
        return 1;
    }
    std::array<uint8_t, presentation::kTrailerBytes> trailer{};
    if (file.size() < trailer.size()) return complain(subcommand, "'" + path + "' changed", 1);
    std::memcpy(trailer.data(), file.data() + file.size() - trailer.size(), trailer.size());
    block_start = presentation::trailer_value(trailer);
    if (block_start > file.size() - trailer.size())
        return complain(subcommand, "'" + path + "' changed", 1);
    presentation::descramble_text(show);
    return 0;
}

Bytes show_text_codes(const presentation::Show& show) {
    const std::size_t n = std::min<std::size_t>(show.text_length, show.scroll_text.size());
    return Bytes(show.scroll_text.begin(), show.scroll_text.begin() + std::ptrdiff_t(n));
}

int info_show(const std::string& path, const Bytes& file) {
    presentation::Show show;
    uint32_t start = 0;
    if (const int status = read_show("info", path, file, show, start)) return status;
    const int ranges = show.cycle_count > 0 ? show.cycle_count : 0;
    const std::size_t picture_at = std::size_t(start) + presentation::block_layout(show).picture;

    std::printf("show: %s\n", path.c_str());
    std::printf("  block:   at offset %u, %zu bytes up to the trailer\n", start,
                file.size() - presentation::kTrailerBytes - start);
    if (show.text_length == 0)
        std::printf("  text:    none (no scroller)\n");
    else
        std::printf(
            "  text:    %u characters: \"%s\"\n", unsigned(show.text_length),
            decode_text(show_text_codes(show), show.font_kind == presentation::kBlockFontKind)
                .c_str());
    std::printf("  ranges:  %d", int(show.cycle_count));
    if (show.cycle_count < 0) std::printf(" (counts as 0)");
    for (int i = 0; i < ranges; ++i)
        std::printf("%s%u-%u", i == 0 ? ": " : ", ", unsigned(show.cycle_first[std::size_t(i)]),
                    unsigned(show.cycle_last[std::size_t(i)]));
    std::printf("\n  row:     %u\n", unsigned(show.scroll_row));
    std::printf("  colour:  %u\n", unsigned(show.text_colour));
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
    for (const pc::EmbeddedFile& e : pc::embedded_files(file))
        std::printf("  carries: \"%s\", %llu bytes%s\n", e.name.c_str(),
                    static_cast<unsigned long long>(e.length),
                    pc::embedded_name_matches(e.name, show.song_name.data()) ? " (the song)" : "");
    // The picture runs up to the trailer.
    const std::size_t picture_end = file.size() - presentation::kTrailerBytes;
    std::printf("  picture: %s\n", describe_picture(picture_at < picture_end
                                                        ? std::span<const uint8_t>(file).subspan(
                                                              picture_at, picture_end - picture_at)
                                                        : std::span<const uint8_t>())
                                       .c_str());
    return 0;
}

} // namespace showtool
