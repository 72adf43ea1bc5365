/*
 * Runs the demo command into scratch folders and checks the kit it writes against the source tree,
 * the sound engine, giflib and the pack command. Tests that need a kit build their own Kit, whose
 * construction already runs the command, and assert its status before they read the folder. The
 * composed song is either stepped tick by tick or rendered to output bytes. The cycle options are
 * one string that the README and the build file must both quote exactly and that the last test
 * hands to pack.
 */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "demo/demo.h"
#include "engine/devices.h"
#include "engine/song_builder.h"
#include "engine/timing.h"
#include "presentation/resource_block.h"
#include "render/render.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
using ts::Bytes;

// A folder with the kit written into it.
struct Kit {
    ts::ScratchDir dir;
    std::string path = dir.file("kit");
    // Members are initialised in the order they are declared, so the folder exists before path is
    // derived from it, and path before the command runs.
    int status = ts::run_showtool("demo", {path}).status;
    std::string file(const char* name) const { return path + "/" + name; }
};

TEST(Demo, WritesTheKitIntoANewFolder) {
    Kit kit;
    ASSERT_EQ(kit.status, 0);
    for (const char* name : {showtool::kDemoPicture, showtool::kDemoSongSource, showtool::kDemoText,
                             showtool::kDemoReadme})
        EXPECT_GT(ts::read_file(kit.file(name)).size(), 0u) << name;
    // The sources are those of demo/, from which the build makes the default show.
    const auto demo = std::filesystem::path(__FILE__).parent_path() / "../../demo";
    EXPECT_EQ(ts::read_file(kit.file(showtool::kDemoSongSource)),
              ts::read_file((demo / "song.txt").string()));
    EXPECT_EQ(ts::read_file(kit.file(showtool::kDemoText)),
              ts::read_file((demo / "text.txt").string()));
    const Bytes text = ts::read_file(kit.file(showtool::kDemoText));
    EXPECT_GE(text.size(), 30u);
    // The README's commands are the ones that make the show.
    const Bytes readme = ts::read_file(kit.file(showtool::kDemoReadme));
    const std::string said(readme.begin(), readme.end());
    EXPECT_NE(said.find("showtool compose song.txt -o demo.stm"), std::string::npos) << said;
    EXPECT_NE(said.find(showtool::demo_cycle_options()), std::string::npos) << said;
}

TEST(Demo, TheBuildPacksTheRangesThatThePicturePaints) {
    const auto file = std::filesystem::path(__FILE__).parent_path() / "../../CMakeLists.txt";
    const Bytes text = ts::read_file(file.string());
    ASSERT_FALSE(text.empty()) << file;
    // The build file repeats the options as plain text, so the match depends on their spacing and
    // order as well as their numbers.
    EXPECT_NE(std::string(text.begin(), text.end()).find(showtool::demo_cycle_options()),
              std::string::npos);
}

TEST(Demo, RefusesToWriteOverTheKitWithoutForce) {
    Kit kit;
    ASSERT_EQ(kit.status, 0);
    const std::string text = kit.file(showtool::kDemoText);
    // Four bytes are well short of the 30 asked for below, so the size tells this text from the
    // kit's once --force has run.
    ts::write_file(text, Bytes{'m', 'i', 'n', 'e'});
    const ts::Ran refused = ts::run_showtool("demo", {kit.path});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(ts::read_file(text), (Bytes{'m', 'i', 'n', 'e'}));

    EXPECT_EQ(ts::run_showtool("demo", {kit.path, "--force"}).status, 0);
    EXPECT_GE(ts::read_file(text).size(), 30u);
}

// The kit's song, composed, as a file in the kit's folder.
std::string composed_song(const Kit& kit) {
    const std::string path = kit.file(showtool::kDemoSong);
    ts::write_file(path, showtool::demo_song());
    return path;
}

