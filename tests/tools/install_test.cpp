// cmake --install: the programs, their man pages and the docs under a prefix, and an
// installed showtool that finds the installed show program by itself.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/show_files.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

TEST(Install, PutsTheProgramsManPagesAndDocsUnderThePrefix) {
    const fs::path build = MUSICSHOW_BINARY_DIR;
    if (!fs::exists(build / "musicshow")) GTEST_SKIP() << "this build has no musicshow";
    if (std::system("cmake --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no cmake";
    ts::ScratchDir dir;
    const fs::path prefix = dir.path / "usr";
    const std::string install = "cmake --install '" + build.string() + "' --prefix '" +
                                prefix.string() + "' >'" + dir.file("log") + "' 2>&1";
    ASSERT_EQ(std::system(install.c_str()), 0) << install;
    for (const char* file :
         {"bin/musicshow", "bin/showtool", "share/man/man1/musicshow.1",
          "share/man/man1/showtool.1", "share/doc/musicshow/README.md",
          "share/doc/musicshow/docs/resource-block.md", "share/doc/musicshow/docs/song-layout.md",
          "share/doc/musicshow/docs/compose.md"})
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    EXPECT_EQ(ts::read_file((prefix / "bin/musicshow").string()),
              ts::read_file((build / "musicshow").string()));

    // From another folder, with nothing on the PATH: the show is the installed program
    // with a block behind it.
    ts::write_file(dir.file("picture.gif"),
                   ts::read_file((build / "demo-sources/picture.gif").string()));
    const std::string pack = "cd '" + dir.path.string() + "' && PATH=/nonexistent '" +
                             (prefix / "bin/showtool").string() +
                             "' pack --picture picture.gif -o show >log 2>&1";
    const int packed = std::system(pack.c_str());
    const ts::Bytes log = ts::read_file(dir.file("log"));
    ASSERT_EQ(packed, 0) << std::string(log.begin(), log.end());
    const ts::Bytes program = ts::read_file((prefix / "bin/musicshow").string());
    const ts::Bytes show = ts::read_file(dir.file("show"));
    ASSERT_GT(show.size(), program.size());
    EXPECT_TRUE(std::equal(program.begin(), program.end(), show.begin()));

    // The web page goes into the data folder, where scripts/web.sh has built it; the
    // installed 'showtool web' takes it from there, never from the build. Where it was
    // not built, a page of the test's own stands in the data folder.
    const fs::path site = prefix / "share/musicshow/web";
    const fs::path built = fs::path(MUSICSHOW_SOURCE_DIR) / "build-web";
    if (fs::exists(built / "index.html")) {
        EXPECT_EQ(ts::read_file((site / "index.html").string()),
                  ts::read_file((built / "index.html").string()));
    } else {
        fs::create_directories(site);
        for (const char* f : {"musicshow.js", "musicshow.css", "sound-worklet.js",
                              "musicshow-core.js", "musicshow-core.wasm"})
            ts::write_file((site / f).string(), {'/', '/'});
        const std::string page = "<html><meta name=\"musicshow-show\" content=\"\"></html>";
        ts::write_file((site / "index.html").string(), ts::Bytes(page.begin(), page.end()));
    }
    ts::write_file(dir.file("music.stm"), {1});
    const std::string web = "cd '" + dir.path.string() + "' && '" +
                            (prefix / "bin/showtool").string() + "' web show -o page >log 2>&1";
    const int webbed = std::system(web.c_str());
    const ts::Bytes said = ts::read_file(dir.file("log"));
    ASSERT_EQ(webbed, 0) << std::string(said.begin(), said.end());
    EXPECT_EQ(ts::read_file(dir.file("page/musicshow-core.wasm")),
              ts::read_file((site / "musicshow-core.wasm").string()));
    const ts::Bytes page = ts::read_file(dir.file("page/index.html"));
    EXPECT_NE(std::string(page.begin(), page.end()).find("content=\"show"), std::string::npos);
}

} // namespace
