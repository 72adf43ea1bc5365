#include "presentation/resource_block.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "display/display.h"
#include "presentation/block_format.h"
#include "presentation/picture.h"
#include "presentation/text_key.h"

namespace presentation {

namespace {

// The show cannot go on: back to text mode, say why, and end with a failure status.
[[noreturn]] void refuse(pc::Pc& pc, int file, const std::string& message) {
    if (file >= 0) pc.file_close(file);
    display::enter_text_mode(pc);
    pc.error_write(message.c_str());
    pc.exit_program(kNoShowStatus);
}

std::string damaged(const std::string& path, const std::string& what) {
    return "musicshow: '" + path + "' carries no show, or a damaged one (" + what +
           "); 'showtool pack' makes one\n";
}

uint16_t read_u16(pc::Pc& pc, int file) {
    std::array<uint8_t, 2> b{};
    pc.file_read(file, b.data(), 2);
    return uint16_t(b[0] | b[1] << 8);
}

uint8_t read_u8(pc::Pc& pc, int file) {
    uint8_t b = 0;
    pc.file_read(file, &b, 1);
    return b;
}

} // namespace

void read_resource_block(Show& show, pc::Pc& pc) {
    const std::string path = pc.arguments().empty() ? std::string() : pc.arguments()[0];
    const int file = path.empty() ? -1 : pc.file_open(path.c_str());
    if (file < 0) refuse(pc, -1, "musicshow: cannot open its own file '" + path + "'\n");

    const int64_t file_length = pc.file_length(file);
    if (file_length < kTrailerBytes)
        refuse(pc, file, "musicshow: no show attached to '" + path + "'\n");
    pc.file_seek(file, file_length - kTrailerBytes, SEEK_SET);
    std::array<uint8_t, kTrailerBytes> trailer{};
    pc.file_read(file, trailer.data(), kTrailerBytes);
    const uint32_t start = trailer_value(trailer);
    // The block stands before the trailer; a trailer pointing anywhere else is not
    // one (a program with nothing behind it ends in bytes of its own).
    if (int64_t(start) >= file_length - kTrailerBytes)
        refuse(pc, file, "musicshow: no show attached to '" + path + "'\n");
    pc.file_seek(file, start, SEEK_SET);

    show.text_length = read_u16(pc, file);
    if (show.text_length > kMaxTextLength)
        refuse(pc, file,
               damaged(path, "text length " + std::to_string(show.text_length) + " above " +
                                 std::to_string(kMaxTextLength)));
    pc.file_read(file, show.scroll_text.data(), show.text_length);

    show.cycle_count = int8_t(read_u8(pc, file));
    if (show.cycle_count > kMaxRanges)
        refuse(pc, file,
               damaged(path, "range count " + std::to_string(show.cycle_count) + " above " +
                                 std::to_string(kMaxRanges)));
    for (int8_t i = 0; i < show.cycle_count; ++i) {
        show.cycle_first[std::size_t(i)] = read_u8(pc, file);
        show.cycle_last[std::size_t(i)] = read_u8(pc, file);
    }

    show.scroll_row = read_u16(pc, file);
    show.text_colour = read_u8(pc, file);
    show.scroll_speed = int16_t(read_u16(pc, file));
    show.font_kind = read_u8(pc, file);
    if (show.font_kind == kBlockFontKind)
        pc.file_read(file, show.block_font.data(), kBlockFontBytes);

    show.song_name_length = read_u8(pc, file);
    if (show.song_name_length > kMaxNameLength)
        refuse(pc, file,
               damaged(path, "song name length " + std::to_string(show.song_name_length) +
                                 " above " + std::to_string(kMaxNameLength)));
    pc.file_read(file, show.song_name.data(), show.song_name_length);

    read_picture(show, pc, file);
    pc.file_close(file);
}

void descramble_text(Show& show) {
    const int16_t count =
        std::min<int16_t>(int16_t(show.text_length), int16_t(show.scroll_text.size()));
    for (int16_t i = 0; i < count; ++i)
        show.scroll_text[std::size_t(i)] = uint8_t(show.scroll_text[std::size_t(i)] ^ text_key);
}

} // namespace presentation
