// Damaged and oversized pictures: pack refuses each with its fault in words, info
// describes each, and neither sizes anything from a header before checking it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/gif_read.h"
#include "host/headless.h"
#include "info/info.h"
#include "pack/pack.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using ts::Bytes;

// ---------------------------------------------------------------- fixtures

// A whole GIF of 8 x 8 pixels in four colours, written by giflib.
Bytes small_gif(bool gif89 = false, bool interlaced = false) {
    // Eight by eight pixels keep the file so small that tests can try a cut or a flip at each
    // byte. The four colours take 12 bytes after the 13-byte header and screen descriptor, and the
    // fixed offsets below count on that.
    ts::GifDesign d;
    d.gif89 = gif89;
    d.screen_width = d.screen_height = 8;
    d.global_colours = ts::grey_ramp(4);
    if (gif89) d.extensions.push_back({0xF9, Bytes{0x01, 0, 0, 3}}); // entry 3 transparent
    d.images.push_back({0, 0, 8, 8, interlaced, {}, ts::pattern_pixels(8, 8, 4)});
    return ts::make_gif(d);
}

void put16(Bytes& b, std::size_t at, uint16_t v) {
    // GIF numbers are stored low byte first: 4097 (0x1001) becomes 01 10. Both at and at + 1 must
    // lie inside b.
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// The first image's descriptor begins one past its ','.
std::size_t descriptor(const Bytes& gif) {
    return ts::image_offset(gif) + 1;
}

Bytes with_screen(uint16_t w, uint16_t h) {
    Bytes g = small_gif();
    // The screen's width stands at byte 6, after the six letters of the signature, and its height
    // at 8. The image stays as it was, so only the screen's claim changes.
    put16(g, 6, w);
    put16(g, 8, h);
    return g;
}

Bytes with_image_size(uint16_t w, uint16_t h) {
    Bytes g = small_gif();
    // The left and top edges take the descriptor's first four bytes, so the width is at 4 and the
    // height at 6. The data is not touched and no longer matches the size claimed.
    put16(g, descriptor(g) + 4, w);
    put16(g, descriptor(g) + 6, h);
    return g;
}

// The first image's data (after its code size) replaced by `blocks`, then the trailer.
Bytes with_image_data(Bytes g, const Bytes& blocks) {
    // Keeps the nine descriptor bytes and the code size, ten in all. This holds for an image
    // without a local table, as small_gif makes it. blocks must bring its own length bytes and the
    // closing 0.
    g.resize(descriptor(g) + 10);
    g.insert(g.end(), blocks.begin(), blocks.end());
    g.push_back(';');
    return g;
}

Bytes with_byte(Bytes b, std::size_t at, uint8_t v) {
    b[at] = v;
    return b;
}

// The screen's four colours taken out, so that no image has a colour table.
Bytes without_global_table(Bytes g) {
    // Clearing the flags says there is no table, and the erase takes out its 4 * 3 = 12 bytes.
    // Both steps are needed: colours left in place would be read as the start of a block.
    g[10] = 0;
    g.erase(g.begin() + 13, g.begin() + 13 + 12);
    return g;
}

Bytes cut(Bytes b, std::size_t n) {
    // n must not exceed the size, or resize would append zeros instead of cutting.
    b.resize(n);
    return b;
}

// A second image after the first, whose descriptor claims `w` x `h`.
Bytes with_second_image(uint16_t w, uint16_t h) {
    Bytes g = small_gif();
    // A reader stops at the trailer, so it has to go before the image is added. The new bytes
    // bring their own ';'.
    g.pop_back(); // the trailer
    const Bytes image{
        ',', 0, 0,    0,    0, uint8_t(w), uint8_t(w >> 8), uint8_t(h), uint8_t(h >> 8), 0,
        2,   2, 0x4C, 0x01, 0, ';'};
    g.insert(g.end(), image.begin(), image.end());
    return g;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(data.size() >> s));
    const std::size_t from = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // from was taken after the length, so the checksum covers type and data only, as PNG asks.
    // With a right checksum the declared size, not a broken chunk, is what a reader has to object
    // to.
    const uLong crc = crc32(0, png.data() + from, uInt(png.size() - from));
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(crc >> s));
}

