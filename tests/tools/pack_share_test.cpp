// One file to share and the way back: a song carried in the show, unpack and the pack
// command it writes, the text's codes both ways, and pictures fitted to the screen.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "demo/demo.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/loader.h"
#include "engine/player.h"
#include "host/headless.h"
#include "pack/pack.h"
#include "render/render.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
using ts::Bytes;

// A stand-in show program, the starter kit's picture and song, in a scratch folder.
struct Kit {
    ts::ScratchDir dir;
    std::string player = dir.file("player");
    std::string picture = dir.file("picture.gif");
    std::string song = dir.file("tune.stm");
    Kit() {
        Bytes program(4000, 0x90);
        ts::write_file(player, program);
        ts::write_file(picture, showtool::demo_picture());
        ts::write_file(song, showtool::demo_song());
    }
    // One scratch folder a test: others go inside it.
    std::string subfolder(const std::string& name) {
        std::filesystem::create_directories(dir.file(name));
        return dir.file(name);
    }
    int pack(std::vector<std::string> args, std::string* said = nullptr) {
        args.insert(args.begin(), {"--player", player, "--picture", picture});
        const ts::Ran ran = ts::run_showtool("pack", args);
        if (said) *said = ran.err;
        return ran.status;
    }
};

// The DSP bytes of the first second of the song that the show `show` names, played as
// the show plays it: from the folder `cwd`, the show's own file known to the machine.
struct Played {
    uint16_t result = 0xFFFF;
    Bytes dsp;
};
Played play_from(const std::string& cwd, const std::string& show, const char* song) {
    char* previous = ::getcwd(nullptr, 0);
    Played p;
    if (::chdir(cwd.c_str()) != 0) return p;
    host::HeadlessHost host;
    host.time_limit = host::seconds(2);
    auto machine = std::make_unique<pc::Pc>(host);
    machine->set_arguments({show});
    host.capture_sound(*machine);
    auto e = std::make_unique<engine::Engine>();
    p.result = engine::player_start(*e, *machine, engine::kOutputSoundBlaster, song);
    if (p.result == engine::kLoadOk) {
        host.advance_to(*machine, host::seconds(1));
        engine::player_stop(*e, *machine);
    }
    p.dsp = host.capture.dsp_bytes;
    EXPECT_EQ(::chdir(previous), 0);
    std::free(previous);
    return p;
}

TEST(PackShare, AnEmbeddedSongPlaysFromAnEmptyFolderAndAnOldShowFindsItsSongBeside) {
    Kit k;
    const showtool::SoundTake want =
        showtool::render_song(k.song, engine::kOutputSoundBlaster, host::seconds(1), false);
    ASSERT_EQ(want.result, engine::kLoadOk);
    ASSERT_GT(want.dsp_bytes.size(), 8000u);

    const std::string carried = k.dir.file("carried");
    ASSERT_EQ(k.pack({"--embed-song", k.song, "-o", carried}), 0);
    const std::string old = k.dir.file("old");
    ASSERT_EQ(k.pack({"--song", "tune.stm", "-o", old}), 0);

    const std::string empty = k.subfolder("empty");
    const Played from_show = play_from(empty, carried, "TUNE.STM");
    EXPECT_EQ(from_show.result, engine::kLoadOk);
    EXPECT_EQ(from_show.dsp, want.dsp_bytes);
    EXPECT_EQ(play_from(empty, old, "tune.stm").result, engine::kLoadOpenFailed)
        << "a show without the song carries nothing";
    const Played beside = play_from(k.dir.path.string(), old, "tune.stm");
    EXPECT_EQ(beside.result, engine::kLoadOk);
    EXPECT_EQ(beside.dsp, want.dsp_bytes);

    // The whole show, from its menu: the carried song sounds from the empty folder.
    const std::filesystem::path was = std::filesystem::current_path();
    std::filesystem::current_path(empty);
    const ts::Ran r = ts::run_showtool("render", {carried, "--seconds", "2", "--dsp", "dsp.wav"});
    std::filesystem::current_path(was);
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes dsp = ts::read_file(empty + "/dsp.wav");
    ASSERT_GT(dsp.size(), 44u + 9000u);
    EXPECT_NE(std::count(dsp.begin() + 44, dsp.end(), uint8_t(0x80)), long(dsp.size() - 44))
        << "silence";
}

TEST(PackShare, WarnsWhereTheOutputFolderHoldsNoSongAndNothingIsCarried) {
    Kit k;
    struct Case {
        std::vector<std::string> args;
        bool warns;
    };
    const std::string elsewhere = k.subfolder("elsewhere");
    const Case cases[] = {
        {{"--song", "TUNE.STM", "-o", k.dir.file("a")}, false}, // matched as the show would
        {{"--song", "other.stm", "-o", k.dir.file("b")}, true},
        {{"--song", "tune.stm", "-o", elsewhere + "/c"}, true},
        {{"--embed-song", k.song, "-o", elsewhere + "/d"}, false},
    };
    for (const Case& c : cases) {
        std::string said;
        EXPECT_EQ(k.pack(c.args, &said), 0);
        EXPECT_EQ(said.find("warning: ") != std::string::npos, c.warns) << said;
        if (c.warns) {
            EXPECT_NE(said.find("--embed-song"), std::string::npos) << said;
        }
    }
    std::string said;
    EXPECT_EQ(k.pack({"--embed-song", k.dir.file("missing.stm"), "-o", k.dir.file("e")}, &said), 1);
    EXPECT_NE(said.find("missing.stm"), std::string::npos) << said;
    EXPECT_FALSE(std::filesystem::exists(k.dir.file("e")));
}

