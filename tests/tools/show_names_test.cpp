// A show's song name with bytes that a terminal acts on: info and unpack show it as
// \xNN, unpack writes a file name without them, and its pack.sh gives the name back
// exactly, holding none of them raw.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/show_song.h"
#include "demo/demo.h"
#include "pc/dos.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using ts::Bytes;

// Whether `s` holds a byte that a terminal acts on, other than the line breaks of the
// lines written.
bool raw_control(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto b = uint8_t(c);
        return (b < 0x20 && c != '\n') || b >= 0x7F;
    });
}

// A show as pack lays it out, carrying `song` under the name `name`, which pack itself
// may not take.
void write_show(const std::string& path, const std::string& name, const Bytes& song) {
    Bytes file(4000, 0x90);
    file.insert(file.end(), song.begin(), song.end());
    const Bytes directory = pc::embedded_directory({{name, 4000, song.size()}});
    file.insert(file.end(), directory.begin(), directory.end());
    ts::write_file(path, ts::attach_block(file, ts::plain_show_block(name)));
}

TEST(ShowNames, ControlBytesInTheSongNameReachNoTerminal) {
    const std::string showtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";
    struct Case {
        std::string name, escaped, file;
        bool pack_takes; // pack refuses control bytes below 0x20 in a name
    };
    const Case cases[] = {
        {"\x1b]2;x\x07\x1b[2J", "\\x1B]2;x\\x07\\x1B[2J", "_]2;x__[2J", false},
        {"a\nb\rc.stm\n", "a\\x0Ab\\x0Dc.stm\\x0A", "a_b_c.stm_", false},
        {"s\x9b"
         "1m'%\\t.stm\x7f",
         "s\\x9B1m'%\\t.stm\\x7F", "t.stm_", true}, // the last part behind the '\'
    };
    ts::ScratchDir dir;
    const std::string player = dir.file("player");
    ts::write_file(player, Bytes(4000, 0x90));
    const Bytes song = showtool::demo_song();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        const std::string out = dir.file(std::to_string(&c - cases));
        fs::create_directory(out);
        const std::string show = out + "/show";
        write_show(show, c.name, song);

        ts::Ran r = ts::run_showtool({"info", show});
        EXPECT_EQ(r.status, 0);
        EXPECT_FALSE(raw_control(r.out + r.err)) << r.out;
        EXPECT_NE(r.out.find("song:    \"" + c.escaped + "\""), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("carries: \"" + c.escaped + "\""), std::string::npos) << r.out;

        r = ts::run_showtool({"unpack", show, out + "/parts"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(raw_control(r.out + r.err)) << r.out << r.err;
        EXPECT_EQ(ts::read_file(out + "/parts/" + c.file), song) << r.out;
        EXPECT_EQ(r.err.find("which pack does not take") != std::string::npos, !c.pack_takes)
            << r.err;
        const Bytes script = ts::read_file(out + "/parts/pack.sh");
        EXPECT_FALSE(raw_control(std::string(script.begin(), script.end())));

        // The script gives pack the name exactly: the same show again, where pack takes it.
        if (::access(showtool.c_str(), X_OK) != 0) continue;
        const std::string command = "SHOWTOOL='" + showtool + "' sh '" + out +
                                    "/parts/pack.sh' --player '" + player + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()) == 0, c.pack_takes) << command;
        if (c.pack_takes) {
            const Bytes again = ts::read_file(out + "/parts/show");
            EXPECT_EQ(again, ts::read_file(show));
        }
    }
}

} // namespace

namespace {

// One rule for a song name that leads outside the show's folder: the show opens it, as
// DOS did; info and render say so; web refuses it.
TEST(ShowNames, ANameOutsideTheFolderIsSaidOrRefused) {
    struct Case {
        const char* name;
        bool outside;
    };
    const Case cases[] = {
        {"../secret.stm", true},    {"/etc/passwd", true},   {"\\MUSIC\\A.STM", true},
        {"a\\..\\..\\b.stm", true}, {"a\\..\\b.stm", false}, {"..x.stm", false},
        {"./song.stm", false},      {"sub/song.stm", false}, {"song.stm", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(showtool::song_outside_folder(c.name), c.outside);
        ts::ScratchDir dir;
        const std::string show = dir.file("show");
        ts::write_file(show, ts::attach_block(Bytes(64, 0x90), ts::plain_show_block(c.name)));
        ts::Ran r = ts::run_showtool({"info", show});
        EXPECT_EQ(r.out.find("outside the show's folder") != std::string::npos, c.outside) << r.out;
        r = ts::run_showtool(
            {"render", show, "--seconds", "0.1", "--choice", "3", "--wav", dir.file("x.wav")});
        EXPECT_EQ(r.err.find("lies outside its folder") != std::string::npos, c.outside) << r.err;
        if (c.outside) {
            fs::create_directory(dir.file("built"));
            for (const char* f : {"index.html", "musicshow.js", "musicshow.css", "sound-worklet.js",
                                  "musicshow-core.js", "musicshow-core.wasm"})
                ts::write_file(dir.file("built/") + f, Bytes{'x'});
            r = ts::run_showtool(
                {"web", show, "-o", dir.file("site"), "--site", dir.file("built")});
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.err.find("leads out of the show's folder"), std::string::npos) << r.err;
        }
    }
}

} // namespace
