// The level bars in every show: pack paints the four-bar panel into a converted picture
// where it is asked to, leaves a GIF used as it is alone and says when that one has no
// bars, and the bars it paints move with the music.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "common/show_file.h"
#include "demo/demo.h"
#include "host/headless.h"
#include "pack/bar_panel.h"
#include "presentation/palette_entries.h"
#include "support/png_files.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using presentation::LevelBarEntries;

// A gradient with a colour of its own wherever it is, carrying the default show's song.
struct Kit {
    ts::ScratchDir dir;
    std::string player = dir.file("player"), png = dir.file("picture.png"),
                song = dir.file("tune.stm"), show = dir.file("show");
    Kit() {
        ts::write_file(player, {'M', 'Z'});
        ts::write_file(song, showtool::demo_song());
        std::vector<uint8_t> rgb(320 * 200 * 3);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t* p = &rgb[(std::size_t(y) * 320 + std::size_t(x)) * 3];
                p[0] = uint8_t(x * 255 / 319), p[1] = uint8_t(y * 255 / 199), p[2] = uint8_t(x ^ y);
            }
        host::write_png(png, rgb.data(), 320, 200);
    }
    ts::Ran pack(const std::string& picture, std::vector<std::string> more) {
        more.insert(more.begin(),
                    {"--player", player, "--picture", picture, "--embed-song", song, "-o", show});
        return ts::run_showtool("pack", more);
    }
    // The show's picture: one palette entry a pixel.
    ts::GifReference picture() const {
        const showtool::ShowFile s = showtool::read_show(show);
        const auto gif = showtool::show_picture(s);
        return ts::giflib_decode(ts::Bytes(gif.begin(), gif.end()));
    }
};

// Where segment k of bar b is on the screen, for a panel at (left, top).
std::pair<int, int> segment_middle(int left, int top, int bar, int k) {
    return {left + 5 + bar * 8 + 3, top + showtool::kBarPanelHeight - 1 - 5 - k * 7 - 3};
}

std::vector<uint8_t> read_rgb(const std::string& path) {
    int width = 0, height = 0;
    return test_support::read_png_rgb(path, width, height);
}

