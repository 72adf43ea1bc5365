// What read_picture says stopped a picture: the first fault, or none for every
// stream that draws whole, however odd (extensions, several images, bytes after the
// terminator, no colour table, no end code).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "display/display.h"
#include "host/headless.h"
#include "presentation/picture.h"
#include "support/show_files.h"

namespace {

using namespace test_support;
using presentation::PictureFault;

PictureFault fault_of(const Bytes& stream) {
    ScratchDir dir;
    write_file(dir.file("picture.gif"), stream);
    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc pc{host};
    presentation::Show show;
    display::enter_graphics_mode(pc);
    const int file = pc.file_open(dir.file("picture.gif").c_str());
    EXPECT_GE(file, 0);
    const PictureFault fault = presentation::read_picture(show, pc, file);
    pc.file_close(file);
    EXPECT_EQ(host.errors, ""); // telling is the driver's
    return fault;
}

GifDesign design(int width, int height, int colours) {
    GifDesign d;
    d.global_colours = grey_ramp(colours);
    d.images.push_back({0, 0, width, height, false, {}, pattern_pixels(width, height, colours)});
    return d;
}

// The offset of the zero count that closes the first image's data.
std::size_t data_end(const Bytes& gif) {
    std::size_t at = image_offset(gif) + 11;
    while (gif[at] != 0) at += gif[at] + 1u;
    return at;
}

TEST(PictureFault, EachStreamGivesItsFirstFault) {
    const Bytes whole = make_gif(design(320, 200, 16));
    const std::size_t image = image_offset(whole);
    GifDesign two = design(64, 32, 4);
    two.images.push_back(two.images[0]);
    GifDesign extension = design(64, 32, 4);
    extension.extensions = {{0xFE, Bytes(300, 'c')}};
    const Bytes with_comment = make_gif(extension); // the comment begins at 13 + 12
    // giflib writes no image without a colour table; this one's is taken out.
    Bytes bare = make_gif(design(64, 32, 4));
    bare[10] &= 0x7F;
    bare.erase(bare.begin() + 13, bare.begin() + 13 + 12);
    struct Case {
        const char* name;
        Bytes stream;
        PictureFault fault;
    };
    auto edited = [&](auto change) {
        Bytes b = whole;
        change(b);
        return b;
    };
    auto first = [&](std::size_t n) {
        return Bytes(whole.begin(), whole.begin() + std::ptrdiff_t(n));
    };
    const Case cases[] = {
        {"whole", whole, PictureFault::None},
        {"two images", make_gif(two), PictureFault::None},
        {"an extension first", with_comment, PictureFault::None},
        {"no colour table", bare, PictureFault::None},
        {"bytes after the terminator", edited([](Bytes& b) { b.insert(b.end(), 500, 0x2C); }),
         PictureFault::None},
        // The image is whole: only the closing zero count and the terminator are gone.
        {"no zero count, no terminator", first(data_end(whole)), PictureFault::None},
        {"empty", {}, PictureFault::EndsEarly},
        {"header cut short", first(12), PictureFault::EndsEarly},
        {"colour table cut short", first(13 + 20), PictureFault::EndsEarly},
        {"descriptor cut short", first(image + 4), PictureFault::EndsEarly},
        {"no code size", first(image + 10), PictureFault::EndsEarly},
        {"raster cut in half", first(image + (whole.size() - image) / 2), PictureFault::EndsEarly},
        {"extension cut short", Bytes(with_comment.begin(), with_comment.begin() + 13 + 12 + 100),
         PictureFault::EndsEarly},
        {"GIF89a", edited([](Bytes& b) { b[4] = '9'; }), PictureFault::NotGif87a},
        {"lower-case signature", edited([](Bytes& b) { b[0] = 'g'; }), PictureFault::NotGif87a},
        {"a code above next", edited([&](Bytes& b) { b[image + 12] = 0xFF; }),
         PictureFault::Damaged},
        {"code size 12", edited([&](Bytes& b) { b[image + 10] = 12; }), PictureFault::Damaged},
        {"terminator before any image", edited([&](Bytes& b) { b[image] = 0x3B; }),
         PictureFault::NoImage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(int(fault_of(c.stream)), int(c.fault));
    }
}

// Real pictures that giflib reads whole give no fault; others are not GIF87a. (A
// picture of no pixels, which giflib reads "whole", is not held to it.)
TEST(PictureFault, CorpusPicturesThatDecodeWholeGiveNone) {
    const std::filesystem::path root = std::filesystem::path(MUSICSHOW_CORPUS) / "pictures";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    int whole = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file() || e.path().extension() != ".gif") continue;
        SCOPED_TRACE(e.path().filename().string());
        const Bytes stream = read_file(e.path().string());
        const GifReference ref = giflib_decode(stream);
        const PictureFault fault = fault_of(stream);
        if (ref.version != "GIF87a") {
            EXPECT_EQ(int(fault), int(PictureFault::NotGif87a));
        } else if (ref.complete && !ref.pixels.empty()) {
            EXPECT_EQ(int(fault), int(PictureFault::None));
            ++whole;
        }
    }
    EXPECT_GT(whole, 0);
}

TEST(PictureFault, EveryFaultHasItsWordsAndNoneHasNone) {
    EXPECT_EQ(presentation::picture_fault_reason(PictureFault::None), nullptr);
    for (PictureFault f : {PictureFault::Missing, PictureFault::NotGif87a, PictureFault::EndsEarly,
                           PictureFault::Damaged, PictureFault::NoImage}) {
        const char* words = presentation::picture_fault_reason(f);
        ASSERT_NE(words, nullptr) << int(f);
        EXPECT_EQ(std::string(words).rfind("the ", 0), 0u) << words;
    }
}

} // namespace
