// decode_lzw held against a decoder written literally from its algorithm: a bit at a
// time, strings walked through prefix and suffix onto a stack. Both must leave the
// same frame buffer (every byte, those not drawn included) and the file at the same
// place, on good streams, cut ones and garbage.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <vector>

#include "host/headless.h"
#include "presentation/picture.h"
#include "support/show_files.h"

namespace {

using namespace test_support;

struct Literal {
    const Bytes& file;
    std::size_t at;
    std::array<uint8_t, 65536>& frame;

    int read_byte() { return at < file.size() ? file[at++] : -1; }

    void decode(uint8_t size) {
        if (size < 2 || size > 8) return;
        const int clear = 1 << size, end = clear + 1;
        std::array<uint16_t, 4096> prefix{};
        std::array<uint8_t, 4096> suffix{};
        std::vector<uint8_t> stack;
        std::array<uint8_t, 256> buffer{};
        int buffer_at = 0, buffer_end = 0, bit = 8, byte = 0;
        uint16_t index = 0;
        int next = 0, width = 0, limit = 0, previous = -1, first = -1;
        auto reset = [&] {
            next = clear + 2;
            width = size + 1;
            limit = 1 << width;
            previous = -1;
            first = -1;
        };
        reset();
        for (;;) {
            int code = 0;
            for (int i = 0; i < width; ++i) {
                if (bit == 8) {
                    if (buffer_at == buffer_end) {
                        const int count = read_byte();
                        if (count <= 0) return;
                        const std::size_t got =
                            std::min<std::size_t>(std::size_t(count), file.size() - at);
                        std::copy_n(file.begin() + std::ptrdiff_t(at), got, buffer.begin());
                        at += got;
                        if (got != std::size_t(count)) return;
                        buffer_at = 0;
                        buffer_end = count;
                    }
                    byte = buffer[std::size_t(buffer_at++)];
                    bit = 0;
                }
                code |= ((byte >> bit++) & 1) << i;
            }
            code &= limit - 1;
            if (code == end || code > next) return;
            if (code == clear) {
                reset();
                continue;
            }
            const int read = code;
            stack.clear();
            if (code == next) {
                if (previous == -1) return;
                stack.push_back(uint8_t(first));
                code = previous;
            }
            while (code >= clear) {
                stack.push_back(suffix[std::size_t(code)]);
                code = prefix[std::size_t(code)];
            }
            first = code;
            frame[index++] = uint8_t(first);
            while (!stack.empty()) {
                frame[index++] = stack.back();
                stack.pop_back();
            }
            if (next < 4096 && previous != -1) {
                prefix[std::size_t(next)] = uint16_t(previous);
                suffix[std::size_t(next)] = uint8_t(first);
                ++next;
                if (next == limit && width < 12) {
                    ++width;
                    limit *= 2;
                }
            }
            previous = read;
        }
    }
};

// Both decoders from byte `at` of the stream with this code size, over a frame buffer
// that holds a pattern beforehand.
void expect_same(const Bytes& stream, std::size_t at, uint8_t size, const char* what) {
    SCOPED_TRACE(testing::Message() << what << ", from byte " << at << ", code size " << int(size));
    ScratchDir dir;
    write_file(dir.file("stream"), stream);
    host::HeadlessHost host;
    pc::Pc pc{host};
    std::array<uint8_t, 65536> literal_frame;
    for (std::size_t i = 0; i < literal_frame.size(); ++i) literal_frame[i] = uint8_t(i * 7 + 3);
    std::copy(literal_frame.begin(), literal_frame.end(), pc.frame_buffer().begin());
    const int file = pc.file_open(dir.file("stream").c_str());
    ASSERT_GE(file, 0);
    pc.file_seek(file, int64_t(at), SEEK_SET);
    presentation::decode_lzw(pc, file, size);
    Literal literal{stream, at, literal_frame};
    literal.decode(size);
    EXPECT_EQ(pc.file_seek(file, 0, SEEK_CUR), int64_t(literal.at));
    EXPECT_TRUE(std::equal(literal_frame.begin(), literal_frame.end(), pc.frame_buffer().begin()));
    pc.file_close(file);
}

// The offset of the first image's code size byte, or 0 where there is none.
std::size_t code_size_at(const Bytes& gif) {
    std::size_t at = 13;
    if (gif.size() < at) return 0;
    if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
    while (at < gif.size() && gif[at] == 0x21) {
        at += 2;
        while (at < gif.size() && gif[at] != 0) at += gif[at] + 1u;
        ++at;
    }
    if (at + 10 >= gif.size() || gif[at] != 0x2C) return 0;
    at += (gif[at + 9] & 0x80) ? 10 + (3u << ((gif[at + 9] & 7) + 1)) : 10;
    return at < gif.size() ? at : 0;
}

void expect_same_image(const Bytes& gif, const char* what) {
    const std::size_t at = code_size_at(gif);
    ASSERT_NE(at, 0u) << what;
    expect_same(gif, at + 1, gif[at], what);
}

TEST(PictureLiteral, GoodStreamsOfEveryKind) {
    struct Case {
        const char* name;
        int width, height, colours;
        uint32_t seed;
    };
    const Case cases[] = {
        {"noise in 256 colours: short strings", 320, 200, 256, 1},
        {"a few colours: long strings", 320, 200, 4, 2},
        {"two colours", 320, 200, 2, 3},
        {"past 65,536 pixels: the index wraps", 320, 240, 128, 4},
        {"far past it, twice round", 400, 400, 16, 5},
        {"tiny", 3, 2, 8, 6},
    };
    for (const Case& c : cases) {
        GifDesign design;
        design.global_colours = grey_ramp(c.colours);
        design.images.push_back({0,
                                 0,
                                 c.width,
                                 c.height,
                                 false,
                                 {},
                                 pattern_pixels(c.width, c.height, c.colours, c.seed)});
        expect_same_image(make_gif(design), c.name);
    }
    // One colour: strings of thousands of pixels, the table filled up.
    GifDesign flat;
    flat.global_colours = grey_ramp(2);
    flat.images.push_back({0, 0, 320, 200, false, {}, Bytes(64000, 1)});
    expect_same_image(make_gif(flat), "one colour");
    // Gradients with noise, the photographic kind.
    GifDesign photo;
    photo.global_colours = grey_ramp(256);
    Bytes pixels(320 * 200);
    uint32_t s = 7;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        s = s * 1664525u + 1013904223u;
        pixels[i] = uint8_t((i % 320 + i / 320) / 3 + ((s >> 29) & 3));
    }
    photo.images.push_back({0, 0, 320, 200, false, {}, pixels});
    expect_same_image(make_gif(photo), "gradient and noise");
}

