// showtool web: the folder it writes, and what it refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "showtool.h"
#include "support/show_files.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status;
    std::string out, err;
};

Result web(const showtool::Args& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = showtool::run(args);
    std::string out = testing::internal::GetCapturedStdout();
    return {status, out, testing::internal::GetCapturedStderr()};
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
    const Result r = web({"web", kit.show, "--out", kit.out.string(), "--site", kit.site.string()});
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
        const Result r = web({"web", kit.show, "-o", out.string(), "--site", kit.site.string()});
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << c.what << ": " << r.err;
        EXPECT_FALSE(fs::exists(kit.out)) << c.what;
        EXPECT_EQ(std::distance(fs::directory_iterator(kit.shows), {}), before) << c.what;
    }
    Kit kit;
    const Result none = web({"web", "--out", kit.out.string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_NE(none.err.find("no show given"), std::string::npos);
    test_support::write_file(kit.dir.file("plain"), {'h', 'i'});
    const Result plain =
        web({"web", kit.dir.file("plain"), "-o", kit.out.string(), "--site", kit.site.string()});
    EXPECT_EQ(plain.status, 1);
    EXPECT_NE(plain.err.find("no show attached"), std::string::npos) << plain.err;
}

} // namespace
