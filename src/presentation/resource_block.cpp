#include "presentation/resource_block.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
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

// The program image's end, where an ELF file says it is (its segments, its sections
// and their table); 0 for a file that is no ELF. A block cannot begin inside it: a
// trailer pointing there is the program's own last bytes, not a show's.
int64_t program_image_end(pc::Pc& pc, int file) {
    std::array<uint8_t, 64> h{};
    pc.file_seek(file, 0, SEEK_SET);
    if (pc.file_read(file, h.data(), uint32_t(h.size())) != int32_t(h.size())) return 0;
    constexpr uint8_t kElf[4] = {0x7F, 'E', 'L', 'F'};
    if (std::memcmp(h.data(), kElf, 4) != 0 || h[5] != 1) return 0; // little-endian only
    const bool wide = h[4] == 2;
    auto get = [](const uint8_t* b, int bytes) {
        uint64_t v = 0;
        for (int i = bytes - 1; i >= 0; --i) v = v << 8 | b[i];
        return int64_t(v & 0xFFFFFFFFFFFF); // 48 bits: no sum below can overflow
    };
    const int word = wide ? 8 : 4;
    const int64_t phoff = get(&h[wide ? 32 : 28], word);
    const int64_t shoff = get(&h[wide ? 40 : 32], word);
    const int at = wide ? 54 : 42;
    const int64_t phentsize = get(&h[at], 2), phnum = get(&h[at + 2], 2);
    const int64_t shentsize = get(&h[at + 4], 2), shnum = get(&h[at + 6], 2);
    int64_t end = std::max(phoff + phnum * phentsize, shoff + shnum * shentsize);
    std::array<uint8_t, 64> entry{};
    for (int64_t i = 0; i < phnum && phentsize <= 64; ++i) {
        pc.file_seek(file, phoff + i * phentsize, SEEK_SET);
        if (pc.file_read(file, entry.data(), uint32_t(phentsize)) != int32_t(phentsize)) break;
        const int64_t offset = get(&entry[wide ? 8 : 4], word);
        const int64_t size = get(&entry[wide ? 32 : 16], word);
        end = std::max(end, offset + size);
    }
    return end;
}

// The block's fields, fetched in order, none past the block's end: the reader stops
// at the first that the block cannot hold, so that no field is made of the trailer's
// bytes or of nothing.
struct BlockReader {
    pc::Pc& pc;
    int file;
    const std::string& path;
    int64_t left; // bytes of the block not yet read

    // Refuses the block unless it holds `bytes` more, the field's size.
    void need(uint32_t bytes, const char* field) {
        if (int64_t(bytes) > left) {
            const uint32_t there = uint32_t(std::max<int64_t>(left, 0));
            refuse(pc, file,
                   damaged(path, there == 0 ? std::string("the block ends before the ") + field
                                            : std::string("the block ends inside the ") + field +
                                                  ", " + std::to_string(there) + " of " +
                                                  std::to_string(bytes) + " bytes there"));
        }
    }
    void fetch(void* to, uint32_t bytes, const char* field) {
        need(bytes, field);
        pc.file_read(file, to, bytes);
        left -= bytes;
    }
    uint16_t u16(const char* field) {
        std::array<uint8_t, 2> b{};
        fetch(b.data(), 2, field);
        return uint16_t(b[0] | b[1] << 8);
    }
    uint8_t u8(const char* field) {
        uint8_t b = 0;
        fetch(&b, 1, field);
        return b;
    }
    // Whether a name length, a name and a GIF signature stand `skip` bytes on.
    bool name_and_picture_at(int64_t skip) {
        std::array<uint8_t, 1 + kMaxNameLength + 4> b{};
        if (skip >= left) return false;
        const int64_t here = pc.file_seek(file, 0, SEEK_CUR);
        pc.file_seek(file, here + skip, SEEK_SET);
        const int32_t got = pc.file_read(
            file, b.data(), uint32_t(std::min<int64_t>(left - skip, int64_t(b.size()))));
        pc.file_seek(file, here, SEEK_SET);
        return got > 0 && b[0] <= kMaxNameLength && got >= 1 + b[0] + 4 &&
               std::memcmp(&b[1 + b[0]], "GIF8", 4) == 0;
    }
    // The block of a show without a font, marked as one with: a name and a picture
    // stand where the font should begin, and none stand behind 2048 bytes of font. A
    // font whose first bytes merely look like a name and a signature is a font.
    bool font_missing() { return name_and_picture_at(0) && !name_and_picture_at(kBlockFontBytes); }
};

} // namespace