TEST(PackBars, APngGetsThePanelWherePackIsToldAndSaysSo) {
    struct Case {
        std::vector<std::string> options;
        bool panel;
        int left, top;
    } cases[] = {
        {{}, true, showtool::kBarPanelLeft, showtool::kBarPanelTop},
        {{"--bars", "100,50"}, true, 100, 50},
        {{"--bars", "280,128"}, true, 280, 128}, // the last place where it fits
        {{"--bars", "0,0"}, true, 0, 0},
        {{"--bars", "none"}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::string what = c.options.empty() ? "default" : c.options[1];
        Kit kit;
        const ts::Ran r = kit.pack(kit.png, c.options);
        ASSERT_EQ(r.status, 0) << what << ": " << r.err;
        const ts::GifReference gif = kit.picture();
        ASSERT_EQ(gif.pixels.size(), 320u * 200u) << what;
        std::array<int, 256> count{};
        for (uint8_t v : gif.pixels) ++count[v];
        for (const auto& bar : LevelBarEntries)
            for (int e = bar.first; e <= bar.last; ++e)
                EXPECT_EQ(count[std::size_t(e)], c.panel ? 36 : 0) << what << ": entry " << e;
        if (c.panel) {
            // Each bar's first entry is its bottom segment, its last the top one.
            for (int b = 0; b < 4; ++b)
                for (int k : {0, 8}) {
                    const auto [x, y] = segment_middle(c.left, c.top, b, k);
                    EXPECT_EQ(gif.pixels[std::size_t(y) * 320 + std::size_t(x)],
                              LevelBarEntries[std::size_t(b)].first + k)
                        << what << ": bar " << b << " segment " << k;
                }
            EXPECT_EQ(gif.pixels[std::size_t(c.top) * 320 + std::size_t(c.left)],
                      showtool::kBarPanelFrameEntry)
                << what;
            EXPECT_EQ(r.err.find("showtool pack: level bars: painted the four-bar panel at " +
                                 std::to_string(c.left) + "," + std::to_string(c.top)),
                      0u)
                << what << ": " << r.err;
        } else {
            // Only the line of success; -v tells of the bars too.
            EXPECT_EQ(r.err, "showtool pack: wrote " + kit.show + " (" +
                                 std::to_string(ts::read_file(kit.show).size()) + " bytes)\n")
                << what;
            const ts::Ran verbose = kit.pack(kit.png, {"--bars", "none", "-v"});
            EXPECT_NE(verbose.err.find("level bars: none painted (--bars none)"), std::string::npos)
                << verbose.err;
        }
    }
}

// With the Sound Blaster the painted bars light and sink with the notes: the panel's
// segments on the screen change from frame to frame, between lit and black. (The
// colours reach the screen with the scroller's frames: a show without a text shows
// the picture's colours as they are.)
TEST(PackBars, ThePaintedBarsMoveWithChoice1) {
    Kit kit;
    ASSERT_EQ(kit.pack(kit.png, {"--text", showtool::demo_text()}).status, 0);
    const std::string frames = kit.dir.file("frames");
    const ts::Ran r = ts::run_showtool("render", {kit.show, "--seconds", "6", "--choice", "1",
                                                  "--every", "10", "--frames", frames});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(frames)) names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    ASSERT_GE(names.size(), 30u);
    // Which segments are lit in each frame after the first few, bar by bar.
    std::array<std::set<std::vector<bool>>, 4> patterns;
    int lit_frames = 0;
    for (std::size_t i = 5; i < names.size(); ++i) {
        const std::vector<uint8_t> rgb = read_rgb(names[i]);
        ASSERT_EQ(rgb.size(), 320u * 200u * 3) << names[i];
        bool any = false;
        for (int b = 0; b < 4; ++b) {
            std::vector<bool> lit;
            for (int k = 0; k < presentation::kLevelBarLength; ++k) {
                const auto [x, y] =
                    segment_middle(showtool::kBarPanelLeft, showtool::kBarPanelTop, b, k);
                const uint8_t* p = &rgb[(std::size_t(y) * 320 + std::size_t(x)) * 3];
                lit.push_back(p[0] || p[1] || p[2]);
            }
            // A bar lights from its foot up, never with a gap.
            EXPECT_TRUE(std::is_sorted(lit.begin(), lit.end(), std::greater<bool>()))
                << names[i] << " bar " << b;
            any = any || lit[0];
            patterns[std::size_t(b)].insert(lit);
        }
        lit_frames += any;
    }
    EXPECT_GE(lit_frames, int(names.size() - 5) / 2) << "the bars stay dark";
    int moving = 0;
    for (const auto& p : patterns) moving += p.size() >= 3;
    EXPECT_GE(moving, 2) << "fewer than two bars move";
}

// A GIF that the show draws as it is stays byte for byte as it was; where it has no
// pixels of the bars' entries, pack warns that the show has no bars.
TEST(PackBars, AGifUsedAsItIsKeepsItsPixels) {
    struct Case {
        const char* what;
        bool bar_pixels;
        std::vector<std::string> options;
        bool warned;
    } cases[] = {
        {"no bars", false, {}, true},
        {"bars of its own", true, {}, false},
        {"no bars, --bars none", false, {"--bars", "none"}, false},
    };
    for (const Case& c : cases) {
        Kit kit;
        ts::GifDesign design;
        design.global_colours = ts::grey_ramp(256);
        ts::Bytes pixels = ts::pattern_pixels(320, 200, 64);
        if (c.bar_pixels)
            for (int k = 0; k < 9; ++k) pixels[std::size_t(k)] = uint8_t(176 + k);
        design.images.push_back({0, 0, 320, 200, false, {}, pixels});
        const ts::Bytes source = ts::make_gif(design);
        const std::string gif = kit.dir.file("picture.gif");
        ts::write_file(gif, source);
        const ts::Ran r = kit.pack(gif, c.options);
        ASSERT_EQ(r.status, 0) << c.what << ": " << r.err;
        const showtool::ShowFile s = showtool::read_show(kit.show);
        const auto stored = showtool::show_picture(s);
        EXPECT_EQ(ts::Bytes(stored.begin(), stored.end()), source) << c.what;
        EXPECT_EQ(r.err.find("warning: level bars: '" + gif +
                             "' is used as it is and has no "
                             "pixels of the bars' entries") != std::string::npos,
                  c.warned)
            << c.what << ": " << r.err;
        EXPECT_EQ(r.err.find("painted") == std::string::npos, true) << c.what;
    }
}