// A PNG whose header declares w x h grey pixels, with a few bytes of image data.
Bytes png_declaring(uint32_t w, uint32_t h) {
    Bytes png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    Bytes idat(64);
    // size goes in as the room in idat and comes back as the bytes used, hence the resize below.
    // Sixteen raw bytes are far too few for 20000 x 20000 pixels, so that refusal has to come from
    // the header.
    uLongf size = uLongf(idat.size());
    const Bytes rows(16, 0);
    compress(idat.data(), &size, rows.data(), uLong(rows.size()));
    idat.resize(size);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", {});
    return png;
}

Bytes small_png(const ts::ScratchDir& dir) {
    std::vector<uint8_t> rgb(6 * 5 * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37);
    EXPECT_TRUE(host::write_png(dir.file("small.png"), rgb.data(), 6, 5));
    return ts::read_file(dir.file("small.png"));
}

std::string refusal(const Bytes& picture, const std::string& name = "in.pic") {
    // Only PackError is turned into a message. Another kind of exception passes through and fails
    // the test, which is how the cut and flip tests notice an ending that is neither a message nor
    // a picture.
    try {
        showtool::convert_picture(name, picture);
    } catch (const showtool::PackError& e) {
        return e.what();
    }
    return "taken";
}

// pack with a stand-in show program: its status, what it said, and whether it wrote.
struct PackRun {
    int status = 0;
    std::string said;
    bool wrote = false;
};

PackRun pack_picture(const ts::ScratchDir& dir, const std::string& picture) {
    ts::write_file(dir.file("player"), Bytes(4096, 0x90));
    // Callers reuse one folder, so the show of an earlier run is removed first; otherwise wrote
    // could report that one.
    fs::remove(dir.file("show"));
    PackRun r;
    const ts::Ran ran =
        ts::run_showtool("pack", {"--picture", picture, "--player", dir.file("player"), "--song",
                                  "x.stm", "-o", dir.file("show")});
    r.status = ran.status;
    r.said = ran.err;
    r.wrote = fs::exists(dir.file("show"));
    return r;
}

// ---------------------------------------------------------------- pack

struct Refused {
    const char* name;
    Bytes picture;
    const char* said;
};

