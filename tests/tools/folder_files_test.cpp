// The subcommands that write several files into a folder (demo, unpack, info --source):
// each refusal leaves the folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "demo/demo.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using ts::Bytes;

std::vector<std::pair<std::string, Bytes>> contents(const fs::path& dir) {
    std::vector<std::pair<std::string, Bytes>> all;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        all.emplace_back(e.path().string(),
                         e.is_regular_file() ? ts::read_file(e.path().string()) : Bytes{});
    std::sort(all.begin(), all.end());
    return all;
}

TEST(FolderFiles, NothingIsWrittenWhereTheFolderCannotTakeThemAll) {
    ts::ScratchDir dir;
    ts::write_file(dir.file("picture.gif"), showtool::demo_picture());
    ts::write_file(dir.file("player"), Bytes(4000, 0x90));
    // A song whose compose source would take its own name, and a show named like the
    // script that unpack writes beside its parts.
    ts::write_file(dir.file("tune.txt"), showtool::demo_song());
    const ts::Ran packed =
        ts::run_showtool("pack", {"--player", dir.file("player"), "--picture",
                                  dir.file("picture.gif"), "-o", dir.file("pack.sh")});
    ASSERT_EQ(packed.status, 0) << packed.err;
    ts::write_file(dir.file("plain"), Bytes{'x'});
    fs::create_directory(dir.path / "kit");
    ts::write_file(dir.file("kit/text.txt"), Bytes{'m', 'i', 'n', 'e'});
    struct Case {
        showtool::Args args;
        std::string says;
    };
    const Case cases[] = {
        {{"demo", dir.file("plain")}, "'" + dir.file("plain") + "' is not a folder"},
        {{"demo", dir.file("kit")},
         "'" + dir.file("kit") + "' already holds text.txt; give --force to write over them"},
        {{"unpack", dir.file("pack.sh"), dir.path.string()},
         "'" + dir.file("pack.sh") + "' is the show itself; unpack into another folder"},
        {{"info", dir.file("tune.txt"), "--source", "-o", dir.path.string(), "--force"},
         "will not write over the song '" + dir.file("tune.txt") + "'"},
    };
    const auto before = contents(dir.path);
    for (const Case& c : cases) {
        const ts::Ran r = ts::run_showtool(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(contents(dir.path), before) << c.args[0];
    }
}

} // namespace
