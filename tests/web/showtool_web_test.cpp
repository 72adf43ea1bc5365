// showtool web: the folder it writes, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    Kit(const std::string& song_name = "MUSIC\\TUNE.STM") {
        fs::create_directories(site);
        for (const char* f : {"musicshow.js", "musicshow.css", "sound-worklet.js",
                              "musicshow-core.js", "musicshow-core.wasm"})
            test_support::write_file((site / f).string(), {'x'});
        const std::string page = "<head><meta name=\"musicshow-show\" content=\"\"></head>";
        test_support::write_file((site / "index.html").string(),
                                 test_support::Bytes(page.begin(), page.end()));
        test_support::BlockFields fields;
        fields.name = song_name;
        fields.name_length = uint8_t(song_name.size());
        fields.picture = {'G', 'I', 'F'};
        fs::create_directories(shows / "Music");
        test_support::write_file(
            show, test_support::attach_block({'M', 'Z'}, test_support::layout_block(fields)));
        test_support::write_file((shows / "Music" / "tune.stm").string(), {'S', 'T', 'M'});
    }
};

TEST(ShowtoolWeb, WritesThePageTheShowAndItsSong) {
    Kit kit;
    const test_support::Ran r =
        web({"web", kit.show, "--out", kit.out.string(), "--site", kit.site.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* f : {"index.html", "musicshow.js", "musicshow.css", "sound-worklet.js",
                          "musicshow-core.js", "musicshow-core.wasm", "my show", "README.txt"})
        EXPECT_TRUE(fs::is_regular_file(kit.out / f)) << f;
    // The song under the name that the show asks for, where the page looks for it.
    EXPECT_EQ(text_of(kit.out / "MUSIC" / "TUNE.STM"), "STM");
    EXPECT_EQ(test_support::read_file((kit.out / "my show").string()),
              test_support::read_file(kit.show));
    EXPECT_NE(
        text_of(kit.out / "index.html").find(R"(<meta name="musicshow-show" content="my%20show">)"),
        std::string::npos);
    EXPECT_NE(text_of(kit.out / "README.txt").find("python3 -m http.server"), std::string::npos);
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
        {"out is the show's folder", "MUSIC\\TUNE.STM", true, false, "will not write over"},
        {"no page built", "MUSIC\\TUNE.STM", false, true, "sh scripts/web.sh"},
    };
    for (const Case& c : cases) {
        Kit kit(c.song_name);
        if (c.no_site) fs::remove_all(kit.site);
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
    const test_support::Ran none = web({"web", "--out", kit.out.string()});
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
        const ts::Ran r =
            web({"web", show, "--out", kit.out.string(), "--site", kit.site.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        const ts::Bytes folder_file{'S', 'T', 'M'};
        EXPECT_EQ(ts::read_file((kit.out / "MUSIC" / "Tune.stm").string()),
                  beside ? folder_file : carried)
            << (beside ? "the folder's file" : "the carried song");
        EXPECT_EQ(r.out.find("from the show") != std::string::npos, !beside) << r.out;
        EXPECT_EQ(ts::read_file((kit.out / "carrier").string()), ts::read_file(show));
        EXPECT_NE(text_of(kit.out / "index.html")
                      .find(R"(<meta name="musicshow-show" content="carrier">)"),
                  std::string::npos);
    }
}

} // namespace
