// showtool web: the folder it writes, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "common/show_file.h"
#include "engine/song_builder.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;

test_support::Ran web(const showtool::Args& args) {
    return test_support::run_showtool(args);
}

std::string text_of(const fs::path& file) {
    const test_support::Bytes b = test_support::read_file(file.string());
    return std::string(b.begin(), b.end());
}

// A built page of stand-in files, a show whose song name has a DOS folder in it, and
// that song beside it in other letter cases.
struct Kit {
    test_support::ScratchDir dir;
    fs::path site = dir.path / "site", shows = dir.path / "shows", out = dir.path / "out";
    std::string show = (shows / "my show").string();
    test_support::Bytes block;
    Kit(const std::string& song_name = "MUSIC\\TUNE.STM") {
        fs::create_directories(site);
        for (const char* f : {"musicshow.js", "musicshow.css", "sound-worklet.js",
                              "musicshow-core.js", "musicshow-core.wasm"})
            test_support::write_file((site / f).string(), {'x'});
        const std::string page = "<head><meta name=\"musicshow-show\" content=\"\">"
                                 "<meta name=\"musicshow-download\" content=\"\"></head>";
        test_support::write_file((site / "index.html").string(),
                                 test_support::Bytes(page.begin(), page.end()));
        test_support::BlockFields fields;
        fields.name = song_name;
        fields.name_length = uint8_t(song_name.size());
        fields.picture = {'G', 'I', 'F'};
        fs::create_directories(shows / "Music");
        block = test_support::layout_block(fields);
        test_support::write_file(show, test_support::attach_block({'M', 'Z'}, block));
        test_support::write_file((shows / "Music" / "tune.stm").string(), {'S', 'T', 'M'});
    }
};

