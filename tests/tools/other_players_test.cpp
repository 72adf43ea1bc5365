// Songs that showtool writes load and play in other players: openmpt123 and xmp, run
// as programs where they are installed, their sound taken from standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "compose_support.h"
#include "demo/demo.h"
#include "support/show_files.h"

namespace {

namespace fs = std::filesystem;
using composetest::Bytes;

std::string on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return {};
}

// Our songs, as files: the starter kit's and the example of docs/compose.md.
std::vector<std::string> our_songs(const test_support::ScratchDir& dir) {
    const Bytes demo = showtool::demo_song();
    const Bytes example = composetest::compose(composetest::docs_example()).song;
    test_support::write_file(dir.file("demo.stm"), demo);
    test_support::write_file(dir.file("example.stm"), example);
    return {dir.file("demo.stm"), dir.file("example.stm")};
}

// The root mean square of 16-bit mono samples, 0 to 32768.
double loudness(const Bytes& raw) {
    double sum = 0;
    const std::size_t n = raw.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        const auto v = int16_t(uint16_t(raw[2 * i] | raw[2 * i + 1] << 8));
        sum += double(v) * v;
    }
    return n ? std::sqrt(sum / double(n)) : 0;
}

// Runs the player's command line (its 16-bit mono sound to `raw`) on each song.
void plays_our_songs(const std::string& program, const std::string& options) {
    const std::string player = on_path(program);
    if (player.empty()) GTEST_SKIP() << program << " is not installed";
    test_support::ScratchDir dir;
    for (const std::string& song : our_songs(dir)) {
        const std::string raw = dir.file("sound.raw"), err = dir.file("err.txt");
        const std::string command =
            "'" + player + "' " + options + " '" + song + "' > '" + raw + "' 2> '" + err + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        const Bytes sound = test_support::read_file(raw);
        const Bytes said = test_support::read_file(err);
        // Four seconds at 22,050 Hz; a player that refuses the song writes nothing.
        EXPECT_GE(sound.size(), 2u * 22050 * 3)
            << program << " did not play " << song << ": " << std::string(said.begin(), said.end());
        EXPECT_GT(loudness(sound), 300) << program << " played " << song << " silent";
    }
}

TEST(OtherPlayers, Openmpt123PlaysOurSongs) {
    plays_our_songs("openmpt123", "--batch --quiet --stdout --end-time 4 --no-float "
                                  "--channels 1 --samplerate 22050");
}

TEST(OtherPlayers, XmpPlaysOurSongs) {
    plays_our_songs("xmp", "--nocmd --norc --quiet --stdout --time 4 --mono --frequency 22050");
}

} // namespace
