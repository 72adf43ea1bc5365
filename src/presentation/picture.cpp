#include "presentation/picture.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "display/display.h"

namespace presentation {

int16_t read_byte(pc::Pc& pc, int file) {
    uint8_t byte = 0;
    return pc.file_read(file, &byte, 1) == 1 ? int16_t(byte) : int16_t(-1);
}

namespace {

constexpr uint16_t kTableSize = 4096;
constexpr uint8_t kMaxWidth = 12;

// One code of the table, in one word: its string's length, where in the frame buffer
// the string was first written, its prefix code and its last pixel. Until the pixel
// index wraps, a string is copied from where it was first written instead of walked
// pixel by pixel; its first pixel is there too. The clear and end codes have the
// length kSpecial, which no string reaches and which sends them down the path that
// the wrap takes: one test a code for both. Codes from next on are never read, so
// they need no marking.
using Entry = uint64_t;
constexpr uint32_t length(Entry e) {
    return uint32_t(e & 0xFFFF);
}
constexpr uint32_t origin(Entry e) {
    return uint32_t(e >> 16) & 0xFFFF;
}
constexpr uint32_t prefix(Entry e) {
    return uint32_t(e >> 32) & 0xFFFF;
}
constexpr uint8_t suffix(Entry e) {
    return uint8_t(e >> 48);
}
// Without the suffix, which comes with the next string.
constexpr Entry entry(uint32_t length, uint32_t origin, uint32_t prefix) {
    return Entry(length) | Entry(origin) << 16 | Entry(prefix) << 32;
}
constexpr Entry with_suffix(Entry e, uint8_t suffix) {
    return e | Entry(suffix) << 48;
}
constexpr uint32_t kSpecial = 0xFFFF;
// Strings that end below this go the quick way: with kSpecial, start + length never
// does, wherever the string starts.
constexpr uint32_t kRoom = 65536 - 1;
static_assert(kSpecial >= kRoom);
// Set in the pixel index once it has wrapped, which keeps every later string off the
// quick way with no test of its own; the offset is the index's low 16 bits.
constexpr uint32_t kWrapped = 0x10000;

// The pixel index after a string of `count` from `start`.
[[gnu::always_inline]] inline uint32_t index_after(uint32_t start, uint32_t count) {
    const uint32_t after = start + count;
    return after < kRoom ? after : (after & 0xFFFF) | kWrapped;
}

template <std::size_t N> [[gnu::always_inline]] inline void copy(uint8_t* to, const uint8_t* from) {
    std::memcpy(to, from, N);
}

// The n >= 2 pixels of an earlier string, which ends at or before `to`: the same as a
// pixel-by-pixel copy, in two moves that overlap (a first and a last piece) up to 16.
[[gnu::always_inline]] inline void copy_string(uint8_t* to, const uint8_t* from, uint32_t n) {
    if (n <= 3) {
        copy<2>(to, from);
        copy<2>(to + n - 2, from + n - 2);
    } else if (n <= 8) {
        copy<4>(to, from);
        copy<4>(to + n - 4, from + n - 4);
    } else if (n <= 16) {
        copy<8>(to, from);
        copy<8>(to + n - 8, from + n - 8);
    } else {
        for (uint32_t i = 0; i + 16 < n; i += 16) copy<16>(to + i, from + i);
        copy<16>(to + n - 16, from + n - 16);
    }
}

} // namespace

LzwEnd decode_lzw(pc::Pc& pc, int file, uint8_t code_size) {
    if (code_size < 2 || code_size > 8) return LzwEnd::BadCodeSize;
    const uint32_t clear = 1u << code_size;
    const uint32_t end = clear + 1;

    // One entry past the codes: where the table, once full, puts the entries it no
    // longer keeps.
    std::array<Entry, kTableSize + 1> table;
    for (uint32_t c = 0; c < clear; ++c) table[c] = with_suffix(entry(1, 0, 0), uint8_t(c));
    table[clear] = table[end] = entry(kSpecial, 0, 0);

    uint8_t* const frame = pc.frame_buffer().data();
    uint32_t pixel_index = 0; // the offset, and kWrapped once it has wrapped

    // The bit stream. A sub-block is fetched only when a code needs bits that the
    // bytes at hand no longer hold, so the file stands where the last code's data ends.
    std::array<uint8_t, 256> block;
    uint32_t position = 0;
    uint32_t block_end = 0;
    uint64_t bits = 0; // not yet consumed, least significant first
    uint32_t bit_count = 0;

    // 0 until the first code after the start or a clear code, which adds no entry: so
    // that code goes the way that a code not yet in the table takes.
    uint32_t next = 0;
    uint32_t width = code_size + 1u;
    uint32_t mask = (1u << width) - 1;
    // The entry that the previous string makes with this one's first pixel: its prefix
    // is the previous code, its origin where the previous string stands.
    Entry pending = 0;

    for (;;) {
        while (bit_count < width) {
            if (position == block_end) {
                const int16_t count = read_byte(pc, file);
                if (count == 0) return LzwEnd::DataEnd;
                if (count < 0) return LzwEnd::FileEnd;
                if (pc.file_read(file, block.data(), uint32_t(count)) != count)
                    return LzwEnd::FileEnd;
                position = 0;
                block_end = uint32_t(count);
            }
            if (block_end - position >= 8) {
                // Seven bytes or more at once; the bits of a byte only partly taken
                // are taken again next time.
                uint64_t word;
                std::memcpy(&word, block.data() + position, 8);
                bits |= word << bit_count;
                position += (63 - bit_count) >> 3;
                bit_count |= 56;
            } else {
                do {
                    bits |= uint64_t(block[position++]) << bit_count;
                    bit_count += 8;
                } while (bit_count <= 56 && position < block_end);
            }
        }
        const uint32_t read = uint32_t(bits) & mask;
        bits >>= width;
        bit_count -= width;

        uint32_t start = pixel_index;
        Entry e;
        uint32_t count;
        if (read < next) [[likely]] {
            e = table[read];
            count = length(e);
        } else {
            if (next == 0) {
                // A root code starts the table again; the clear code once more changes
                // nothing, and no other code is in the table yet.
                if (read >= clear + 2) return LzwEnd::BadCode;
                if (read == end) return LzwEnd::EndCode;
                if (read == clear) continue;
                frame[start & 0xFFFF] = uint8_t(read);
                pixel_index = index_after(start, 1);
                pending = entry(2, start & 0xFFFF, read);
                next = clear + 2;
                continue;
            }
            // The code next, not yet in the table, stands for the previous string plus
            // that string's first pixel, which goes last; a code past it for nothing.
            if (read > next) return LzwEnd::BadCode;
            e = table[prefix(pending)];
            count = length(e) + 1;
            frame[(start + count - 1) & 0xFFFF] = frame[origin(pending)];
        }

        // The string of e, less that last pixel.
        if (start + count < kRoom) [[likely]] {
            uint8_t* out = frame + start;
            if (length(e) == 1)
                out[0] = suffix(e);
            else
                copy_string(out, frame + origin(e), length(e));
            pixel_index = start + count;
        } else {
            if (length(e) == kSpecial) {
                if (read == end) return LzwEnd::EndCode;
                next = 0;
                width = code_size + 1u;
                mask = (1u << width) - 1;
                continue;
            }
            // Earlier strings may be overwritten by now: walk the table, and let the
            // index run on from offset 0.
            uint16_t at = uint16_t(start + length(e) - 1);
            for (; length(e) > 1; e = table[prefix(e)]) frame[at--] = suffix(e);
            frame[at] = suffix(e);
            pixel_index = ((start + count) & 0xFFFF) | kWrapped;
            start &= 0xFFFF;
        }

        // The table's end is seen where the width would grow past its last: from then
        // on the entries go to the spare one past the codes.
        table[next] = with_suffix(pending, frame[start]);
        if (++next > mask) [[unlikely]] {
            if (width < kMaxWidth) {
                ++width;
                mask = mask << 1 | 1;
            } else {
                next = kTableSize;
            }
        }
        pending = entry(count + 1, start, read);
    }
}

PictureFault read_picture(Show& show, pc::Pc& pc, int file) {
    std::array<uint8_t, 13> header{};
    if (pc.file_read(file, header.data(), uint32_t(header.size())) != int32_t(header.size()))
        return PictureFault::EndsEarly;
    if (std::memcmp(header.data(), "GIF87a", 6) != 0) return PictureFault::NotGif87a;

    if (header[10] & 0x80) {
        const uint32_t n = 3u << ((header[10] & 7) + 1);
        if (pc.file_read(file, show.palette.data(), n) != int32_t(n))
            return PictureFault::EndsEarly;
        for (uint32_t i = 0; i < n; ++i) show.palette[i] = uint8_t(show.palette[i] >> 2);
        std::fill(show.palette.begin() + n, show.palette.end(), uint8_t(0));
        display::load_dac_block(pc, 0, 256, show.palette.data());
    }

    // A fault inside an image's data does not end the parse; the first one is told.
    PictureFault fault = PictureFault::None;
    bool image_seen = false;
    for (;;) {
        const int16_t introducer = read_byte(pc, file);
        if (introducer == 0x21) {
            if (read_byte(pc, file) < 0) return PictureFault::EndsEarly; // function code
            for (;;) {
                const int16_t count = read_byte(pc, file);
                if (count < 0) return PictureFault::EndsEarly;
                if (count == 0) break;
                if (pc.file_seek(file, count, SEEK_CUR) < 0) return PictureFault::EndsEarly;
            }
        } else if (introducer == 0x2C) {
            std::array<uint8_t, 9> descriptor{};
            if (pc.file_read(file, descriptor.data(), uint32_t(descriptor.size())) !=
                int32_t(descriptor.size())) {
                pc.console_write(kDescriptorStoppedMessage);
                return PictureFault::EndsEarly;
            }
            if (descriptor[8] & 0x80) {
                const int64_t skip = int64_t(3) << ((descriptor[8] & 7) + 1);
                if (pc.file_seek(file, skip, SEEK_CUR) < 0) return PictureFault::EndsEarly;
            }
            const int16_t code_size = read_byte(pc, file);
            if (code_size < 0) return PictureFault::EndsEarly;
            const LzwEnd end = decode_lzw(pc, file, uint8_t(code_size));
            image_seen = true;
            if (fault == PictureFault::None && end == LzwEnd::FileEnd)
                fault = PictureFault::EndsEarly;
            if (fault == PictureFault::None &&
                (end == LzwEnd::BadCode || end == LzwEnd::BadCodeSize))
                fault = PictureFault::Damaged;
        } else {
            // After a whole image, a stream that simply stops (no zero count, no
            // terminator) has lost nothing that shows.
            if (!image_seen)
                return introducer < 0 ? PictureFault::EndsEarly : PictureFault::NoImage;
            return fault;
        }
    }
}

const char* picture_fault_reason(PictureFault fault) {
    switch (fault) {
    case PictureFault::None:
        return nullptr;
    case PictureFault::Missing:
        return "the show has no picture: its block ends where the picture should begin";
    case PictureFault::NotGif87a:
        return "the picture is not a GIF87a, the only kind that the show draws; nothing is "
               "drawn";
    case PictureFault::EndsEarly:
        return "the picture ends early (its data is cut short); the rest of the screen stays "
               "black";
    case PictureFault::Damaged:
        return "the picture's image data is damaged (a code not in its table, or a code size "
               "outside 2 to 8)";
    case PictureFault::NoImage:
        return "the picture holds no image; nothing is drawn";
    }
    return nullptr;
}

} // namespace presentation
