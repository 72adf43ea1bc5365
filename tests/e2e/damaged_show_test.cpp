// The real program on damaged shows, keys from a pipe and no display: a block that
// cannot be read ends the show with status 2 and its reason; a picture that does not
// show whole is told in one line and the show runs to its key. Nothing but the
// program's own lines reaches standard error.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "support/processes.h"
#include "support/show_files.h"

namespace {

using namespace test_support;

const std::string kMusicshow = std::string(MUSICSHOW_BINARY_DIR) + "/musicshow";

// A copy of musicshow with a block attached, as pack makes it, its block changed by
// `damage` first. The block holds no text, no ranges, the built-in font, the name
// "nosong.stm" and then the picture.
std::string make_show(const std::string& path, void (*damage)(Bytes& block)) {
    Bytes block = plain_show_block("nosong.stm");
    damage(block);
    return write_show(path, kMusicshow, block);
}

// Where that block holds its picture: after the text length, the range count, row,
// colour, speed, font kind, name length and the name.
constexpr std::size_t kPictureAt = 2 + 1 + 2 + 1 + 2 + 1 + 1 + 10;

std::string text_of(const std::string& path) {
    const Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

struct DamageCase {
    const char* name;
    void (*damage)(Bytes& block); // nullptr: the bare program
    int status;
    const char* line; // the line after the no-display one; %s stands for the path
};

TEST(MusicshowDamaged, RefusedOrToldInOneLine) {
    if (!executable(kMusicshow)) GTEST_SKIP() << "musicshow not built (MUSICSHOW_SDL=OFF)";
    const DamageCase cases[] = {
        {"the bare program", nullptr, 2, "musicshow: no show attached to '%s'\n"},
        {"cut inside the name", [](Bytes& b) { b.resize(kPictureAt - 4); }, 2,
         "musicshow: '%s' carries no show, or a damaged one (the block ends inside the song "
         "name, 6 of 10 bytes there); 'showtool pack' makes one\n"},
        {"no picture", [](Bytes& b) { b.resize(kPictureAt); }, 0,
         "musicshow: the show has no picture: its block ends where the picture should begin\n"},
        {"picture cut in half",
         [](Bytes& b) { b.resize(kPictureAt + (b.size() - kPictureAt) / 2); }, 0,
         "musicshow: the picture ends early (its data is cut short); the rest of the screen "
         "stays black\n"},
        {"GIF89a", [](Bytes& b) { b[kPictureAt + 4] = '9'; }, 0,
         "musicshow: the picture is not a GIF87a, the only kind that the show draws; nothing "
         "is drawn\n"},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        const std::string program =
            c.damage ? make_show(dir.file("show"), c.damage) : std::string(kMusicshow);
        // The program names itself by the path that the system gives it.
        char own[PATH_MAX];
        ASSERT_NE(::realpath(program.c_str(), own), nullptr);
        const std::string err_path = dir.file("stderr.txt");
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        int in[2];
        ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
        Spawn s;
        s.argv = {program};
        s.env = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                 "SDL_AUDIODRIVER=dummy"};
        s.in = in[0];
        s.out = out;
        s.err = err;
        Child show = spawn(s);
        ::close(in[0]);
        ::close(err);
        ::close(out);
        ASSERT_EQ(::write(in[1], "3x", 2), 2);
        ::close(in[1]);
        std::optional<int> status = wait_for(show, 10000ms);
        if (!status) kill_and_reap(show);
        ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
        char line[PATH_MAX + 300];
        std::snprintf(line, sizeof line, c.line, own);
        EXPECT_EQ(text_of(err_path),
                  std::string("musicshow: no window (no display): the show runs, and any key "
                              "from the terminal ends it\n") +
                      line);
    }
}

} // namespace