std::vector<Refused> refused_pictures() {
    const Bytes gif = small_gif();
    const std::size_t at = descriptor(gif);
    // at + 9 is the code size and at - 1 the ','. Cutting at 20 ends inside the colour table,
    // bytes 13 to 24; cutting the GIF89a at 27 leaves two bytes of the extension that begins at
    // 25. Byte 17 of the PNG belongs to the width, at 16 to 19, so changing it also leaves the
    // header's checksum wrong.
    return {
        {"screen of no rows", with_screen(185, 0), "is 185 x 0 pixels, which holds no picture"},
        {"screen 65535 x 65535", with_screen(65535, 65535),
         "its screen is 65535 x 65535 pixels, more than can be converted (at most 16,777,216 "
         "pixels, 64 MiB"},
        {"screen just past the limit", with_screen(4097, 4096), "4097 x 4096 pixels, more than"},
        {"image 65535 x 65535 on a small screen", with_image_size(65535, 65535),
         "image 1 is 65535 x 65535 pixels, more than can be converted"},
        {"second image 65535 x 65535", with_second_image(65535, 65535),
         "image 2 is 65535 x 65535 pixels"},
        {"first image of no pixels", with_image_data(with_image_size(0, 0), {0}),
         "its first image is 0 x 0 pixels, which shows nothing"},
        {"no image", with_byte(cut(gif, ts::image_offset(gif) + 1), ts::image_offset(gif), ';'),
         "holds no image"},
        {"no colour table", without_global_table(gif), "has no colour table"},
        {"code size 9", with_byte(gif, at + 9, 9), "image 1 has an LZW code size of 9, at most 8"},
        {"code size 255", with_byte(gif, at + 9, 255), "LZW code size of 255"},
        // Clear (4), a literal, then 7 where the next free code is 6; 3-bit codes.
        {"code above the next free code", with_image_data(gif, {2, 0xCC, 0x0B, 0}),
         "the first image's data is damaged or cut short at row 0 of 8"},
        {"data without its end of information", with_image_data(gif, {1, 0x0C, 0}),
         "the first image's data is damaged or cut short"},
        {"no trailer", cut(gif, gif.size() - 1), "after image 1 without its trailer"},
        {"cut inside the image data", cut(gif, at + 14), "damaged or cut short"},
        {"cut inside the descriptor", cut(gif, at + 4), "image 1's descriptor is damaged"},
        {"cut inside the colour table", cut(gif, 20), "screen descriptor or colour table"},
        {"unknown block", with_byte(gif, at - 1, 'X'), "before its first image"},
        {"GIF89a cut inside its extension", cut(small_gif(true), 27),
         "an extension block is damaged or cut short"},
        {"PNG of 20000 x 20000", png_declaring(20000, 20000),
         "is 20000 x 20000 pixels, more than can be converted"},
        {"PNG just past the limit", png_declaring(4096, 4097), "4096 x 4097 pixels, more than"},
        {"PNG with a damaged header", with_byte(png_declaring(8, 8), 17, 0x7F), "cannot read PNG"},
        {"not a picture", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o'}, "neither a PNG nor a GIF"},
    };
}

TEST(DamagedPictures, PackRefusesEachWithItsFaultAndWritesNothing) {
    ts::ScratchDir dir;
    for (const Refused& c : refused_pictures()) {
        SCOPED_TRACE(c.name);
        ts::write_file(dir.file("in.pic"), c.picture);
        const PackRun r = pack_picture(dir, dir.file("in.pic"));
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.wrote);
        EXPECT_NE(r.said.find("showtool pack: "), std::string::npos) << r.said;
        // The message must name the file as well as the fault.
        EXPECT_NE(r.said.find(dir.file("in.pic")), std::string::npos) << r.said;
        EXPECT_NE(r.said.find(c.said), std::string::npos) << r.said;
    }
}

TEST(DamagedPictures, OddCorpusGifsAreRefusedWithTheirFault) {
    const fs::path odd = fs::path(MUSICSHOW_CORPUS) / "pictures" / "odd";
    // The corpus pictures are optional, so the test is skipped without them and does not fail.
    if (!fs::is_directory(odd)) GTEST_SKIP() << "no corpus pictures at " << odd;
    ts::ScratchDir dir;
    const std::pair<const char*, const char*> cases[] = {
        {"zeroh87.gif", "its screen is 185 x 0 pixels, which holds no picture"},
        {"gif88a.gif", "the first image's data is damaged or cut short at row 0 of 3"},
    };
    for (const auto& [name, said] : cases) {
        SCOPED_TRACE(name);
        const PackRun r = pack_picture(dir, (odd / name).string());
        EXPECT_EQ(r.status, 1);
        EXPECT_FALSE(r.wrote);
        EXPECT_NE(r.said.find(said), std::string::npos) << r.said;
    }
}

TEST(DamagedPictures, TheSizeLimitIs64MiBAtFourBytesAPixel) {
    // 4096 * 4096 = 16,777,216 pixels at four bytes are exactly 64 MiB and still allowed. 65536 x
    // 256 has the same product, so the limit is on the area and not on a side. 65535 * 65535 =
    // 4,294,836,225 does not fit a signed 32-bit number, so the area needs a wider type.
    EXPECT_EQ(showtool::picture_size_refusal(4096, 4096), "");
    EXPECT_EQ(showtool::picture_size_refusal(65536, 256), "");
    EXPECT_NE(showtool::picture_size_refusal(4097, 4096), "");
    EXPECT_NE(showtool::picture_size_refusal(65535, 65535), "");
    // A screen at the limit is read, and its image (1 x 1) decoded, without a fault.
    Bytes g = with_image_size(1, 1);
    put16(g, 6, 4096);
    put16(g, 8, 4096);
    const showtool::GifFacts f = showtool::read_gif(with_image_data(g, {2, 0x4C, 0x01, 0}));
    EXPECT_EQ(f.fault, "");
    EXPECT_TRUE(f.first_whole);
    EXPECT_EQ(f.screen_width, 4096);
}

