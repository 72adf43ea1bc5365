// Where pack may write its show: never over an input or the song that the show plays,
// over another file only with --force, into a device or a FIFO as it stands.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/packed_show.h"
#include "host/headless.h"
#include "presentation/resource_block.h"
#include "showtool.h"
#include "support/output_places.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using ts::Bytes;

// A folder with a stand-in show program, a picture, a text, a raw font and songs.
struct Kit {
    ts::ScratchDir dir;
    std::string player = dir.file("player");
    std::string picture = dir.file("picture.gif");
    Kit() {
        ts::write_file(player, Bytes(3000, 0x90));
        ts::GifDesign design;
        design.global_colours = ts::grey_ramp(256);
        design.images.push_back({0, 0, 320, 200, false, {}, ts::pattern_pixels(320, 200, 256)});
        ts::write_file(picture, ts::make_gif(design));
        ts::write_file(dir.file("text.txt"), Bytes(40, 'A'));
        ts::write_file(dir.file("font.bin"), Bytes(2048, 0x18));
        ts::write_file(dir.file("tune.stm"), Bytes(2000, 1));
        fs::create_directory(dir.path / "sub");
        ts::write_file(dir.file("sub/carried.stm"), Bytes(2000, 2));
    }
    using Said = ts::Ran;
    Said pack(std::vector<std::string> args) {
        // Its picture has no bars, which pack would warn of.
        args.insert(args.begin(), {"--player", player, "--picture", picture, "--bars", "none"});
        return ts::run_showtool("pack", args);
    }
    // Every file under the folder with its bytes, to tell that nothing changed.
    std::vector<std::pair<std::string, Bytes>> contents() const {
        std::vector<std::pair<std::string, Bytes>> all;
        for (const auto& e : fs::recursive_directory_iterator(dir.path))
            all.emplace_back(e.path().string(), e.is_regular_file() && !e.is_symlink()
                                                    ? ts::read_file(e.path().string())
                                                    : Bytes{});
        std::sort(all.begin(), all.end());
        return all;
    }
};

// Whether the show program's own reader takes the file's block.
bool reads_as_show(const std::string& path) {
    host::HeadlessHost host;
    host.echo_errors = false;
    pc::Pc pc{host};
    presentation::Show show;
    pc.set_arguments({path});
    return pc::run_program([&] {
               presentation::read_resource_block(show, pc);
               return 0;
           }) == 0;
}

TEST(PackOutput, NeverTheSongThatTheShowPlaysNorAnInput) {
    Kit k;
    fs::create_symlink("tune.stm", k.dir.file("link-to-tune"));
    fs::create_symlink("picture.gif", k.dir.file("link-to-picture"));
    const std::string song = " the song that it plays; name the show with -o";
    const std::string input = " one of the inputs; name the show with -o";
    struct Case {
        std::vector<std::string> args;
        std::string output, says;
    };
    const Case cases[] = {
        // The song as the show looks it up from the output's folder.
        {{"--song", "tune.stm"}, "tune.stm", song},
        {{"--song", "TUNE.STM"}, "tune.stm", song},
        {{"--song", "tune.stm"}, "link-to-tune", song},
        {{"--song", ".\\Tune.stm"}, "tune.stm", song},
        {{"--song", "CARRIED.STM"}, "sub/../sub/carried.stm", song},
        // Not made yet: the show would still find itself there.
        {{"--song", "new.stm"}, "NEW.STM", song},
        {{"--embed-song", k.dir.file("sub/carried.stm")}, "carried.stm", song},
        {{"--embed-song", k.dir.file("tune.stm"), "--song", "other.stm"}, "tune.stm", input},
        {{"--font", k.dir.file("font.bin")}, "font.bin", input},
        {{"--text-file", k.dir.file("text.txt")}, "text.txt", input},
        {{"--force"}, "link-to-picture", input},
        {{"--force"}, "player", input},
    };
    const auto before = k.contents();
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        const std::string output = k.dir.file(c.output);
        args.insert(args.end(), {"-o", output});
        const Kit::Said said = k.pack(args);
        EXPECT_EQ(said.status, 2) << output;
        EXPECT_NE(said.err.find("'" + output + "',"), std::string::npos) << said.err;
        EXPECT_NE(said.err.find(c.says), std::string::npos) << said.err;
    }
    EXPECT_EQ(k.contents(), before);
}

