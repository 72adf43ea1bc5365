// GIF87a pictures of every minimum code size, 1 to 8: pack uses one as it is only where
// the show's own decoder draws it as giflib decodes it, and converts the rest; either
// way the packed show draws what giflib reads of its picture, and info agrees.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "common/show_file.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "presentation/resource_block.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
using ts::Bytes;

// A 320 x 200 GIF87a whose image data is literal codes alone, at the minimum code size
// given, and a clear code before the table fills.
Bytes literal_gif(int code_size, const Bytes& pixels) {
    const int colours = 1 << std::max(code_size, 1);
    Bytes gif = {'G', 'I', 'F', '8', '7', 'a', 64, 1, 200, 0};
    gif.push_back(uint8_t(0x80 | 0x70 | (std::max(code_size, 1) - 1)));
    gif.insert(gif.end(), {0, 0});
    for (int i = 0; i < colours; ++i)
        gif.insert(gif.end(), {uint8_t(i * 255 / (colours - 1)), uint8_t(i * 37), 90});
    gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 64, 1, 200, 0, 0, uint8_t(code_size)});
    Bytes data;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code, int width) {
        bits |= code << count;
        count += width;
        for (; count >= 8; count -= 8, bits >>= 8) data.push_back(uint8_t(bits));
    };
    // giflib's schedule: the width grows once the codes read since the clear code pass
    // the width's reach. From code size 2 on it is every decoder's; at code size 1 the
    // width grows after the first code.
    const uint32_t clear = 1u << code_size;
    uint32_t running = clear + 2;
    int width = code_size + 1;
    put(clear, width);
    for (const uint8_t p : pixels) {
        put(p, width);
        if (++running > (1u << width) && width < 12) ++width;
        if (running >= 4094) {
            put(clear, width);
            running = clear + 2;
            width = code_size + 1;
        }
    }
    put(clear + 1, width);
    if (count > 0) data.push_back(uint8_t(bits));
    for (std::size_t at = 0; at < data.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, data.size() - at);
        gif.push_back(uint8_t(n));
        gif.insert(gif.end(), data.begin() + std::ptrdiff_t(at),
                   data.begin() + std::ptrdiff_t(at + n));
    }
    gif.insert(gif.end(), {0, ';'});
    return gif;
}

// The packed show's screen as the show's own reader draws it, and its palette.
struct Drawn {
    Bytes pixels;
    std::array<uint8_t, 768> palette{};
};
Drawn draw(const std::string& show) {
    host::HeadlessHost host;
    host.echo_errors = false;
    auto machine = std::make_unique<pc::Pc>(host);
    auto s = std::make_unique<presentation::Show>();
    machine->set_arguments({show});
    pc::run_program([&] {
        presentation::read_resource_block(*s, *machine);
        return 0;
    });
    EXPECT_EQ(s->picture_fault, presentation::PictureFault::None) << show;
    Drawn d;
    d.pixels.assign(machine->frame_buffer().begin(), machine->frame_buffer().begin() + 64000);
    std::copy(s->palette.begin(), s->palette.begin() + 768, d.palette.begin());
    return d;
}

TEST(PackCodeSize, TheShowDrawsWhatGiflibReadsAtEveryCodeSize) {
    ts::ScratchDir dir;
    const std::string player = dir.file("player");
    ts::write_file(player, Bytes(4096, 0x90));
    for (int size = 1; size <= 8; ++size) {
        const int colours = 1 << size;
        Bytes pixels(320 * 200);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i / 7 + i / 320) % std::size_t(colours));
        const Bytes gif = literal_gif(size, pixels);
        const ts::GifReference ref = ts::giflib_decode(gif);
        ASSERT_TRUE(ref.complete) << "giflib reads code size " << size;
        ASSERT_EQ(ref.pixels, pixels) << size;

        const std::string picture = dir.file("p" + std::to_string(size) + ".gif");
        const std::string show = dir.file("show" + std::to_string(size));
        ts::write_file(picture, gif);
        const ts::Ran r = ts::run_showtool(
            {"pack", "-v", "--player", player, "--picture", picture, "--all-colours", "-o", show});
        ASSERT_EQ(r.status, 0) << r.err;
        // The show's decoder takes 2 to 8; a picture of code size 1 is converted.
        const bool as_it_is = r.err.find("used as it is") != std::string::npos;
        EXPECT_EQ(as_it_is, size >= 2) << size << ": " << r.err;

        const Drawn drawn = draw(show);
        const showtool::ShowFile packed = showtool::read_show(show);
        const std::span<const uint8_t> at = showtool::show_picture(packed);
        const ts::GifReference back = ts::giflib_decode(Bytes(at.begin(), at.end()));
        // Whatever pack wrote, the show draws what giflib reads of it...
        ASSERT_TRUE(back.complete) << size;
        EXPECT_EQ(drawn.pixels, back.pixels) << size;
        // ... and that is the picture given, in its colours.
        std::size_t off = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const ts::Rgb want = (*ref.global)[pixels[i]];
            const uint8_t* got = &drawn.palette[std::size_t(drawn.pixels[i]) * 3];
            off += std::abs(int(got[0]) - want.r / 4) > 2 ||
                   std::abs(int(got[1]) - want.g / 4) > 2 || std::abs(int(got[2]) - want.b / 4) > 2;
        }
        EXPECT_EQ(off, 0u) << size;

        // info sees the difference where pack would have trusted the picture wrongly.
        const ts::Ran i = ts::run_showtool({"info", show});
        EXPECT_EQ(i.out.find("the show "), std::string::npos) << i.out;
    }
}

// A show whose picture the show's decoder refuses but giflib reads: info says so.
TEST(PackCodeSize, InfoSaysWhereTheShowDrawsAPictureOtherwise) {
    ts::ScratchDir dir;
    Bytes pixels(320 * 200);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 3 == 0);
    ts::BlockFields fields;
    fields.name = "s.stm";
    fields.name_length = 5;
    fields.picture = literal_gif(1, pixels);
    const std::string show = dir.file("show");
    ts::write_file(show, ts::attach_block(Bytes(64, 0x90), ts::layout_block(fields)));
    const ts::Ran r = ts::run_showtool({"info", show});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("the show finds a fault that giflib does not: the picture's image data "
                         "is damaged"),
              std::string::npos)
        << r.out;
}

} // namespace