// Every cut of a whole GIF lacks at least its trailer, so each is refused; each byte
// flipped is refused in words or taken; none ends in anything else. (A picture taken
// is quantized, which costs; flips of the other GIF kinds are read by info's test.)
TEST(DamagedPictures, EveryCutAndEveryFlippedByteEndsInAMessageOrAPicture) {
    ts::ScratchDir dir;
    struct Source {
        const char* kind;
        Bytes bytes;
        bool flips;
    };
    const Source sources[] = {
        {"GIF87a", small_gif(), true},
        {"GIF89a", small_gif(true), false},
        {"interlaced", small_gif(false, true), false},
        {"PNG", small_png(dir), true},
    };
    for (const Source& s : sources) {
        SCOPED_TRACE(s.kind);
        // The whole source must be taken, or the refusals of its cuts would prove nothing.
        ASSERT_EQ(refusal(s.bytes), "taken");
        // For a cut PNG either outcome is accepted; only a cut GIF is required to be refused.
        const bool gif = s.bytes[0] == 'G';
        for (std::size_t n = 0; n < s.bytes.size(); ++n) {
            const std::string said = refusal(cut(s.bytes, n));
            if (gif) {
                EXPECT_NE(said, "taken") << "cut at " << n;
            }
            if (said != "taken") {
                EXPECT_NE(said.find("'in.pic'"), std::string::npos) << said;
            }
        }
        // Testing flips in the loop condition skips the loop for sources without it. The ~ turns
        // over all eight bits, so 0x47 becomes 0xB8.
        for (std::size_t at = 0; s.flips && at < s.bytes.size(); ++at) {
            const std::string said = refusal(with_byte(s.bytes, at, uint8_t(~s.bytes[at])));
            if (said != "taken") {
                EXPECT_NE(said.find("'in.pic'"), std::string::npos) << at << ": " << said;
            }
        }
    }
}

// ---------------------------------------------------------------- info

std::string info_picture_line(const ts::ScratchDir& dir, const Bytes& picture) {
    // Wraps picture in a show, runs info on it and returns what follows the picture label. Damaged
    // pictures must leave info's status at 0 too: it describes a fault and does not fail on it.
    ts::BlockFields f;
    f.name = "music.stm";
    f.name_length = uint8_t(f.name.size());
    f.picture = picture;
    ts::write_file(dir.file("show"), ts::attach_block(Bytes(4096, 0x90), ts::layout_block(f)));
    const ts::Ran info = ts::run_showtool("info", {dir.file("show")});
    EXPECT_EQ(info.status, 0) << info.err;
    const std::string& out = info.out;
    const std::size_t at = out.find("  picture: ");
    // Handing back the whole output makes the caller's search fail with something to read in the
    // report.
    if (at == std::string::npos) return "no picture line in: " + out;
    // The label has 11 characters: two blanks, the word, a colon and a blank. The text returned
    // ends before the next line break.
    return out.substr(at + 11, out.find('\n', at) - at - 11);
}

TEST(DamagedPictures, InfoNamesTheFaultOfTheShowsPicture) {
    ts::ScratchDir dir;
    const Bytes gif = small_gif();
    // Each text is a part to be found in the line. A screen of 185 x 0 stops the reading before an
    // image is counted, hence 0 images; damaged data is found after the image was counted, hence 1
    // image.
    const std::pair<Bytes, const char*> cases[] = {
        {gif, "GIF87a 8 x 8, 4 colours, 1 image"},
        {with_screen(185, 0),
         "GIF87a 185 x 0, 4 colours, 0 images, damaged: its screen is 185 x 0"},
        {with_image_size(65535, 65535),
         "(first 65535 x 65535), image 1 is 65535 x 65535 pixels, more than can be converted"},
        {with_image_data(gif, {2, 0xCC, 0x0B, 0}), "1 image, damaged: the first image's data"},
        {with_byte(gif, descriptor(gif) + 9, 12), "damaged: image 1 has an LZW code size of 12"},
        {cut(gif, gif.size() - 1), "damaged: it ends, or is damaged, after image 1"},
        {small_gif(true), "GIF89a 8 x 8, 4 colours, 1 image: the show draws nothing"},
        {Bytes{'h', 'e', 'l', 'l', 'o'}, "not a GIF"},
        {Bytes{}, "none (the block ends before it)"},
    };
    for (const auto& [picture, said] : cases) {
        const std::string line = info_picture_line(dir, picture);
        EXPECT_NE(line.find(said), std::string::npos) << line;
    }
}

