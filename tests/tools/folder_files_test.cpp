// The subcommands that write several files into a folder (demo, unpack, info --source):
// each refusal leaves the folder as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/folder_files.h"
#include "demo/demo.h"
#include "support/output_places.h"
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

namespace {

// A full disk: the files are all written or none, a folder made for them is taken away
// again, and the files already there stay as they were.
TEST(FolderFiles, AFullDiskLeavesTheFolderAsItWas) {
    test_support::SmallDisk disk("size=64k");
    if (!disk.mounted) GTEST_SKIP() << "no file system of the test's own (it needs root)";
    const std::vector<showtool::FolderFile> files = {
        {"small.txt", Bytes(1000, 1)}, {"big.wav", Bytes(200'000, 2)}, {"last.sh", Bytes(10, 3)}};
    const std::string fresh = disk.dir.file("new/inner");
    EXPECT_THROW(showtool::write_into_folder(fresh, files, false, {}), showtool::FileError);
    EXPECT_FALSE(fs::exists(disk.dir.file("new")));

    const std::string there = disk.dir.file("there");
    fs::create_directory(there);
    ts::write_file(there + "/small.txt", Bytes(5, 9));
    const auto before = contents(there);
    try {
        showtool::write_into_folder(there, files, true, {});
        ADD_FAILURE() << "written on a full disk";
    } catch (const showtool::FileError& e) {
        EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(contents(there), before);
}

} // namespace