// What pack recognises as its own show, and so replaces without asking.
TEST(PackOutput, ReplacesAShowThatPackWroteAndAnotherFileOnlyWithForce) {
    Kit k;
    ASSERT_EQ(k.pack({"--song", "tune.stm", "-o", k.dir.file("show")}).status, 0);
    const Bytes show = ts::read_file(k.dir.file("show"));
    ts::write_file(k.dir.file("cut"), Bytes(show.begin(), show.end() - 1));
    Bytes wild = show; // the trailer points past the file
    wild[wild.size() - 1] = 0x7F;
    ts::write_file(k.dir.file("wild"), wild);
    Bytes long_name = show; // a name length above 14, which pack never writes
    long_name[3000 + 9] = 15;
    ts::write_file(k.dir.file("long-name"), long_name);
    // Blocks that the show reads but pack never writes: a range count of 128 and up,
    // and a font kind other than 1 and 2.
    Bytes no_ranges = show;
    no_ranges[3000 + 2] = 0x80;
    ts::write_file(k.dir.file("no-ranges"), no_ranges);
    Bytes kind_0 = show;
    kind_0[3000 + 8] = 0;
    ts::write_file(k.dir.file("kind-0"), kind_0);
    EXPECT_TRUE(reads_as_show(k.dir.file("no-ranges")) && reads_as_show(k.dir.file("kind-0")));
    ts::write_file(k.dir.file("notes"), Bytes(100, 'n'));
    ts::write_file(k.dir.file("picture"), Bytes(100, 'p'));
    struct Recognised {
        std::string file;
        bool show;
    };
    for (const Recognised& r : std::vector<Recognised>{{"show", true},
                                                       {"cut", false},
                                                       {"wild", false},
                                                       {"long-name", false},
                                                       {"no-ranges", false},
                                                       {"kind-0", false},
                                                       {"notes", false},
                                                       {"player", false},
                                                       {"picture.gif", false},
                                                       {"sub", false},
                                                       {"missing", false}})
        EXPECT_EQ(showtool::packed_show(k.dir.file(r.file)), r.show) << r.file;

    const auto before = k.contents();
    for (const char* other : {"cut", "wild", "long-name", "notes"}) {
        const Kit::Said said = k.pack({"--song", "tune.stm", "-o", k.dir.file(other)});
        EXPECT_EQ(said.status, 2) << other;
        EXPECT_NE(said.err.find("will not write over '" + k.dir.file(other) +
                                "', which is not a show made by pack; name the show with -o, "
                                "or replace it with --force"),
                  std::string::npos)
            << said.err;
    }
    // The default name, the picture's without its extension, in the current folder.
    const fs::path was = fs::current_path();
    fs::current_path(k.dir.path);
    const Kit::Said said = k.pack({"--song", "tune.stm"});
    fs::current_path(was);
    EXPECT_EQ(said.status, 2);
    EXPECT_NE(said.err.find("'picture' (the picture's name without its extension), which is "
                            "not a show made by pack"),
              std::string::npos)
        << said.err;
    EXPECT_EQ(k.contents(), before);

    EXPECT_EQ(k.pack({"--song", "tune.stm", "--row", "170", "-o", k.dir.file("show")}).status, 0);
    EXPECT_NE(ts::read_file(k.dir.file("show")), show);
    EXPECT_EQ(k.pack({"--song", "tune.stm", "--force", "-o", k.dir.file("notes")}).status, 0);
    EXPECT_TRUE(reads_as_show(k.dir.file("notes")));
    for (const auto& e : fs::directory_iterator(k.dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path(); // no temporary stays
}

TEST(PackOutput, IntoADeviceOrAFifoAsItStandsAndNeverAFolder) {
    Kit k;
    ASSERT_EQ(k.pack({"--song", "tune.stm", "-o", k.dir.file("show")}).status, 0);
    const Bytes show = ts::read_file(k.dir.file("show"));

    ASSERT_EQ(::mkfifo(k.dir.file("fifo").c_str(), 0600), 0);
    {
        ts::FifoReader reader(k.dir.file("fifo"));
        // The song is looked up beside the FIFO, where it stands.
        EXPECT_EQ(k.pack({"--song", "tune.stm", "-o", k.dir.file("fifo")}).status, 0);
        EXPECT_EQ(reader.wait(), show);
        EXPECT_TRUE(ts::is_fifo(k.dir.file("fifo")));
    }
    const std::string null = ts::null_device(k.dir);
    if (!null.empty()) {
        const Kit::Said said = k.pack({"--song", "tune.stm", "-o", null});
        EXPECT_EQ(said.status, 0);
        // No word of a folder without the song.
        EXPECT_EQ(said.err, "showtool pack: wrote " + null + " (" + std::to_string(show.size()) +
                                " bytes)\n");
        EXPECT_TRUE(ts::is_character_device(null));
    }
    const Kit::Said said = k.pack({"--song", "tune.stm", "-o", k.dir.file("sub")});
    EXPECT_EQ(said.status, 1);
    EXPECT_NE(said.err.find("cannot write '" + k.dir.file("sub") + "': Is a directory"),
              std::string::npos)
        << said.err;
    EXPECT_EQ(fs::directory_iterator(k.dir.path / "sub")->path().filename(), "carried.stm");
}

TEST(PackOutput, WarnsThatTheShowIsSilentUntilItsSongIsThere) {
    Kit k;
    const Kit::Said said = k.pack({"--song", "nosuch.stm", "-o", k.dir.file("show")});
    EXPECT_EQ(said.status, 0);
    EXPECT_NE(said.err.find("warning: '" + k.dir.path.string() +
                            "' holds no song 'nosuch.stm', which the show plays from the folder "
                            "it starts in: the show is silent until the song is there"),
              std::string::npos)
        << said.err;
    EXPECT_TRUE(reads_as_show(k.dir.file("show")));
    // Carried, it plays wherever the show starts.
    EXPECT_EQ(
        k.pack({"-q", "--embed-song", k.dir.file("sub/carried.stm"), "-o", k.dir.file("show2")})
            .err,
        "");
}

TEST(PackOutput, HelpTellsOfForce) {
    const ts::Ran r = ts::run_showtool("pack", {"--help"});
    EXPECT_EQ(r.status, 0);
    const std::string& out = r.out;
    EXPECT_NE(out.find("--force            replace an output that is not a show made by pack"),
              std::string::npos)
        << out;
}

} // namespace