// unpack writes pack.sh; run by the shell with this build's showtool, it makes the
// same file again.
TEST(PackShare, UnpackThenPackWithTheWrittenCommandGivesTheSameShow) {
    const std::string showtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";
    if (::access(showtool.c_str(), X_OK) != 0) GTEST_SKIP() << "no " << showtool;
    Kit k;
    std::string font(2048, '\0');
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = char(i * 7);
    ts::write_file(k.dir.file("font.raw"), Bytes(font.begin(), font.end()));
    struct Case {
        const char* what;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"the starter kit, its song carried",
         {"--text", showtool::demo_text(), "--cycle", "109-143", "--cycle", "212-236", "--row",
          "170", "--speed", "12", "--embed-song", k.song}},
        {"a loaded font, codes without a typed character, a song name with a folder",
         {"--text", "Caf\xc3\xa9 \xee\x80\x8a\xee\x80\x80 it's a \"show\" of $5 for all!", "--font",
          k.dir.file("font.raw"), "--colour", "3", "--song", "songs\\o'k.stm"}},
        {"no text, no ranges", {"--song", "x.stm", "--speed", "-3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = k.subfolder(std::to_string(&c - cases));
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", out + "/my show"});
        ASSERT_EQ(k.pack(args), 0);
        const ts::Ran unpacked =
            ts::run_showtool("unpack", {out + "/my show", "-v", "-o", out + "/parts"});
        ASSERT_EQ(unpacked.status, 0);
        const std::string& printed = unpacked.err;
        EXPECT_NE(printed.find("showtool pack --picture picture.gif"), std::string::npos)
            << printed;
        const std::string command = "SHOWTOOL='" + showtool + "' sh '" + out +
                                    "/parts/pack.sh' --player '" + k.player + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        EXPECT_EQ(ts::read_file(out + "/parts/my show"), ts::read_file(out + "/my show"));
        // Unpacking again into the same folder keeps what is there.
        const ts::Ran again = ts::run_showtool("unpack", {out + "/my show", out + "/parts"});
        EXPECT_EQ(again.status, 1);
        EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    }
}

// Every code comes back as the code it was, with either font.
TEST(PackShare, EveryTextCodeGoesToUtf8AndBack) {
    showtool::LoadedFont raw;
    Bytes all;
    for (int c = 0; c < 256; ++c) all.push_back(uint8_t(c));
    EXPECT_EQ(showtool::encode_text(showtool::decode_text(all, true), &raw), all);
    EXPECT_EQ(showtool::encode_text(showtool::decode_text(all, false), nullptr), all);
    // What people read: letters as letters, the built-in font's shapes as U+E000 + code.
    EXPECT_EQ(showtool::decode_text(Bytes{0x41, 0x20, 0x61, 0x5B, 0x76}, false),
              "A 0\\\xee\x81\xb6");
    EXPECT_EQ(showtool::decode_text(Bytes{0x61, 0xE9, 0x0A}, true), "a\xc3\xa9\xee\x80\x8a");
}

// A picture that is not 320 x 200 on the screen as it is seen (4:3).
TEST(PackShare, PicturesAreFittedLetterboxedCroppedOrStretched) {
    // 640 x 240, square pixels: twice as wide as the screen is seen. Its left quarter
    // green, then red, its right half blue.
    const int w = 640, h = 240;
    std::vector<uint8_t> rgb(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgb[(std::size_t(y) * w + std::size_t(x)) * 3];
            p[x < 160 ? 1 : x < 320 ? 0 : 2] = 250;
        }
    Kit k;
    ASSERT_TRUE(host::write_png(k.dir.file("wide.png"), rgb.data(), w, h));
    struct Case {
        showtool::Fit fit;
        int first_row, last_row; // of the picture; the rest entry 0, black
        bool cut;                // the left quarter cut off
    };
    const Case cases[] = {
        {showtool::Fit::letterbox, 50, 149, false}, // 320 x 100 rows, seen as 320 x 120
        {showtool::Fit::crop, 0, 199, true},        // the middle half, seen as 320 x 240
        {showtool::Fit::stretch, 0, 199, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.fit));
        const showtool::PackedPicture p =
            showtool::load_picture(k.dir.file("wide.png"), true, c.fit);
        const ts::GifReference g = ts::giflib_decode(p.gif);
        ASSERT_EQ(g.pixels.size(), 320u * 200u);
        for (int y = 0; y < 200; ++y) {
            const uint8_t left = g.pixels[std::size_t(y) * 320 + 2];
            if (y < c.first_row || y > c.last_row) {
                ASSERT_EQ(left, 0) << "row " << y;
                continue;
            }
            ASSERT_NE(left, 0) << "row " << y;
            const ts::Rgb l = (*g.global)[left], r = (*g.global)[g.pixels[y * 320u + 317]];
            EXPECT_GT(c.cut ? l.r : l.g, 200) << "row " << y;
            EXPECT_GT(r.b, 200) << "row " << y;
        }
        if (c.fit == showtool::Fit::letterbox) {
            EXPECT_EQ((*g.global)[0], (ts::Rgb{0, 0, 0}));
        }
    }
}

} // namespace
