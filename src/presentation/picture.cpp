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

} // namespace

void decode_lzw(pc::Pc& pc, int file, uint8_t code_size) {
    if (code_size < 2 || code_size > 8) return;
    const uint16_t clear = uint16_t(1u << code_size);
    const uint16_t end = clear + 1;

    // Beside prefix and suffix, each code keeps its string's length and first pixel,
    // and where in the frame buffer the string was first written: until the pixel
    // index wraps, a string is copied from there instead of walked pixel by pixel.
    std::array<uint16_t, kTableSize> prefix;
    std::array<uint8_t, kTableSize> suffix;
    std::array<uint16_t, kTableSize> length;
    std::array<uint8_t, kTableSize> first;
    std::array<uint16_t, kTableSize> origin;
    for (uint16_t c = 0; c < clear; ++c) {
        length[c] = 1;
        first[c] = uint8_t(c);
    }

    uint8_t* const frame = pc.frame_buffer();
    uint16_t pixel_index = 0;
    bool wrapped = false;

    // The bit stream. A sub-block is fetched only when a code needs bits that the
    // bytes at hand no longer hold, so the file stands where the last code's data ends.
    std::array<uint8_t, 256> block;
    uint32_t position = 0;
    uint32_t block_end = 0;
    uint64_t bits = 0; // not yet consumed, least significant first
    uint32_t bit_count = 0;

    uint16_t next = clear + 2;
    uint32_t width = code_size + 1u;
    uint32_t limit = 1u << width;
    int32_t previous = -1;
    uint16_t previous_start = 0;

    for (;;) {
        while (bit_count < width) {
            if (position == block_end) {
                const int16_t count = read_byte(pc, file);
                if (count <= 0) return;
                if (pc.file_read(file, block.data(), uint32_t(count)) != count) return;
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
        const uint32_t read = uint32_t(bits) & (limit - 1u);
        bits >>= width;
        bit_count -= width;

        if (read == end || read > next) return;
        if (read == clear) {
            next = clear + 2;
            width = code_size + 1u;
            limit = 1u << width;
            previous = -1;
            continue;
        }

        // A code not yet in the table stands for the previous string plus that
        // string's first pixel.
        const bool unknown = read == next;
        if (unknown && previous < 0) return;
        const uint32_t code = unknown ? uint32_t(previous) : read;
        const uint32_t count = length[code] + (unknown ? 1u : 0u);
        const uint8_t first_pixel = first[code];
        const uint16_t start = pixel_index;

        if (uint32_t(pixel_index) + count >= 65536u) wrapped = true;
        if (!wrapped) {
            uint8_t* out = frame + pixel_index;
            if (code < clear) {
                out[0] = uint8_t(code);
            } else {
                const uint8_t* from = frame + origin[code];
                for (uint32_t i = 0; i < length[code]; ++i) out[i] = from[i];
            }
            if (unknown) out[count - 1] = first_pixel;
        } else {
            // Earlier strings may be overwritten by now: walk the table, and let the
            // index run on from offset 0.
            uint16_t at = uint16_t(pixel_index + count - 1);
            if (unknown) frame[at--] = first_pixel;
            uint32_t c = code;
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
            origin[next] = previous_start;
            ++next;
            if (next == limit && width < kMaxWidth) {
                ++width;
                limit <<= 1;
            }
        }
        previous = int32_t(read);
        previous_start = start;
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
