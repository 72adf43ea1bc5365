/*
 * Feeds GIF streams to read_picture on a headless machine and checks the frame buffer, the show's
 * palette, the DAC and the console text. PictureRun holds one machine for one stream.
 * expected_frame and expected_palette compute the result straight from the design, without any
 * decoding. The first half takes streams made by giflib, some of them cut or edited. The second
 * half packs codes bit by bit, to reach decoder states that an encoder would not produce on
 * demand. Last come real pictures, held against giflib's own decoding.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "display/display.h"
#include "host/headless.h"
#include "presentation/picture.h"
#include "support/show_files.h"

namespace {

using namespace test_support;

// One machine in mode 13h, screen off, as the driver leaves it before the picture.
struct PictureRun {
    ScratchDir dir;
    host::HeadlessHost host;
    // Built from host, so host has to stay declared above it.
    pc::Pc pc{host};
    presentation::Show show;
    // The DAC as the mode set left it. A test that expects no palette to be loaded compares
    // against this, not against zeros.
    std::array<uint8_t, 768> mode_dac{};

    PictureRun() {
        display::enter_graphics_mode(pc);
        mode_dac = pc.dac();
    }
    // Returns void because ASSERT_GE needs it. A failed open leaves only this function: the
    // calling test runs on and checks a machine that has read nothing.
    void run_file(const std::string& path) {
        int file = pc.file_open(path.c_str());
        ASSERT_GE(file, 0) << path;
        presentation::read_picture(show, pc, file);
        pc.file_close(file);
    }
    void run(const Bytes& stream) {
        write_file(dir.file("picture.gif"), stream);
        run_file(dir.file("picture.gif"));
    }
    // Copies the whole 65,536-byte window, not just the 64,000 visible pixels, so that stray
    // writes past the screen show up in a comparison.
    Bytes frame() const { return Bytes(pc.frame_buffer().begin(), pc.frame_buffer().end()); }
};

// Pixels one after another from offset 0, the index wrapping at 65,536.
Bytes expected_frame(const Bytes& pixels) {
    // Bytes that no pixel reaches are expected to be 0, as the mode set leaves them. With 320x240
    // there are 76,800 pixels, so the last 11,264 replace those at offsets 0 to 11,263.
    Bytes frame(65536, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i) frame[i & 0xFFFF] = pixels[i];
    return frame;
}

// The stream has 8-bit components and the DAC takes 6 bits, hence the shift by two: 255 becomes 63
// and 3 becomes 0. Entries past the end of the table stay black. At most 256 colours fit.
std::array<uint8_t, 768> expected_palette(const std::vector<Rgb>& colours) {
    std::array<uint8_t, 768> p{};
    for (std::size_t i = 0; i < colours.size(); ++i) {
        p[3 * i] = colours[i].r >> 2;
        p[3 * i + 1] = colours[i].g >> 2;
        p[3 * i + 2] = colours[i].b >> 2;
    }
    return p;
}

GifDesign one_image(int width, int height, int colours, bool interlace = false) {
    GifDesign design;
    design.global_colours = grey_ramp(colours);
    design.images.push_back(
        {0, 0, width, height, interlace, {}, pattern_pixels(width, height, colours)});
    return design;
}

// ---------------------------------------------------------------- streams from giflib

TEST(Picture, TwoEntryTableConvertsComponentsAndBlacksOutTheRest) {
    PictureRun r;
    GifDesign design = one_image(320, 200, 2);
    design.global_colours = {{255, 3, 128}, {4, 7, 252}};
    r.run(make_gif(design));
    std::array<uint8_t, 768> palette{};
    // 255, 3, 128 shifted right by two give 63, 0, 32, and 4, 7, 252 give 1, 1, 63. The 3 and the
    // 7 show that the low bits are dropped, not rounded.
    palette[0] = 63, palette[1] = 0, palette[2] = 32;
    palette[3] = 1, palette[4] = 1, palette[5] = 63;
    EXPECT_EQ(r.show.palette, palette);
    EXPECT_EQ(r.pc.dac(), palette);
    EXPECT_EQ(r.frame(), expected_frame(design.images[0].pixels));
}

// Streams that draw the first image's pixels in stream order at offset 0, whatever
// the image's place, size, interlacing or the blocks around it.
TEST(Picture, DrawsFirstImageInStreamOrder) {
    struct Case {
        const char* name;
        GifDesign design;
    };
    std::vector<Case> cases;
    cases.push_back({"320x200 in 256 colours", one_image(320, 200, 256)});
    // There is no step to the next screen line: the second picture row starts at offset 100, still
    // on the first screen line, so the 3,000 pixels fill nine lines and 120 pixels of the tenth.
    cases.push_back({"narrower picture wraps at 320", one_image(100, 30, 16)});
    cases.push_back({"interlaced rows in stream order", one_image(320, 200, 64, true)});
    cases.push_back({"more than 65,536 pixels wrap to 0", one_image(320, 240, 128)});
    {
        GifDesign s = one_image(320, 200, 32);
        // The image sits at 17, 9 inside a 320x200 screen, yet its first pixel is expected at
        // offset 0 and its second row at offset 200.
        s.images[0].left = 17, s.images[0].top = 9, s.images[0].width = 200;
        s.images[0].height = 100;
        s.images[0].pixels = pattern_pixels(200, 100, 32);
        cases.push_back({"position not honoured", s});
    }
    {
        GifDesign s = one_image(64, 64, 8);
        // The 768 bytes of the local table have to be stepped over to find the code size. The
        // palette must still come from the global table of eight colours.
        s.images[0].local_colours = grey_ramp(256);
        s.images[0].pixels = pattern_pixels(64, 64, 256, 7);
        cases.push_back({"local table skipped", s});
    }
    {
        GifDesign s = one_image(64, 64, 16);
        // With neither table used, the show's palette stays zero and the DAC keeps the colours of
        // the mode set.
        s.global_colours.clear();
        s.images[0].local_colours = grey_ramp(16);
        cases.push_back({"no global table", s});
    }
    {
        GifDesign s = one_image(80, 50, 16);
        s.extensions.push_back({COMMENT_EXT_FUNC_CODE, Bytes(600, 'c')}); // three sub-blocks
        s.extensions.push_back({GRAPHICS_EXT_FUNC_CODE, Bytes{0, 0, 0, 0}});
        cases.push_back({"extensions before the image", s});
    }
    {
        GifDesign s = one_image(40, 20, 4);
        // Covers the same 800 offsets with colour 3, so drawing it would overwrite the first image
        // and fail the comparison.
        s.images.push_back({0, 0, 40, 20, false, {}, Bytes(800, 3)});
        cases.push_back({"second image after an end code not drawn", s});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRun r;
        r.run(make_gif(c.design));
        EXPECT_EQ(r.frame(), expected_frame(c.design.images[0].pixels));
        if (c.design.global_colours.empty()) {
            EXPECT_EQ(r.show.palette, (std::array<uint8_t, 768>{}));
            EXPECT_EQ(r.pc.dac(), r.mode_dac);
        } else {
            EXPECT_EQ(r.show.palette, expected_palette(c.design.global_colours));
            EXPECT_EQ(r.pc.dac(), r.show.palette);
        }
        EXPECT_EQ(r.host.console, "");
    }
}

// Past 65,536 pixels the index wraps and earlier pixels are overwritten; strings that
// end right at the wrap, or cross it, must still come out whole. Several seeds, so
// that some string ends exactly at offset 65,535.
TEST(Picture, PixelsPastTheWindowWrapToZero) {
    for (uint32_t seed = 1; seed <= 12; ++seed) {
        GifDesign design = one_image(320, 240, 256);
        // The colour count goes from 20 for seed 1 to 229 for seed 12, which varies the string
        // lengths and so where they fall against the wrap.
        design.images[0].pixels = pattern_pixels(320, 240, 1 + int(seed * 19 % 255), seed);
        PictureRun r;
        r.run(make_gif(design));
        EXPECT_EQ(r.frame(), expected_frame(design.images[0].pixels)) << "seed " << seed;
    }
}

// A stream that giflib would accept but the show must not draw from.
TEST(Picture, RefusedStreamsLoadAndDrawNothing) {
    Bytes gif89 = make_gif([] {
        GifDesign s = one_image(320, 200, 256);
        s.gif89 = true;
        return s;
    }());
    Bytes gif87 = make_gif(one_image(320, 200, 256));
    struct Case {
        const char* name;
        Bytes stream;
    };
    // Each stream fails within the 13-byte header; the cut one lacks just its last byte. The
    // palette, DAC and frame must therefore all be as they were before the call.
    const Case cases[] = {
        {"GIF89a", gif89},
        {"header cut short", Bytes(gif87.begin(), gif87.begin() + 12)},
        {"signature in lower case",
         [&] {
             Bytes b = gif87;
             b[0] = 'g';
             return b;
         }()},
        {"empty file", Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRun r;
        r.run(c.stream);
        EXPECT_EQ(r.frame(), Bytes(65536, 0));
        EXPECT_EQ(r.show.palette, (std::array<uint8_t, 768>{}));
        EXPECT_EQ(r.pc.dac(), r.mode_dac);
        EXPECT_EQ(r.host.console, "");
    }
}

TEST(Picture, ColourTableCutShortStaysUnconvertedAndDacUntouched) {
    PictureRun r;
    Bytes gif = make_gif(one_image(32, 32, 256));
    // Keeps the header and 300 of the table's 768 bytes, which is 100 whole colours.
    gif.resize(13 + 300);
    r.run(gif);
    // The bytes are expected as they stand in the file, not shifted down to 6 bits: conversion and
    // the DAC load come only after a complete table.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(r.show.palette[i], gif[13 + i]) << i;
    for (int i = 300; i < 768; ++i) ASSERT_EQ(r.show.palette[i], 0) << i;
    EXPECT_EQ(r.pc.dac(), r.mode_dac);
    EXPECT_EQ(r.frame(), Bytes(65536, 0));
}

TEST(Picture, DescriptorCutShortGivesTheMessageAndDrawsNothing) {
    // Nine descriptor bytes follow the comma, so these keep none, some, and all but one.
    for (std::size_t kept : {0, 5, 8}) {
        PictureRun r;
        GifDesign design = one_image(320, 200, 16);
        Bytes gif = make_gif(design);
        std::size_t at = image_offset(gif);
        gif.resize(at + 1 + kept);
        r.run(gif);
        EXPECT_EQ(r.host.console, " !file stopped in image descriptor\n") << kept;
        // The global table comes before the descriptor, so it has already been converted when the
        // stream ends.
        EXPECT_EQ(r.show.palette, expected_palette(design.global_colours));
        EXPECT_EQ(r.frame(), Bytes(65536, 0));
    }
}

// A code size outside 2 to 8 draws nothing and the parse goes on with the next byte,
// here the "," of a good image.
TEST(Picture, CodeSizeOutOfRangeSkippedAndParseGoesOn) {
    // The values just outside the range on both sides, and one farther off.
    for (uint8_t bad : {uint8_t(0), uint8_t(1), uint8_t(9), uint8_t(12)}) {
        PictureRun r;
        GifDesign design = one_image(50, 40, 16);
        Bytes gif = make_gif(design);
        std::size_t at = image_offset(gif);
        // A complete descriptor without a local table, then the bad code size and no data. The
        // byte after it is the good image's comma, so a decoder that read even one byte before
        // refusing would lose that image.
        Bytes bogus{0x2C, 0, 0, 0, 0, 40, 0, 30, 0, 0, bad};
        gif.insert(gif.begin() + std::ptrdiff_t(at), bogus.begin(), bogus.end());
        r.run(gif);
        EXPECT_EQ(r.frame(), expected_frame(design.images[0].pixels)) << int(bad);
    }
}

// Removing the leading clear code shifts the whole bit stream; the decoder starts in
// the state a clear code gives, so the pixels are the same.
TEST(Picture, FirstCodeARootDecodesNormally) {
    GifDesign design = one_image(320, 200, 256);
    Bytes gif = make_gif(design);
    // Skips the comma and the nine descriptor bytes to reach the code size byte.
    std::size_t at = image_offset(gif) + 10;
    const int code_size = gif[at];
    Bytes data;
    std::size_t p = at + 1;
    // Joins the sub-blocks into one run of bytes, as codes cross their borders. Afterwards p
    // stands on the closing zero count, which is copied back later together with the terminator.
    for (; gif[p] != 0; p += gif[p] + 1u)
        data.insert(data.end(), &gif[p + 1], &gif[p + 1 + gif[p]]);
    // The clear code is as wide as any first code, one bit more than the code size: nine bits
    // here, for code size 8.
    const int drop = code_size + 1;
    ASSERT_EQ((data[0] | data[1] << 8) & ((1 << drop) - 1), 1 << code_size)
        << "giflib starts with a clear code";
    Bytes shifted((data.size() * 8 - std::size_t(drop) + 7) / 8, 0);
    // Moves each set bit down by the dropped width, so bit 9 of the old data becomes bit 0 of the
    // new.
    for (std::size_t bit = std::size_t(drop); bit < data.size() * 8; ++bit)
        if (data[bit / 8] >> (bit % 8) & 1)
            shifted[(bit - drop) / 8] |= uint8_t(1 << ((bit - drop) % 8));
    Bytes out(gif.begin(), gif.begin() + std::ptrdiff_t(at + 1));
    // A sub-block's count is one byte, so the data is split again into pieces of at most 255.
    for (std::size_t i = 0; i < shifted.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, shifted.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), shifted.begin() + std::ptrdiff_t(i),
                   shifted.begin() + std::ptrdiff_t(i + n));
    }
    out.insert(out.end(), gif.begin() + std::ptrdiff_t(p), gif.end());
    PictureRun r;
    r.run(out);
    EXPECT_EQ(r.frame(), expected_frame(design.images[0].pixels));
}

// Data cut short anywhere: the pixels decoded so far stay, nothing else is written.
TEST(Picture, RasterCutShortKeepsWhatWasDrawn) {
    GifDesign design = one_image(320, 200, 256);
    design.images[0].pixels = pattern_pixels(320, 200, 255);
    for (auto& p : design.images[0].pixels) p = uint8_t(p + 1); // no pixel is 0
    Bytes gif = make_gif(design);
    // The count byte of the first sub-block: comma, nine descriptor bytes and code size come
    // before it.
    std::size_t data = image_offset(gif) + 11;
    // From the count byte alone, through one data byte, too short for a nine-bit code, to a stream
    // that lacks only its tail.
    for (std::size_t cut : {data + 1, data + 2, data + 300, data + 5000, gif.size() - 20}) {
        PictureRun r;
        r.run(Bytes(gif.begin(), gif.begin() + std::ptrdiff_t(cut)));
        Bytes frame = r.frame();
        // As no pixel is 0, the first zero marks where drawing stopped.
        std::size_t drawn = std::size_t(std::find(frame.begin(), frame.end(), 0) - frame.begin());
        EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + std::ptrdiff_t(drawn),
                               design.images[0].pixels.begin()))
            << cut;
        EXPECT_TRUE(std::all_of(frame.begin() + std::ptrdiff_t(drawn), frame.end(), [](uint8_t v) {
            return v == 0;
        })) << cut;
        // 64,000 would be the whole picture, so this makes sure that the cut really cost pixels.
        EXPECT_LT(drawn, 64000u) << cut;
    }
}

// ---------------------------------------------------------------- streams built by hand

// Codes with their widths, packed least significant bit first into sub-blocks.
Bytes raster(const std::vector<std::pair<int, int>>& codes) {
    // Codes 4, 1, 2 of three bits each give 4 + 8 + 128 = 0x8C, with one bit left over for the
    // next byte. A code must fit its width, or it spills into the one after it.
    Bytes data;
    uint32_t bits = 0, count = 0;
    for (auto [code, width] : codes) {
        bits |= uint32_t(code) << count;
        count += uint32_t(width);
        while (count >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // The last byte is filled up with zero bits, which a decoder that has met no end code may read
    // as a further code.
    if (count) data.push_back(uint8_t(bits));
    Bytes out;
    for (std::size_t i = 0; i < data.size(); i += 255) {
        std::size_t n = std::min<std::size_t>(255, data.size() - i);
        out.push_back(uint8_t(n));
        out.insert(out.end(), data.begin() + std::ptrdiff_t(i),
                   data.begin() + std::ptrdiff_t(i + n));
    }
    out.push_back(0);
    return out;
}

// 64, 1 is the width 320, low byte first. The loop finds the smallest table size that holds the
// entries: 4 gives s = 1 and 12 table bytes, 256 gives s = 7 and 768. More than 256 entries do not
// fit the three-bit field.
Bytes header_with_table(int entries) {
    Bytes b{'G', 'I', 'F', '8', '7', 'a', 64, 1, 200, 0, 0, 0, 0};
    int s = 0;
    while ((2 << s) < entries) ++s;
    b[10] = uint8_t(0x80 | s);
    for (int i = 0; i < (2 << s) * 3; ++i) b.push_back(uint8_t(i));
    return b;
}

Bytes image(uint8_t code_size, const std::vector<std::pair<int, int>>& codes) {
    // The descriptor says 8x1 whatever the codes hold. The tests draw fewer or many more pixels
    // than that, since the codes alone decide how many are drawn.
    Bytes b{0x2C, 0, 0, 0, 0, 8, 0, 1, 0, 0, code_size};
    Bytes data = raster(codes);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

TEST(Picture, HandBuiltCodeStreams) {
    constexpr int C = 4, E = 5; // code size 2: clear 4, end 5, first free code 6
    struct Case {
        const char* name;
        // Each code with the width the decoder will expect at that point. A wrong width here would
        // shift every code after it.
        std::vector<std::pair<int, int>> codes;
        Bytes pixels;
    };
    // In the last case 1, 2 and 3 add entries 6 ("1 2") and 7 ("2 3"). The next free code is then
    // 8, the limit of three bits, so from there codes take four. The 0 adds entry 8 ("3 0"), which
    // the following code draws. The first code after a clear adds nothing, having no string before
    // it.
    const Case cases[] = {
        {"plain", {{C, 3}, {1, 3}, {2, 3}, {3, 3}, {E, 4}}, {1, 2, 3}},
        {"string of a table code", {{C, 3}, {1, 3}, {2, 3}, {6, 3}, {E, 4}}, {1, 2, 1, 2}},
        {"code equal to next", {{C, 3}, {1, 3}, {6, 3}, {E, 3}}, {1, 1, 1}},
        {"code equal to next right after clear", {{C, 3}, {6, 3}, {1, 3}, {E, 3}}, {}},
        {"code equal to next at the start", {{6, 3}, {1, 3}, {E, 3}}, {}},
        {"code above next", {{C, 3}, {1, 3}, {7, 3}, {2, 3}, {E, 3}}, {1}},
        {"clear in the middle: old entries unused",
         {{C, 3}, {1, 3}, {2, 3}, {C, 3}, {3, 3}, {6, 3}, {E, 3}},
         {1, 2, 3, 3, 3}},
        {"end code stops at once", {{C, 3}, {2, 3}, {E, 3}, {1, 3}, {1, 3}}, {2}},
        {"width grows at the limit",
         {{C, 3}, {1, 3}, {2, 3}, {3, 3}, {0, 4}, {8, 4}, {E, 4}},
         {1, 2, 3, 0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureRun r;
        Bytes stream = header_with_table(4);
        Bytes img = image(2, c.codes);
        stream.insert(stream.end(), img.begin(), img.end());
        stream.push_back(0x3B);
        r.run(stream);
        EXPECT_EQ(r.frame(), expected_frame(c.pixels));
    }
}

// A table that reaches 4096 entries takes no more and keeps 12-bit codes until a
// clear code. Roots cycle 0 to 3 so that entry 4095 ("1 2") differs from what a code
// equal to next would give ("2 2").
TEST(Picture, FullTableAddsNothingAndKeepsTwelveBitCodes) {
    constexpr int C = 4, E = 5;
    std::vector<std::pair<int, int>> codes{{C, 3}};
    Bytes pixels;
    int next = 6, width = 3;
    for (int k = 0; next < 4096; ++k) {
        codes.push_back({k % 4, width});
        pixels.push_back(uint8_t(k % 4));
        // Mirrors the decoder's table: the first root adds no entry, each later one adds one. Next
        // reaches 8 and the width becomes 4, and so on up to 12, where it stays. The loop ends
        // after 4,091 roots with next at 4096.
        if (k > 0 && ++next == 1 << width && width < 12) ++width;
    }
    ASSERT_EQ(width, 12);
    // Entry 4095 is drawn twice with a root between, so an entry added to the full table in its
    // place would change the second string.
    for (auto [code, string] :
         std::vector<std::pair<int, Bytes>>{{4095, {1, 2}}, {3, {3}}, {4095, {1, 2}}}) {
        codes.push_back({code, 12});
        pixels.insert(pixels.end(), string.begin(), string.end());
    }
    // The clear code itself is still 12 bits wide; after it the width is back to three. Code 6 is
    // then equal to next and gives "2 2", not its old string "0 1".
    codes.insert(codes.end(), {{C, 12}, {2, 3}, {6, 3}, {E, 3}});
    pixels.insert(pixels.end(), {2, 2, 2});

    PictureRun r;
    Bytes stream = header_with_table(4);
    Bytes img = image(2, codes);
    stream.insert(stream.end(), img.begin(), img.end());
    stream.push_back(0x3B);
    r.run(stream);
    EXPECT_EQ(r.frame(), expected_frame(pixels));
}

// An image whose data ends without an end code makes the decoder take the zero count
// while it looks for more bits; the next image is then reached and drawn from 0.
TEST(Picture, SecondImageDrawnOverFirstWhenFirstHasNoEndCode) {
    PictureRun r;
    Bytes stream = header_with_table(16);
    // Twelve bits leave four zero bits in the second byte. The width has grown to four by then, so
    // they decode as a pixel 0 at offset 3, which looks the same as blank.
    Bytes first = image(2, {{4, 3}, {1, 3}, {2, 3}, {3, 3}});
    Bytes second = image(4, {{16, 5}, {9, 5}, {9, 5}, {17, 5}});
    stream.insert(stream.end(), first.begin(), first.end());
    stream.insert(stream.end(), second.begin(), second.end());
    stream.push_back(0x3B);
    r.run(stream);
    // Only two pixels are drawn the second time, so the first image's 3 at offset 2 survives.
    EXPECT_EQ(r.frame(), expected_frame({9, 9, 3}));
}

// Whatever the raster bytes hold, nothing is written outside the frame buffer or the
// tables (the sanitizer build checks), and the parse ends.
TEST(Picture, GarbageRasterDataStaysInBounds) {
    uint32_t s = 12345;
    for (int round = 0; round < 200; ++round) {
        Bytes stream = header_with_table(256);
        stream.insert(stream.end(), {0x2C, 0, 0, 0, 0, 64, 1, 200, 0, 0});
        // Runs through every accepted code size, 2 to 8.
        stream.push_back(uint8_t(2 + round % 7));
        for (int block = 0; block < 40; ++block) {
            s = s * 1664525u + 1013904223u;
            // Never 0, so no block closes the data early. After the last block the stream just
            // ends, with neither zero count nor terminator.
            auto n = uint8_t(1 + (s >> 24) % 255);
            stream.push_back(n);
            for (int i = 0; i < n; ++i) {
                s = s * 1664525u + 1013904223u;
                // Few codes high enough to stop the decoder early.
                stream.push_back(uint8_t((s >> 24) & (round % 2 ? 0xFF : 0x3F)));
            }
        }
        PictureRun r;
        r.run(stream);
        // 35 is the length of the descriptor message with its line end, so it may appear at most
        // once.
        EXPECT_LE(r.host.console.size(), 35u);
    }
}

// ---------------------------------------------------------------- real files

TEST(Picture, CorpusPicturesDecodeAsGiflibDecodesThem) {
    const std::filesystem::path root = std::filesystem::path(MUSICSHOW_CORPUS) / "pictures";
    if (!std::filesystem::exists(root)) GTEST_SKIP() << "no corpus at " << root;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".gif") files.push_back(e.path());
    // Directory order is not specified; sorting makes each run take the files in the same order.
    std::sort(files.begin(), files.end());
    // A corpus directory without pictures fails here, where otherwise the test would pass with
    // nothing checked.
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.filename().string());
        const Bytes stream = read_file(path.string());
        const GifReference ref = giflib_decode(stream);
        PictureRun r;
        r.run_file(path.string());
        if (ref.version != "GIF87a") {
            EXPECT_EQ(r.frame(), Bytes(65536, 0));
            EXPECT_EQ(r.show.palette, (std::array<uint8_t, 768>{}));
            EXPECT_EQ(r.pc.dac(), r.mode_dac);
            continue;
        }
        if (ref.global) {
            EXPECT_EQ(r.show.palette, expected_palette(*ref.global));
            EXPECT_EQ(r.pc.dac(), r.show.palette);
        } else {
            EXPECT_EQ(r.show.palette, (std::array<uint8_t, 768>{}));
            EXPECT_EQ(r.pc.dac(), r.mode_dac);
        }
        if (ref.complete) {
            EXPECT_EQ(r.frame(), expected_frame(ref.pixels));
        } else {
            // A stream that giflib gives up on: whatever was drawn agrees with it.
            Bytes frame = r.frame();
            // A 0 in the frame may be an undrawn byte or a pixel of colour 0, so only other values
            // can be compared. The bound keeps the index inside the frame, as the reference pixels
            // do not wrap.
            for (std::size_t i = 0; i < ref.pixels.size() && i < 65536; ++i)
                if (frame[i] != 0) {
                    ASSERT_EQ(frame[i], ref.pixels[i]) << i;
                }
        }
    }
}

TEST(Picture, ReadByteGivesMinusOneAtTheEnd) {
    ScratchDir dir;
    write_file(dir.file("two"), Bytes{0xFF, 0x00});
    host::HeadlessHost host;
    pc::Pc pc{host};
    int file = pc.file_open(dir.file("two").c_str());
    // 0xFF must come back as 255: sign-extended it would be -1 and look like the end of the file.
    EXPECT_EQ(presentation::read_byte(pc, file), 255);
    EXPECT_EQ(presentation::read_byte(pc, file), 0);
    EXPECT_EQ(presentation::read_byte(pc, file), -1);
    pc.file_close(file);
}

} // namespace