TEST(Demo, SongLoadsAndLoopsInTwoMinutesOrMoreOnEveryChannel) {
    Kit kit;
    ASSERT_EQ(kit.status, 0);
    songtest::Machine m;
    ASSERT_EQ(engine::load_song(m.e, m.pc, composed_song(kit).c_str()), engine::kLoadOk);
    EXPECT_GE(m.e.header.pattern_count(), 8);

    // Every command of the layout: set speed, position jump, pattern break, volume
    // slide, both portamentos, tone portamento, vibrato, tremor, arpeggio.
    std::set<int> effects;
    // A cell takes four bytes and the low half of its third is the effect number: 0x3A there gives
    // 10. The bound stops before an incomplete cell at the end.
    for (uint32_t at = 0; at + 4 <= m.e.pattern_block_size; at += 4)
        effects.insert(m.e.pattern_block[at + 2] & 0x0F);
    for (int effect = 1; effect <= 10; ++effect)
        EXPECT_TRUE(effects.count(effect)) << "effect " << effect;

    // Play until the order list has come round to its first entry again.
    songtest::start(m.e);
    bool sounded[4] = {};
    int first_round = -1, ticks = 0;
    uint16_t last_order = 0;
    for (; ticks < 12000; ++ticks) {
        songtest::tick(m.e);
        // A channel counts as sounding when its level and its step are both nonzero in the same
        // tick; either alone is not enough.
        for (int c = 0; c < 4; ++c)
            if (m.e.channels[std::size_t(c)].channel_level.load() > 0 &&
                m.e.channels[std::size_t(c)].step != 0)
                sounded[c] = true;
        // order_next names the entry after the one playing, so a change to 1 means that the first
        // entry has begun. It can stay 1 for many ticks, and last_order makes each arrival count
        // once. Arrivals at ticks 0 and 7000 give a round of 7000 ticks.
        if (m.e.order_next == 1 && last_order != 1) {
            if (first_round >= 0) break;
            first_round = ticks;
        }
        last_order = m.e.order_next;
    }
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(sounded[c]) << "channel " << c;
    ASSERT_GE(first_round, 0);
    ASSERT_LT(ticks, 12000) << "the order list never came round";
    // Ticks times samples per tick times timer counts per sample gives timer counts, and dividing
    // by the timer's rate gives seconds; the double keeps the fraction.
    const double seconds = (ticks - first_round) * engine::kTickSamples * engine::kSampleDivisor /
                           double(pc::kTimerHz);
    EXPECT_GE(seconds, 120);
    EXPECT_LE(seconds, 240);
}

TEST(Demo, SongSoundsWithinTheOutputsRange) {
    Kit kit;
    ASSERT_EQ(kit.status, 0);
    const showtool::SoundTake take = showtool::render_song(
        composed_song(kit), engine::kOutputSoundBlaster, host::seconds(12), false);
    ASSERT_EQ(take.result, engine::kLoadOk);
    // A far shorter take fails here, before its level is measured, and the division below cannot
    // be by zero.
    ASSERT_GT(take.dsp_bytes.size(), 100000u);
    double power = 0;
    for (uint8_t b : take.dsp_bytes) {
        // Output bytes are unsigned with silence at 0x80, so 0x80 becomes 0 and 0xFF becomes 127.
        // The limit of 124 admits 0x04 to 0xFC.
        const int v = int(b) - 0x80;
        power += v * v;
        // A volume the mixer has no room for would wrap the 8-bit sum round to the
        // other end.
        ASSERT_LE(std::abs(v), 124);
    }
    EXPECT_GT(std::sqrt(power / double(take.dsp_bytes.size())), 8.0) << "too quiet";
}

struct GifCloser {
    // unique_ptr calls this for a non-null pointer, so a failed open closes nothing.
    void operator()(GifFileType* g) const {
        int error = 0;
        DGifCloseFile(g, &error);
    }
};