TEST(PackBars, RefusesWhatItCannotPaintAndWritesNothing) {
    struct Case {
        std::vector<std::string> options;
        bool as_it_is; // the picture a GIF that the show draws as it is
        const char* words;
    } cases[] = {
        {{"--bars", "281,0"}, false, "--bars X"},
        {{"--bars", "0,129"}, false, "--bars Y"},
        {{"--bars", "-1,0"}, false, "--bars X"},
        {{"--bars", "8"}, false, "is X,Y (for instance 8,8) or none"},
        {{"--bars", "left"}, false, "is X,Y"},
        {{"--bars", "8,8", "--all-colours"}, false, "--all-colours gives to the picture"},
        {{"--bars", "8,8"}, true, "is used as it is and keeps its own pixels"},
    };
    for (const Case& c : cases) {
        Kit kit;
        std::string picture = kit.png;
        if (c.as_it_is) {
            ts::GifDesign design;
            design.global_colours = ts::grey_ramp(16);
            design.images.push_back({0, 0, 320, 200, false, {}, ts::pattern_pixels(320, 200, 16)});
            picture = kit.dir.file("picture.gif");
            ts::write_file(picture, ts::make_gif(design));
        }
        const ts::Ran r = kit.pack(picture, c.options);
        EXPECT_EQ(r.status, 2) << c.options[1];
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.options[1] << ": " << r.err;
        EXPECT_FALSE(fs::exists(kit.show)) << c.options[1];
    }
}

// unpack's pack command makes the same show again, without a word of the bars: the
// painted panel is the picture's own then, and a picture packed without bars is packed
// so again.
TEST(PackBars, UnpackedShowsPackAgainTheSameAndQuietly) {
    const std::string showtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";
    if (!fs::exists(showtool)) GTEST_SKIP() << "no " << showtool;
    for (const bool none : {false, true}) {
        Kit kit;
        ASSERT_EQ(kit.pack(kit.png, none ? std::vector<std::string>{"--bars", "none"}
                                         : std::vector<std::string>{})
                      .status,
                  0);
        const std::string parts = kit.dir.file("parts");
        ASSERT_EQ(ts::run_showtool("unpack", {kit.show, parts}).status, 0);
        const ts::Bytes script = ts::read_file(parts + "/pack.sh");
        EXPECT_EQ(std::string(script.begin(), script.end()).find("--bars none") !=
                      std::string::npos,
                  none);
        const std::string said = kit.dir.file("said.txt");
        const std::string command = "cd '" + parts + "' && SHOWTOOL='" + showtool +
                                    "' sh pack.sh --player '" + kit.player + "' >/dev/null 2>'" +
                                    said + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ts::read_file(parts + "/show"), ts::read_file(kit.show)) << none;
        // The line of success, and nothing of the bars.
        const ts::Bytes words = ts::read_file(said);
        const std::string text(words.begin(), words.end());
        EXPECT_EQ(text.rfind("showtool pack: wrote show (", 0), 0u) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    }
}

} // namespace