void read_resource_block(Show& show, pc::Pc& pc) {
    const std::string path = pc.arguments().empty() ? std::string() : pc.arguments()[0];
    const int file = path.empty() ? -1 : pc.file_open(path.c_str());
    if (file < 0) refuse(pc, -1, "musicshow: cannot open its own file '" + path + "'\n");

    const std::string no_show = "musicshow: no show attached to '" + path + "'\n";
    const int64_t file_length = pc.file_length(file);
    if (file_length < kTrailerBytes) refuse(pc, file, no_show);
    pc.file_seek(file, file_length - kTrailerBytes, SEEK_SET);
    std::array<uint8_t, kTrailerBytes> trailer{};
    pc.file_read(file, trailer.data(), kTrailerBytes);
    const uint32_t start = trailer_value(trailer);
    // The block stands before the trailer; a trailer pointing anywhere else is not
    // one (a program with nothing behind it ends in bytes of its own).
    const int64_t block_end = file_length - kTrailerBytes;
    if (int64_t(start) >= block_end || int64_t(start) < program_image_end(pc, file))
        refuse(pc, file, no_show);
    pc.file_seek(file, start, SEEK_SET);
    BlockReader in{pc, file, path, block_end - int64_t(start)};

    show.text_length = in.u16("text length");
    if (show.text_length > kMaxTextLength)
        refuse(pc, file,
               damaged(path, "text length " + std::to_string(show.text_length) + " above " +
                                 std::to_string(kMaxTextLength)));
    in.fetch(show.scroll_text.data(), show.text_length, "text");

    show.cycle_count = int8_t(in.u8("range count"));
    if (show.cycle_count > kMaxRanges)
        refuse(pc, file,
               damaged(path, "range count " + std::to_string(show.cycle_count) + " above " +
                                 std::to_string(kMaxRanges)));
    if (show.cycle_count > 0) in.need(2 * uint32_t(show.cycle_count), "ranges");
    for (int8_t i = 0; i < show.cycle_count; ++i) {
        show.cycle_first[std::size_t(i)] = in.u8("ranges");
        show.cycle_last[std::size_t(i)] = in.u8("ranges");
    }

    show.scroll_row = in.u16("scroller row");
    show.text_colour = in.u8("text colour");
    show.scroll_speed = int16_t(in.u16("scroller speed"));
    show.font_kind = in.u8("font kind");
    if (show.font_kind == kBlockFontKind) {
        if (in.font_missing())
            refuse(pc, file,
                   damaged(path, "font kind 1, but no font follows: the song name and the "
                                 "picture stand where its 2048 bytes should"));
        in.fetch(show.block_font.data(), kBlockFontBytes, "font");
    }

    show.song_name_length = in.u8("song name length");
    if (show.song_name_length > kMaxNameLength)
        refuse(pc, file,
               damaged(path, "song name length " + std::to_string(show.song_name_length) +
                                 " above " + std::to_string(kMaxNameLength)));
    in.fetch(show.song_name.data(), show.song_name_length, "song name");

    // What the picture lacks is told, not refused: the show goes on with what it drew.
    if (in.left == 0) {
        show.picture_fault = PictureFault::Missing;
        read_picture(show, pc, file);
    } else {
        show.picture_fault = read_picture(show, pc, file);
        // Past the block's end the stream was made of the trailer's bytes.
        if (show.picture_fault != PictureFault::NotGif87a &&
            pc.file_seek(file, 0, SEEK_CUR) > block_end)
            show.picture_fault = PictureFault::EndsEarly;
    }
    pc.file_close(file);
}

void descramble_text(Show& show) {
    const int16_t count =
        std::min<int16_t>(int16_t(show.text_length), int16_t(show.scroll_text.size()));
    for (int16_t i = 0; i < count; ++i)
        show.scroll_text[std::size_t(i)] = uint8_t(show.scroll_text[std::size_t(i)] ^ text_key);
}

} // namespace presentation