TEST(ShowtoolWeb, WritesThePageTheShowAndItsSong) {
    Kit kit;
    const test_support::Ran r =
        web({"web", kit.show, "-o", kit.out.string(), "--site", kit.site.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f :
         {"index.html", "musicshow.js", "musicshow.css", "sound-worklet.js", "musicshow-core.js",
          "musicshow-core.wasm", "my show.block", "README.txt"})
        EXPECT_TRUE(fs::is_regular_file(kit.out / f)) << f;
    // The program that the show carries is no use to the page.
    EXPECT_FALSE(fs::exists(kit.out / "my show"));
    // The song under the name that the show asks for, where the page looks for it.
    EXPECT_EQ(text_of(kit.out / "MUSIC" / "TUNE.STM"), "STM");
    // The block alone, found where it now stands: at the file's start.
    EXPECT_EQ(test_support::read_file((kit.out / "my show.block").string()),
              test_support::attach_block({}, kit.block));
    EXPECT_NE(text_of(kit.out / "index.html")
                  .find(R"(<meta name="musicshow-show" content="my%20show.block">)"),
              std::string::npos);
    EXPECT_NE(text_of(kit.out / "README.txt").find("python3 -m http.server"), std::string::npos);
    EXPECT_NE(text_of(kit.out / "README.txt").find("chmod +x 'my show'"), std::string::npos);
}

TEST(ShowtoolWeb, RefusesWithoutWritingAnything) {
    struct Case {
        const char* what;
        std::string song_name;
        bool into_shows; // --out is the show's own folder
        bool no_site;
        const char* words;
    } cases[] = {
        {"song missing", "gone.stm", false, false, "give it with --song"},
        {"name out of the folder", "..\\up.stm", false, false, "leads out of the show's folder"},
        // Its song would be written over itself.
        {"out is the show's folder", "Music\\tune.stm", true, false, "will not write over"},
        // (The song of these two is beside the show, under its name.)
        {"song named as the page", "index.html", false, false, "is the name of 'index.html'"},
        {"song named as the block", "my show.block", false, false, "is the name of"},
        {"no page built", "MUSIC\\TUNE.STM", false, true, "sh scripts/web.sh"},
    };
    for (const Case& c : cases) {
        Kit kit(c.song_name);
        if (c.no_site) fs::remove_all(kit.site);
        if (std::string_view(c.words).starts_with("is the name of"))
            test_support::write_file((kit.shows / c.song_name).string(), {'S'});
        const fs::path out = c.into_shows ? kit.shows : kit.out;
        const auto before = std::distance(fs::directory_iterator(kit.shows), {});
        const test_support::Ran r =
            web({"web", kit.show, "-o", out.string(), "--site", kit.site.string()});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(kit.out)) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(kit.shows), {}), before) << c.what;
    }
    Kit kit;
    const test_support::Ran none = web({"web", "-o", kit.out.string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no show given"), std::string::npos);
    test_support::write_file(kit.dir.file("plain"), {'h', 'i'});
    const test_support::Ran plain =
        web({"web", kit.dir.file("plain"), "-o", kit.out.string(), "--site", kit.site.string()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("no show attached"), std::string::npos) << plain.err;
}

// A show that carries its song (pack --embed-song) gets a page that plays it: the song
// goes into the folder under the name the show gives it, where the page fetches it, as
// the show plays it; a file of that name beside the show comes first, as it does for
// the show.
TEST(ShowtoolWeb, TheSongThatTheShowCarriesGoesBesideIt) {
    namespace ts = test_support;
    songtest::SongBuilder tune(1);
    tune.sample(1, std::vector<int8_t>(64, 40), 64, 8448, 0, 64);
    tune.cell(0, 0, 0, songtest::Cell{0x20, 1, 64});
    const ts::Bytes carried = tune.bytes();
    for (const bool beside : {false, true}) {
        Kit kit;
        const std::string song = kit.dir.file("tune.stm"), picture = kit.dir.file("picture.gif");
        ts::write_file(song, carried);
        ts::GifDesign design;
        design.global_colours = ts::grey_ramp(256);
        design.images.push_back({0, 0, 320, 200, false, {}, ts::pattern_pixels(320, 200, 256)});
        ts::write_file(picture, ts::make_gif(design));
        const std::string show = (kit.shows / "carrier").string();
        const ts::Ran packed =
            ts::run_showtool("pack", {"--player", kit.show, "--picture", picture, "--embed-song",
                                      song, "--song", "MUSIC\\Tune.stm", "-o", show});
        ASSERT_EQ(packed.status, 0) << packed.err;
        // Kit's own tune.stm in shows/Music is the folder's file of that name.
        if (!beside) fs::remove_all(kit.shows / "Music");
        const ts::Ran r = web({"web", show, "-o", kit.out.string(), "--site", kit.site.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const ts::Bytes folder_file{'S', 'T', 'M'};
        EXPECT_EQ(ts::read_file((kit.out / "MUSIC" / "Tune.stm").string()),
                  beside ? folder_file : carried)
            << (beside ? "the folder's file" : "the carried song");
        EXPECT_EQ(r.err.find("from the show") != std::string::npos, !beside) << r.err;
        // The block without the program and the song in front of it: the show's last
        // bytes, up to its trailer, then a trailer that points at the file's start.
        const ts::Bytes block = ts::read_file((kit.out / "carrier.block").string());
        const ts::Bytes whole = ts::read_file(show);
        ASSERT_GT(block.size(), 4u);
        EXPECT_LT(block.size(), whole.size() - carried.size());
        EXPECT_TRUE(
            std::equal(block.begin(), block.end() - 4, whole.end() - 4 - (block.size() - 4)));
        EXPECT_EQ(ts::Bytes(block.end() - 4, block.end()), (ts::Bytes{0, 0, 0, 0}));
        EXPECT_EQ(showtool::read_show_block((kit.out / "carrier.block").string()).song_name.data(),
                  std::string("MUSIC\\Tune.stm"));
        EXPECT_NE(text_of(kit.out / "index.html")
                      .find(R"(<meta name="musicshow-show" content="carrier.block">)"),
                  std::string::npos);
    }
}

// --download: the show as it is, in an archive that keeps its run bit, with the song
// beside it where the show does not carry one; the page links to it. Without it, no
// archive and no link.
TEST(ShowtoolWeb, TheDownloadKeepsTheShowsRunBit) {
    namespace ts = test_support;
    if (std::system("tar --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no tar here";
    for (const bool download : {false, true}) {
        Kit kit;
        std::vector<std::string> args = {"web",    kit.show,         "-o", kit.out.string(),
                                         "--site", kit.site.string()};
        if (download) args.push_back("--download");
        const ts::Ran r = web(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const fs::path archive = kit.out / "my show.tar.gz";
        EXPECT_EQ(fs::exists(archive), download);
        EXPECT_EQ(text_of(kit.out / "index.html")
                          .find(R"(<meta name="musicshow-download" content="my%20show.tar.gz">)") !=
                      std::string::npos,
                  download);
        if (!download) continue;
        const fs::path unpacked = kit.dir.path / "unpacked";
        fs::create_directories(unpacked);
        ASSERT_EQ(std::system(("tar -xzf '" + archive.string() + "' -C '" + unpacked.string() +
                               "' 2>/dev/null")
                                  .c_str()),
                  0);
        EXPECT_EQ(ts::read_file((unpacked / "my show").string()), ts::read_file(kit.show));
        const auto perms = fs::status(unpacked / "my show").permissions();
        EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << "the run bit is lost";
        EXPECT_EQ(text_of(unpacked / "MUSIC" / "TUNE.STM"), "STM");
        EXPECT_EQ(fs::status(unpacked / "MUSIC" / "TUNE.STM").permissions() & fs::perms::owner_exec,
                  fs::perms::none);
        EXPECT_NE(r.err.find("the show for download in 'my show.tar.gz'"), std::string::npos)
            << r.err;
    }
    // A page built before the link had its place is refused, with what to do.
    Kit kit;
    const std::string page = "<head><meta name=\"musicshow-show\" content=\"\"></head>";
    ts::write_file((kit.site / "index.html").string(), ts::Bytes(page.begin(), page.end()));
    const ts::Ran r =
        web({"web", kit.show, "-o", kit.out.string(), "--site", kit.site.string(), "--download"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no place for the download"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(kit.out));
}

} // namespace