TEST(DamagedPictures, InfoOfAShowCarryingAnOddCorpusGif) {
    const fs::path zeroh = fs::path(MUSICSHOW_CORPUS) / "pictures" / "odd" / "zeroh87.gif";
    if (!fs::is_regular_file(zeroh)) GTEST_SKIP() << "no corpus picture " << zeroh;
    ts::ScratchDir dir;
    const std::string line = info_picture_line(dir, ts::read_file(zeroh.string()));
    EXPECT_NE(line.find("damaged: its screen is 185 x 0 pixels"), std::string::npos) << line;
}

// Any bytes at all give a line: every cut and flipped byte of a picture. Where info
// finds no fault in a flipped picture, pack reads it too.
TEST(DamagedPictures, InfoDescribesEveryCutAndFlippedByte) {
    for (const Bytes& source : {small_gif(), small_gif(true), small_gif(false, true)}) {
        EXPECT_EQ(showtool::describe_picture(source).find("damaged"), std::string::npos);
        for (std::size_t n = 0; n < source.size(); ++n) {
            const std::string line = showtool::describe_picture(cut(source, n));
            // A cut may be called damaged, not a GIF, or none when no byte is left. rfind with
            // position 0 accepts none only at the start of the line.
            EXPECT_TRUE(line.find("damaged") != std::string::npos ||
                        line.find("not a GIF") != std::string::npos || line.rfind("none", 0) == 0)
                << n << ": " << line;
        }
        for (std::size_t at = 0; at < source.size(); ++at) {
            const Bytes b = with_byte(source, at, uint8_t(~source[at]));
            const std::string line = showtool::describe_picture(b);
            // Pictures in which info already names a fault, or a size past the limit, are passed
            // over. For the others pack may still refuse on other grounds, but not with the words
            // "cannot read".
            if (line.find("damaged") != std::string::npos || line.find("not a GIF") == 0 ||
                line.find("more than") != std::string::npos)
                continue;
            const std::string said = refusal(b);
            EXPECT_EQ(said.find("cannot read"), std::string::npos) << at << ": " << said;
        }
    }
}

// No picture at all (the block ends before it), and pictures cut to a few bytes, through
// unpack, which reads the picture's rows for its level bars: the parts are written
// (the sanitizer build checks that no read goes through a null pointer).
TEST(DamagedPictures, UnpackTakesAShowWithoutAPicture) {
    ts::ScratchDir dir;
    for (const Bytes& picture : {Bytes{}, Bytes{'G'}, Bytes{'G', 'I', 'F', '8', '7', 'a'}}) {
        ts::BlockFields fields;
        fields.picture = picture;
        // The sizes 0, 1 and 6 give each pass its own show and parts names, so a pass cannot find
        // what an earlier one wrote.
        const std::string show = dir.file("show" + std::to_string(picture.size()));
        ts::write_file(show, ts::attach_block(Bytes(64, 0x90), ts::layout_block(fields)));
        const std::string parts = dir.file("parts" + std::to_string(picture.size()));
        const ts::Ran r = ts::run_showtool({"unpack", show, parts});
        EXPECT_EQ(r.status, 0) << r.err;
        // unpack hands the picture on byte for byte, even when it is no more than a signature.
        EXPECT_EQ(ts::read_file(parts + "/picture.gif"), picture);
    }
}

} // namespace
