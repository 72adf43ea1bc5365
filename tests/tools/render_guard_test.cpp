// showtool render never writes where the show or the song it plays lies, by whatever
// name an output reaches it: a link, a hard link, "sub/..", an absolute path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

// A folder entered for the test, with a show whose song (named `song`) lies beside it.
struct GuardDir {
    ts::ScratchDir dir;
    fs::path was = fs::current_path();
    explicit GuardDir(const std::string& song) {
        ts::write_file(dir.file("show"),
                       ts::attach_block(ts::Bytes(64, 0x90), ts::plain_show_block(song)));
        ts::write_file(dir.file(song), ts::Bytes(2000, 0x11));
        fs::create_directory(dir.path / "sub");
        fs::current_path(dir.path);
    }
    ~GuardDir() { fs::current_path(was); }
};

TEST(RenderGuard, NoOutputReplacesTheShowsSong) {
    struct Case {
        std::string song;       // the show's song name
        std::string link, hard; // a symbolic and a hard link made to it ("" none)
        showtool::Args args;    // after "render show --seconds 1"
    };
    const Case cases[] = {
        {"song.stm", "", "", {"--wav", "song.stm"}},
        {"song.stm", "", "", {"--dsp", "sub/../song.stm"}},
        {"song.stm", "", "", {"--choice", "2", "--speaker-counts", "./song.stm"}},
        {"song.stm", "ln.wav", "", {"--wav", "ln.wav"}},
        {"song.stm", "", "hard.wav", {"--wav", "hard.wav"}},
        {"s.mp4", "", "", {"--video", "s.mp4"}},
        {"s.mp4", "", "", {"--video", "sub/../s.mp4"}},
        {"s.mp4", "", "hard.mp4", {"--video", "hard.mp4"}},
        {"s.webm", "v.webm", "", {"--video", "v.webm"}},
    };
    for (const Case& c : cases) {
        GuardDir d(c.song);
        if (!c.link.empty()) fs::create_symlink(c.song, c.link);
        if (!c.hard.empty()) fs::create_hard_link(c.song, c.hard);
        // An absolute path reaches it as well.
        for (bool absolute : {false, true}) {
            showtool::Args args = {"render", "show", "--seconds", "1"};
            args.insert(args.end(), c.args.begin(), c.args.end());
            if (absolute) args.back() = (d.dir.path / args.back()).string();
            const ts::Ran r = ts::run_showtool(args);
            EXPECT_EQ(r.status, 2) << args.back() << ": " << r.err;
            EXPECT_NE(r.err.find("where the show looks for its song"), std::string::npos) << r.err;
            EXPECT_EQ(ts::read_file(d.dir.file(c.song)), ts::Bytes(2000, 0x11)) << args.back();
        }
    }
}

// A song that is not there yet: an output at its place would become the show's song.
TEST(RenderGuard, NoOutputTakesThePlaceOfAMissingSong) {
    GuardDir d("song.stm");
    fs::remove("song.stm");
    const ts::Ran r = ts::run_showtool({"render", "show", "--seconds", "1", "--wav", "song.stm"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(fs::exists("song.stm"));
}

// A song alone: no output over it, by a link or a hard link either.
TEST(RenderGuard, NoOutputReplacesASongPlayedAlone) {
    GuardDir d("song.stm");
    fs::create_symlink("song.stm", "ln.wav");
    fs::create_hard_link("song.stm", "hard.wav");
    for (const char* output : {"song.stm", "ln.wav", "hard.wav", "sub/../song.stm"}) {
        for (const char* option : {"--wav", "--dsp"}) {
            const ts::Ran r = ts::run_showtool(
                {"render", "--song", "song.stm", "--seconds", "1", option, output});
            EXPECT_EQ(r.status, 2) << output << ": " << r.err;
            EXPECT_NE(r.err.find("will not write over the song"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(ts::read_file(d.dir.file("song.stm")), ts::Bytes(2000, 0x11));
}

} // namespace