TEST(Demo, PicturePaintsTheLevelBarsAndTheCyclingRanges) {
    Kit kit;
    ASSERT_EQ(kit.status, 0);
    const Bytes bytes = ts::read_file(kit.file(showtool::kDemoPicture));
    ASSERT_GE(bytes.size(), 6u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF87a");
    int error = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(
        DGifOpenFileName(kit.file(showtool::kDemoPicture).c_str(), &error));
    ASSERT_TRUE(gif);
    ASSERT_EQ(DGifSlurp(gif.get()), GIF_OK);
    EXPECT_EQ(gif->SWidth, 320);
    EXPECT_EQ(gif->SHeight, 200);
    ASSERT_EQ(gif->ImageCount, 1);
    // The size is asserted, not just expected, because the raster is read below as 320 * 200 bytes
    // and a smaller image would be overrun.
    ASSERT_EQ(gif->SavedImages[0].ImageDesc.Width, 320);
    ASSERT_EQ(gif->SavedImages[0].ImageDesc.Height, 200);
    ASSERT_TRUE(gif->SColorMap);
    ASSERT_EQ(gif->SColorMap->ColorCount, 256);

    std::set<int> used(gif->SavedImages[0].RasterBits, gif->SavedImages[0].RasterBits + 320 * 200);
    for (int e = 100; e <= 108; ++e) EXPECT_TRUE(used.count(e)) << "bar entry " << e;
    for (int e = 176; e <= 202; ++e) EXPECT_TRUE(used.count(e)) << "bar entry " << e;
    for (auto [first, last] : showtool::kDemoRanges) {
        // The font's range is known by its first entry, 212; if that range moves, this number has
        // to move with it.
        const bool font = first == 212;
        std::set<std::tuple<int, int, int>> colours;
        for (int e = first; e <= last; ++e) {
            // The scene paints every entry of its ranges and leaves the font's alone.
            EXPECT_EQ(used.count(e), font ? 0u : 1u) << "entry " << e;
            const GifColorType& c = gif->SColorMap->Colors[e];
            colours.insert({c.Red, c.Green, c.Blue});
        }
        EXPECT_GE(colours.size(), 3u) << "range " << first << "-" << last << " has little to cycle";
    }
}

TEST(Demo, PackMakesAShowOfTheKitWithThePictureAsItIs) {
    Kit kit;
    ASSERT_EQ(kit.status, 0);
    const std::string player = kit.dir.file("player"), show = kit.dir.file("show");
    Bytes program{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};
    program.resize(4096, '#');
    ts::write_file(player, program);
    ASSERT_EQ(::chmod(player.c_str(), 0755), 0);

    // The song goes in as a bare name and no song file is made here; the name itself is what the
    // check on song_name finds again.
    showtool::Args args{"--picture",   kit.file(showtool::kDemoPicture),
                        "--text-file", kit.file(showtool::kDemoText),
                        "--song",      showtool::kDemoSong,
                        "--player",    player,
                        "-o",          show};
    std::istringstream cycles(showtool::demo_cycle_options());
    for (std::string word; cycles >> word;) args.push_back(word);
    const ts::Ran pack = ts::run_showtool("pack", args);
    ASSERT_EQ(pack.status, 0) << pack.err;

    // The picture stands unconverted right before the trailer.
    const Bytes packed = ts::read_file(show),
                picture = ts::read_file(kit.file(showtool::kDemoPicture));
    // Without this the comparison could start before the file does. A picture of 1000 bytes in a
    // show of 6000 is compared from 4996, leaving the last four to the trailer.
    ASSERT_GT(packed.size(), picture.size() + 4);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), packed.end() - 4 - picture.size()));

    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc pc{host};
    pc.set_arguments({show});
    presentation::Show s;
    pc::run_program([&] {
        presentation::read_resource_block(s, pc);
        return 0;
    });
    EXPECT_STREQ(s.song_name.data(), showtool::kDemoSong);
    EXPECT_EQ(s.cycle_count, int8_t(std::size(showtool::kDemoRanges)));
    // The length recorded is one less than the size of the text file.
    EXPECT_EQ(s.text_length, ts::read_file(kit.file(showtool::kDemoText)).size() - 1);
}

} // namespace
