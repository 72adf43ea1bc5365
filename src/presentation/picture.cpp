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

// The bit stream of one image's raster data, taken from its sub-blocks. A sub-block is
// fetched only when a code needs bits that the current one no longer holds, so the
// file stands where the data of the last code ended.
struct BitReader {
    pc::Pc& pc;
    int file;
    std::array<uint8_t, 256> block;
    uint32_t position = 0;
    uint32_t end = 0;
    uint32_t bits = 0; // not yet consumed, least significant first
    uint32_t bit_count = 0;

    // False at the end of the data: a zero count, end of file or a short sub-block.
    bool fill(uint32_t width) {
        while (bit_count < width) {
            if (position == end) {
                int16_t count = read_byte(pc, file);
                if (count <= 0) return false;
                if (pc.file_read(file, block.data(), uint32_t(count)) != count) return false;
                position = 0;
                end = uint32_t(count);
            }
            // Take whole bytes while the buffer has them; at most 32 bits are held.
            while (bit_count <= 24 && position < end) {
                bits |= uint32_t(block[position++]) << bit_count;
                bit_count += 8;
            }
        }
        return true;
    }
};

} // namespace

void decode_lzw(pc::Pc& pc, int file, uint8_t code_size) {
    if (code_size < 2 || code_size > 8) return;
    const uint16_t clear = uint16_t(1u << code_size);
    const uint16_t end = clear + 1;

    // Each code's string is known by its length and first pixel as well, so that it
    // can be written backwards straight into place instead of through a stack.
    std::array<uint16_t, kTableSize> prefix;
    std::array<uint8_t, kTableSize> suffix;
    std::array<uint16_t, kTableSize> length;
    std::array<uint8_t, kTableSize> first;
    for (uint16_t c = 0; c < clear; ++c) {
        length[c] = 1;
        first[c] = uint8_t(c);
    }

    uint8_t* const frame = pc.frame_buffer();
    uint16_t pixel_index = 0;
    BitReader reader{pc, file, {}};

    uint16_t next = 0;
    uint8_t width = 0;
    uint16_t limit = 0;
    int16_t previous = -1;
    auto reset = [&] {
        next = clear + 2;
        width = uint8_t(code_size + 1);
        limit = uint16_t(1u << width);
        previous = -1;
    };
    reset();

    for (;;) {
        if (!reader.fill(width)) return;
        const uint16_t read = uint16_t(reader.bits & (limit - 1u));
        reader.bits >>= width;
        reader.bit_count -= width;

        if (read == end || read > next) return;
        if (read == clear) {
            reset();
            continue;
        }

        // A code not yet in the table stands for the previous string plus its own
        // first pixel.
        uint16_t code = read;
        uint32_t count = 0;
        uint8_t tail = 0;
        bool extra = false;
        if (read == next) {
            if (previous < 0) return;
            code = uint16_t(previous);
            tail = first[code];
            extra = true;
        }
        count = uint32_t(length[code]) + (extra ? 1u : 0u);
        const uint8_t first_pixel = first[code];

        if (uint32_t(pixel_index) + count <= 65536u) {
            uint8_t* out = frame + pixel_index + count - 1;
            if (extra) *out-- = tail;
            uint16_t c = code;
            while (c >= clear) {
                *out-- = suffix[c];
                c = prefix[c];
            }
            *out = uint8_t(c);
        } else {
            // The string runs past the end of the window and on from offset 0.
            uint16_t at = uint16_t(pixel_index + count - 1);
            if (extra) frame[at--] = tail;
            uint16_t c = code;
            while (c >= clear) {
                frame[at--] = suffix[c];
                c = prefix[c];
            }
            frame[at] = uint8_t(c);
        }
        pixel_index = uint16_t(pixel_index + count);

        if (next < kTableSize && previous >= 0) {
            prefix[next] = uint16_t(previous);
            suffix[next] = first_pixel;
            length[next] = uint16_t(length[previous] + 1);
            first[next] = first[previous];
            ++next;
            if (next == limit && width < kMaxWidth) {
                ++width;
                limit = uint16_t(limit << 1);
            }
        }
        previous = int16_t(read);
    }
}

void read_picture(Show& show, pc::Pc& pc, int file) {
    std::array<uint8_t, 13> header{};
    if (pc.file_read(file, header.data(), uint32_t(header.size())) != int32_t(header.size()))
        return;
    if (std::memcmp(header.data(), "GIF87a", 6) != 0) return;

    if (header[10] & 0x80) {
        const uint32_t n = 3u << ((header[10] & 7) + 1);
        if (pc.file_read(file, show.palette.data(), n) != int32_t(n)) return;
        for (uint32_t i = 0; i < n; ++i) show.palette[i] = uint8_t(show.palette[i] >> 2);
        std::fill(show.palette.begin() + n, show.palette.end(), uint8_t(0));
        display::load_dac_block(pc, 0, 256, show.palette.data());
    }

    for (;;) {
        const int16_t introducer = read_byte(pc, file);
        if (introducer == 0x21) {
            if (read_byte(pc, file) < 0) return; // function code
            for (;;) {
                const int16_t count = read_byte(pc, file);
                if (count < 0) return;
                if (count == 0) break;
                if (pc.file_seek(file, count, SEEK_CUR) < 0) return;
            }
        } else if (introducer == 0x2C) {
            std::array<uint8_t, 9> descriptor{};
            if (pc.file_read(file, descriptor.data(), uint32_t(descriptor.size())) !=
                int32_t(descriptor.size())) {
                pc.console_write(kDescriptorStoppedMessage);
                return;
            }
            if (descriptor[8] & 0x80) {
                const int64_t skip = int64_t(3) << ((descriptor[8] & 7) + 1);
                if (pc.file_seek(file, skip, SEEK_CUR) < 0) return;
            }
            const int16_t code_size = read_byte(pc, file);
            if (code_size < 0) return;
            decode_lzw(pc, file, uint8_t(code_size));
        } else {
            return;
        }
    }
}

} // namespace presentation
