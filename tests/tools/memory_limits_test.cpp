// Inputs far past their limits are refused from their size before any of them is read:
// showtool run under a small memory limit (ulimit -v) refuses a 100 MB text, a 4 GiB
// show program and a 5 GiB file for info in words, not by running out of memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "demo/demo.h"
#include "support/show_files.h"

namespace {

namespace ts = test_support;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// A file of `size` bytes that takes no room on the disk (a hole).
std::string sparse(const ts::ScratchDir& dir, const std::string& name, uintmax_t size) {
    const std::string path = dir.file(name);
    ts::write_file(path, {});
    std::filesystem::resize_file(path, size);
    return path;
}

struct Said {
    int status = -1;
    std::string err;
};

// showtool ARGS with its address space limited to `kib`, standard error kept.
Said limited(const std::string& args, long kib) {
    const std::string showtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";
    const std::string command =
        "ulimit -v " + std::to_string(kib) + "; '" + showtool + "' " + args + " 2>&1 >/dev/null";
    Said s;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (std::fgets(buf, sizeof buf, p)) s.err += buf;
        const int status = ::pclose(p);
        s.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return s;
}

TEST(MemoryLimits, HugeInputsAreRefusedFromTheirSize) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers' shadow memory does not fit a ulimit -v";
    if (::access((std::string(MUSICSHOW_BINARY_DIR) + "/showtool").c_str(), X_OK) != 0)
        GTEST_SKIP() << "no showtool built";
    ts::ScratchDir dir;
    const std::string player = dir.file("player"), picture = dir.file("picture.gif");
    ts::write_file(player, ts::Bytes(4096, 0x90));
    ts::write_file(picture, showtool::demo_picture());
    const std::string text = sparse(dir, "huge.txt", 100'000'000);
    const std::string big_player = sparse(dir, "big-player", uintmax_t(4) << 30);
    const std::string file = sparse(dir, "huge.stm", uintmax_t(5) << 30);
    const std::string out = " -o '" + dir.file("show") + "'";
    struct Case {
        std::string args, says;
    };
    const Case cases[] = {
        {"pack --player '" + player + "' --picture '" + picture + "' --song s.stm --text-file '" +
             text + "'" + out,
         "is 100000000 bytes, more than a text file can be (at most 65536)"},
        {"pack --player '" + big_player + "' --picture '" + picture + "' --song s.stm" + out,
         "is 4294967296 bytes, more than a show program can be (at most 67108864)"},
        {"info '" + file + "'", "is 5368709120 bytes, more than a song or show can be"},
        {"unpack '" + file + "' '" + dir.file("parts") + "'", "more than a show can be"},
        {"render --song '" + file + "' --seconds 1 --wav '" + dir.file("x.wav") + "'",
         "out of memory: its patterns and samples need"},
    };
    for (const Case& c : cases) {
        const Said s = limited(c.args, 200 * 1024); // 200 MiB
        EXPECT_EQ(s.status, 1) << c.args << "\n" << s.err;
        EXPECT_NE(s.err.find(c.says), std::string::npos) << c.args << "\n" << s.err;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("show")));
}

} // namespace
