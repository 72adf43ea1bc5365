// The default show that the build makes (build/show, its song beside it), rendered
// headless as a user would see and hear it.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "presentation/palette_entries.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

// A frame as the render wrote it: its palette entries and its 256 colours.
struct IndexedFrame {
    std::vector<uint8_t> pixels; // 320 x 200
    std::vector<ts::Rgb> colours;
};

struct Reading {
    const ts::Bytes* bytes;
    std::size_t at = 0;
};

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
    auto* r = static_cast<Reading*>(png_get_io_ptr(png));
    if (r->at + n > r->bytes->size()) png_error(png, "short");
    std::copy_n(r->bytes->data() + r->at, n, out);
    r->at += n;
}

IndexedFrame read_frame(const std::string& path) {
    const ts::Bytes bytes = ts::read_file(path);
    Reading reading{&bytes};
    IndexedFrame f;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &reading, read_bytes);
    png_read_info(png, info);
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && png_get_image_width(png, info) == 320 &&
        png_get_image_height(png, info) == 200 && png_get_bit_depth(png, info) == 8) {
        for (int i = 0; i < count; ++i)
            f.colours.push_back({palette[i].red, palette[i].green, palette[i].blue});
        f.pixels.resize(320 * 200);
        for (int y = 0; y < 200; ++y) png_read_row(png, f.pixels.data() + y * 320, nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return f;
}

bool bars_lit(const IndexedFrame& f) {
    for (const presentation::PaletteRange& bar : presentation::LevelBarEntries)
        for (int e = bar.first; e <= bar.last; ++e)
            if (!(f.colours[std::size_t(e)] == ts::Rgb{0, 0, 0})) return true;
    return false;
}

TEST(DefaultShow, TenSecondsShowThePictureTheScrollerTheBarsAndTheSound) {
    const fs::path build = MUSICSHOW_BINARY_DIR;
    if (!fs::exists(build / "show")) GTEST_SKIP() << "this build makes no default show";
    ts::ScratchDir dir;
    // From the build's folder, where the show finds its song.
    const fs::path was = fs::current_path();
    fs::current_path(build);
    for (const char* run : {"a", "b"}) {
        const ts::Ran r = ts::run_showtool("render", {"show", "--seconds", "10", "--every", "7",
                                                      "--frames", dir.file(run), "--wav",
                                                      dir.file(std::string(run) + ".wav")});
        EXPECT_EQ(r.status, 0) << r.err;
    }
    fs::current_path(was);

    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("a")))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 90u);
    for (const std::string& name : names)
        ASSERT_EQ(ts::read_file(dir.file("a/" + name)), ts::read_file(dir.file("b/" + name)))
            << name << ": two renders differ";
    const ts::Bytes wav = ts::read_file(dir.file("a.wav"));
    ASSERT_EQ(wav, ts::read_file(dir.file("b.wav"))) << "two renders sound different";

    // Above the band the screen is the picture, entry for entry.
    const ts::GifReference picture = ts::giflib_decode(showtool::demo_picture());
    ASSERT_EQ(picture.pixels.size(), 320u * 200u);
    std::vector<IndexedFrame> frames;
    for (const std::string& name : names) frames.push_back(read_frame(dir.file("a/" + name)));
    const IndexedFrame& late = frames[frames.size() / 2];
    ASSERT_EQ(late.pixels.size(), 320u * 200u);
    ASSERT_EQ(late.colours.size(), 256u);
    EXPECT_TRUE(std::equal(picture.pixels.begin(), picture.pixels.begin() + 150 * 320,
                           late.pixels.begin()));

    // The scroller moves: its band differs from one frame to the next.
    int moved = 0;
    for (std::size_t i = 1; i < frames.size(); ++i)
        if (!std::equal(frames[i].pixels.begin() + 156 * 320, frames[i].pixels.begin() + 196 * 320,
                        frames[i - 1].pixels.begin() + 156 * 320))
            ++moved;
    EXPECT_GE(moved, int(frames.size()) - 2);

    // The bars light while the notes play: from the first pass of the show's loop on
    // they are black but for the channels' levels.
    int lit = 0;
    for (std::size_t i = 10; i < frames.size(); ++i) lit += bars_lit(frames[i]);
    EXPECT_GE(lit, int(frames.size() - 10) * 3 / 4);

    // The sound is music, not silence.
    double power = 0;
    const std::size_t samples = (wav.size() - 44) / 2;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto v = int16_t(uint16_t(wav[44 + 2 * i] | wav[45 + 2 * i] << 8));
        power += double(v) * v;
    }
    EXPECT_GT(std::sqrt(power / double(samples)), 500.0);
}

// The names of an ELF64 program's sections, read from the start of `file`; empty where
// it holds none.
std::vector<std::string> section_names(const ts::Bytes& file) {
    auto get = [&](std::size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | file[at + std::size_t(i)];
        return v;
    };
    std::vector<std::string> names;
    if (file.size() < 64 || file[0] != 0x7F || file[1] != 'E' || file[4] != 2) return names;
    const uint64_t table = get(0x28, 8), entry = get(0x3A, 2), count = get(0x3C, 2),
                   strings = get(0x3E, 2);
    if (entry < 64 || strings >= count || table + count * entry > file.size()) return names;
    const uint64_t strings_at = get(std::size_t(table + strings * entry + 0x18), 8);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = strings_at + get(std::size_t(table + i * entry), 4);
        std::string name;
        for (uint64_t c = at; c < file.size() && file[std::size_t(c)]; ++c)
            name += char(file[std::size_t(c)]);
        names.push_back(name);
    }
    return names;
}

// The program that every show carries goes without its debug information and symbols,
// which are most of a build's program: an optimized show stays well under 300 KB.
TEST(DefaultShow, ItsProgramCarriesNoDebugInformation) {
    const fs::path build = MUSICSHOW_BINARY_DIR;
    if (!fs::exists(build / "show")) GTEST_SKIP() << "this build makes no default show";
    const ts::Bytes show = ts::read_file((build / "show").string());
    const std::vector<std::string> names = section_names(show);
    ASSERT_GT(names.size(), 10u) << "no ELF program at the show's start";
    EXPECT_NE(std::find(names.begin(), names.end(), ".text"), names.end());
    for (const std::string& name : names) {
        EXPECT_FALSE(name.starts_with(".debug")) << name;
        EXPECT_NE(name, ".symtab");
    }
    EXPECT_EQ(
        ts::read_file((build / "musicshow").string()),
        ts::Bytes(show.begin(), show.begin() + std::ptrdiff_t(fs::file_size(build / "musicshow"))));
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(show.size(), 300u * 1024u);
#endif
}

} // namespace
