// Damaged fonts for pack --font: each refused by name with its fault, none read past
// its end or sized from a header before the header is checked.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pack/pack.h"
#include "support/show_files.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using ts::Bytes;

Bytes le32(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// A PSF2 header: its size, flags, glyph count, bytes a glyph, height and width.
Bytes psf2(uint32_t header, uint32_t flags, uint32_t glyphs, uint32_t size = 8, uint32_t height = 8,
           uint32_t width = 8) {
    Bytes b = le32(0x864AB572u);
    for (uint32_t v : {0u, header, flags, glyphs, size, height, width}) {
        const Bytes w = le32(v);
        b.insert(b.end(), w.begin(), w.end());
    }
    return b;
}

Bytes with_glyphs(Bytes b, std::size_t count) {
    for (std::size_t i = 0; i < count * 8; ++i) b.push_back(uint8_t(i * 13));
    return b;
}

Bytes gzipped(const Bytes& bytes) {
    Bytes out(compressBound(uLong(bytes.size())) + 32);
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = uInt(bytes.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes cut(Bytes b, std::size_t n) {
    b.resize(n);
    return b;
}

// 'NAME', as messages name a file (built a piece at a time: GCC 12 at -O3 warns of an
// overlap in "'" + name + "'" that is not there).
std::string quoted(const std::string& name) {
    std::string q(1, '\'');
    q.append(name);
    q.push_back('\'');
    return q;
}

std::string refusal(const std::string& path) {
    try {
        showtool::load_font(path);
    } catch (const std::runtime_error& e) { // PackError, FileError
        return e.what();
    }
    return "taken";
}

TEST(DamagedFonts, EachIsRefusedByNameWithItsFault) {
    ts::ScratchDir dir;
    fs::create_directory(dir.file("fonts"));
    const Bytes whole = with_glyphs(psf2(32, 0, 256), 256);
    // The PSF1 mark with 512 glyphs (mode 1), cut after 300.
    Bytes psf1_cut{0x36, 0x04, 0x01, 8};
    psf1_cut = with_glyphs(psf1_cut, 300);
    Bytes psf2_damaged = psf2(32, 0, 256);
    psf2_damaged.insert(psf2_damaged.end(), 100, 0);
    Bytes bad_gzip{0x1F, 0x8B, 0x08, 0x00, 'n', 'o', 't', ' ', 'd', 'e', 'f', 'l', 'a', 't', 'e'};
    struct Case {
        const char* name;
        Bytes bytes; // written as the file `name`, unless empty
        const char* said;
    };
    const Case cases[] = {
        {"fonts", {}, "cannot open"}, // the folder made above
        {"cut.psf.gz", cut(gzipped(whole), 40), "its gzip data is cut short"},
        {"bad.psf.gz", bad_gzip, "damaged gzip data"},
        {"bomb.gz", gzipped(Bytes(5 << 20, 0)), "is too big for an 8x8 font"},
        {"none.psf", psf2(32, 0, 0), "PSF2 font without glyphs"},
        {"count.psf", with_glyphs(psf2(32, 0, 0xFFFFFFFFu), 256),
         "damaged PSF2 header or cut short"},
        {"header.psf", with_glyphs(psf2(0xFFFFFFF0u, 0, 256), 256),
         "damaged PSF2 header or cut short"},
        {"small.psf", with_glyphs(psf2(8, 0, 256), 256), "damaged PSF2 header or cut short"},
        {"glyph.psf", with_glyphs(psf2(32, 0, 256, 0xFFFFFFFFu), 256), "damaged PSF2 header"},
        {"tall.psf", with_glyphs(psf2(32, 0, 256, 8, 0xFFFFFFFFu), 256),
         "PSF2 glyphs 8 x 4294967295"},
        {"cut.psf", cut(whole, whole.size() - 1), "cut short"},
        {"psf1cut.psf", psf1_cut, "cut short"},
        {"psf2cut.psf", cut(whole, 20), "not an 8x8 font"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.bytes.empty()) ts::write_file(dir.file(c.name), c.bytes);
        const std::string said = refusal(dir.file(c.name));
        EXPECT_NE(said.find(quoted(dir.file(c.name))), std::string::npos) << said;
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
    EXPECT_NE(refusal(dir.file("fonts")).find("Is a directory"), std::string::npos);
    EXPECT_EQ(refusal(dir.file("cut.psf.gz")).find("not an 8x8 font"), std::string::npos);
}

// Unicode tables that end without their terminators, or inside a value, are read as
// far as they go; the glyphs stand.
TEST(DamagedFonts, UnicodeTablesCutShortAreReadAsFarAsTheyGo) {
    ts::ScratchDir dir;
    Bytes psf1{0x36, 0x04, 0x02, 8};
    psf1 = with_glyphs(psf1, 256);
    psf1.insert(psf1.end(), {'A', 0, 0xFF, 0xFF, 'B'}); // glyph 1's value cut in half
    Bytes psf2_table = with_glyphs(psf2(32, 1, 256), 256);
    psf2_table.insert(psf2_table.end(), {'A', 0xFF, 0xC3}); // glyph 1's UTF-8 cut in half
    const std::pair<const char*, Bytes> cases[] = {{"psf1", psf1}, {"psf2", psf2_table}};
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        const showtool::LoadedFont f = showtool::parse_font(name, bytes);
        ASSERT_EQ(f.unicode.size(), 1u);
        EXPECT_EQ(f.unicode.at(U'A'), 0);
        EXPECT_EQ(f.glyphs[9], uint8_t(9 * 13));
    }
}

// Every cut and every flipped byte of a PSF1 and a PSF2 font with unicode tables: taken,
// or refused by name.
TEST(DamagedFonts, EveryCutAndFlippedByteIsTakenOrRefusedByName) {
    Bytes psf1{0x36, 0x04, 0x02, 8};
    psf1 = with_glyphs(psf1, 256);
    for (int g = 0; g < 256; ++g) psf1.insert(psf1.end(), {uint8_t(g), 0, 0xFE, 0xFF, 0xFF, 0xFF});
    Bytes psf2_table = with_glyphs(psf2(32, 1, 256), 256);
    for (int g = 0; g < 256; ++g) psf2_table.insert(psf2_table.end(), {'a', 0xFE, 'b', 0xFF});
    for (const Bytes& font : {psf1, psf2_table}) {
        auto check = [](const Bytes& b, const std::string& where) {
            try {
                showtool::parse_font("f.psf", b);
            } catch (const showtool::PackError& e) {
                EXPECT_NE(std::string(e.what()).find("'f.psf'"), std::string::npos)
                    << where << ": " << e.what();
            }
        };
        for (std::size_t n = 0; n < font.size(); ++n)
            check(cut(font, n), "cut " + std::to_string(n));
        for (std::size_t at = 0; at < font.size(); ++at) {
            Bytes b = font;
            b[at] ^= 0xFF;
            check(b, "flip " + std::to_string(at));
        }
    }
}

} // namespace