// The corpus's pictures from their image data on, and the same bytes taken as data
// from many other places and with every code size: garbage that reaches the corrupt
// codes, early ends and the wrap.
TEST(PictureLiteral, CorpusPicturesAndTheirBytesAsGarbage) {
    const std::filesystem::path root = std::filesystem::path(MUSICSHOW_CORPUS) / "pictures";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".gif") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        const Bytes gif = read_file(path.string());
        const std::string name = path.filename().string();
        if (const std::size_t at = code_size_at(gif))
            expect_same(gif, at + 1, gif[at], name.c_str());
        for (std::size_t at = 13; at < gif.size(); at += gif.size() / 5 + 1)
            for (uint8_t size = 1; size <= 9; ++size) expect_same(gif, at, size, name.c_str());
    }
}

// Sub-blocks of random bytes: code widths cross block ends at every offset.
TEST(PictureLiteral, RandomRasterData) {
    uint32_t s = 99;
    for (int round = 0; round < 300; ++round) {
        Bytes stream;
        for (int block = 0; block < 60; ++block) {
            s = s * 1664525u + 1013904223u;
            const auto n = uint8_t(1 + (s >> 24) % 255);
            stream.push_back(n);
            for (int i = 0; i < n; ++i) {
                s = s * 1664525u + 1013904223u;
                // Mostly small codes, so that decoding goes on for a while.
                stream.push_back(uint8_t((s >> 24) & (round % 3 ? 0x0F : 0xFF)));
            }
        }
        expect_same(stream, 0, uint8_t(2 + round % 7), "random");
    }
}

} // namespace
