/*
 * Exercises the file reader and the two writers on real files, links, FIFOs, devices and
 * descriptors, checking the bytes, the exact error text, the mode and the names left in the
 * folder. error_of turns a FileError into a string to compare, and names_in would show a temporary
 * left behind. Tests of where output goes run through write_both_ways, so that write_file and
 * FileStream are held to the same results. Some tests set the umask, which belongs to the whole
 * process, and put it back at their end, so tests here must not run side by side in one process.
 * Tests that need a device or a mount skip themselves where none can be had.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/files.h"
#include "support/output_places.h"
#include "support/show_files.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using showtool::Bytes;

// Other exceptions pass through and fail the test. The fixed text for success makes a missing
// error show as a plain mismatch of strings.
std::string error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const showtool::FileError& e) {
        return e.what();
    }
    return "no error";
}

// Sorted because a directory is listed in no set order. Names that begin with a dot are listed
// too, and so a hidden temporary is seen.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask drops the file type and keeps the permission bits; stat follows links, so a link
    // gives its target's mode.
    return st.st_mode & 07777;
}

TEST(Files, ReadsARegularFileWholeAndRefusesAnythingElseByName) {
    ts::ScratchDir dir;
    Bytes big(300'000);
    // The product alone repeats every 256 bytes; the quotient shifts it every 977, so a lost or
    // repeated block shows. Bytes 0 and 256 are both 0, but byte 1024 is 1.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 131 + i / 977);
    ts::write_file(dir.file("big"), big);
    ts::write_file(dir.file("empty"), {});
    EXPECT_EQ(showtool::read_file(dir.file("big")), big);
    EXPECT_EQ(showtool::read_file(dir.file("empty")), Bytes{});
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);

    struct Case {
        std::string path;
        std::string says;
    };
    const Case cases[] = {
        {dir.file("missing"),
         "cannot open '" + dir.file("missing") + "': No such file or directory"},
        {dir.path.string(), "cannot open '" + dir.path.string() + "': Is a directory"},
        // A FIFO without a writer is refused at once, not waited on.
        {dir.file("fifo"), "cannot open '" + dir.file("fifo") + "': not a regular file"},
        {"/dev/null", "cannot open '/dev/null': not a regular file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(error_of([&] { showtool::read_file(c.path); }), c.says);
        EXPECT_EQ(error_of([&] { ::close(showtool::open_for_reading(c.path)); }), c.says);
    }
}

TEST(Files, WritesWholeKeepingTheModeOfTheFileReplaced) {
    ts::ScratchDir dir;
    // A fixed umask makes the modes below the same whatever the caller's was: 0666 becomes 0644
    // and 0777 becomes 0755.
    const mode_t old_mask = ::umask(022);
    const Bytes a{1, 2, 3}, b{4, 5};
    const std::array<uint8_t, 1> c{6};

    showtool::write_file(dir.file("new"), {a, b, c});
    EXPECT_EQ(ts::read_file(dir.file("new")), (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(mode_of(dir.file("new")), 0644u);
    showtool::write_file(dir.file("show"), {a}, 0777);
    EXPECT_EQ(mode_of(dir.file("show")), 0755u);

    // The old file is longer than the new content, so bytes left over would show, and its 0600
    // must win over the 0777 asked for.
    ts::write_file(dir.file("mine"), Bytes(100, 9));
    ASSERT_EQ(::chmod(dir.file("mine").c_str(), 0600), 0);
    showtool::write_file(dir.file("mine"), {b}, 0777);
    EXPECT_EQ(ts::read_file(dir.file("mine")), b);
    EXPECT_EQ(mode_of(dir.file("mine")), 0600u);
    showtool::write_file(dir.file("empty"), {});
    EXPECT_EQ(ts::read_file(dir.file("empty")), Bytes{});
    ::umask(old_mask);

    // No temporary file stays beside them.
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"empty", "mine", "new", "show"}));
}

// Frame writers make files on several threads at once: each new file has its mode less
// the umask, whichever umask, and the umask is as it was.
TEST(Files, NewFilesFromManyThreadsTakeTheUmaskAndLeaveIt) {
    // Two masks rule out a mode that happens to fit one: 0666 gives 0644 under 022 and 0600 under
    // 077.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        SCOPED_TRACE(mask);
        ts::ScratchDir dir;
        const mode_t old_mask = ::umask(mask);
        constexpr int kThreads = 16, kEach = 100;
        std::vector<std::thread> threads;
        // t is captured by value because the loop goes on changing it while the threads run.
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    const std::string name = dir.file(std::to_string(t) + "-" + std::to_string(i));
                    const Bytes bytes{uint8_t(t), uint8_t(i)};
                    // Odd files go through write_file and even ones through the stream. Of the odd
                    // ones 1, 5 and 9 ask for 0666, and 3, 7 and 11 for 0777.
                    if (i % 2) {
                        showtool::write_file(name, {bytes}, i % 4 == 1 ? 0666 : 0777, false);
                    } else {
                        showtool::FileStream out(name);
                        out.write(bytes);
                        out.commit(false);
                    }
                }
            });
        for (std::thread& t : threads) t.join();
        // POSIX has no call that reads the umask without setting it, so this one call restores the
        // old mask and returns the one to check.
        EXPECT_EQ(::umask(old_mask), mask);
        int checked = 0;
        for (int t = 0; t < kThreads; ++t)
            for (int i = 0; i < kEach; ++i, ++checked) {
                const std::string name = dir.file(std::to_string(t) + "-" + std::to_string(i));
                // Follows the choice made in the threads: a stream takes 0666 by default, so just
                // the files with i % 4 == 3 asked for 0777.
                const mode_t asked = i % 4 == 3 ? 0777 : 0666;
                EXPECT_EQ(mode_of(name), asked & ~mask) << name;
                EXPECT_EQ(ts::read_file(name), (Bytes{uint8_t(t), uint8_t(i)}));
            }
        EXPECT_EQ(names_in(dir.path).size(), std::size_t(checked)); // no temporary stays
    }
}

TEST(Files, AWriteThatFailsLeavesWhatWasThere) {
    ts::ScratchDir dir;
    fs::create_directory(dir.path / "folder");
    ts::write_file(dir.file("folder/inside"), Bytes{7});
    const Bytes b{1, 2};
    EXPECT_EQ(error_of([&] { showtool::write_file(dir.file("folder"), {b}); }),
              "cannot write '" + dir.file("folder") + "': Is a directory");
    EXPECT_EQ(ts::read_file(dir.file("folder/inside")), Bytes{7});
    EXPECT_EQ(error_of([&] { showtool::write_file(dir.file("nowhere/x"), {b}); }),
              "cannot write '" + dir.file("nowhere/x") + "': No such file or directory");
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"folder"}));
    EXPECT_EQ(names_in(dir.path / "folder"), (std::vector<std::string>{"inside"}));
}

// A file written as it goes is not there until the commit; one abandoned leaves
// what was there, and no temporary beside it.
TEST(Files, StreamAppearsWholeAtItsCommitOrNotAtAll) {
    ts::ScratchDir dir;
    const mode_t old_mask = ::umask(022);
    Bytes big(700'000); // past the stream's buffer
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i * 7 + i / 1000);
    {
        showtool::FileStream f(dir.file("new"));
        f.write(Bytes{0, 0, 0, 0});
        // Ten slices of 70'000 make up the 700'000 exactly; a size that is not a multiple would
        // read past the end of big.
        for (std::size_t at = 0; at < big.size(); at += 70'000) f.write({big.data() + at, 70'000});
        f.write(big);
        // The patch lands on bytes written long before and leaves the size alone: 4 + 2 * 700'000
        // is 1'400'004.
        f.write_at(1, Bytes{8, 9});
        EXPECT_EQ(f.size(), 4 + 2 * big.size());
        EXPECT_FALSE(fs::exists(dir.file("new")));
        f.commit();
    }
    Bytes expected{0, 8, 9, 0};
    expected.insert(expected.end(), big.begin(), big.end());
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_EQ(ts::read_file(dir.file("new")), expected);
    EXPECT_EQ(mode_of(dir.file("new")), 0644u);

    ts::write_file(dir.file("old"), Bytes{5, 5});
    ASSERT_EQ(::chmod(dir.file("old").c_str(), 0600), 0);
    {
        showtool::FileStream f(dir.file("old"));
        f.write(big);
    } // abandoned
    EXPECT_EQ(ts::read_file(dir.file("old")), (Bytes{5, 5}));
    {
        showtool::FileStream f(dir.file("old"));
        f.write(Bytes{1});
        // One byte is written, and a patch of two from offset 0 would reach beyond it; write_at
        // may change what is there but not extend it.
        EXPECT_NE(error_of([&] { f.write_at(0, Bytes{1, 2}); }), "no error"); // past the end
    }
    {
        showtool::FileStream f(dir.file("old"), 0777);
        f.write(Bytes{3});
        f.commit();
    }
    EXPECT_EQ(ts::read_file(dir.file("old")), (Bytes{3}));
    EXPECT_EQ(mode_of(dir.file("old")), 0600u);
    // The constructor itself throws, so a caller learns of a bad place before it has made any
    // data.
    EXPECT_EQ(error_of([&] { showtool::FileStream f(dir.file("nowhere/x")); }),
              "cannot write '" + dir.file("nowhere/x") + "': No such file or directory");
    ::umask(old_mask);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"new", "old"}));
}

TEST(Files, SameFileByAnyName) {
    ts::ScratchDir dir;
    ts::write_file(dir.file("a"), Bytes{1});
    ts::write_file(dir.file("b"), Bytes{1});
    fs::create_symlink(dir.file("a"), dir.file("link"));
    fs::create_directory(dir.path / "sub");
    ::link(dir.file("a").c_str(), dir.file("hard").c_str());
    struct Case {
        std::string x, y;
        bool same;
    };
    // A hard link shares the file but no path leads from it to a, so comparing resolved names is
    // not enough. b holds the same byte as a, so comparing contents would be wrong.
    const Case cases[] = {
        {dir.file("a"), dir.file("a"), true},
        {dir.file("a"), dir.file("./a"), true},
        {dir.file("a"), dir.file("sub/../a"), true},
        {dir.file("a"), dir.file("link"), true},
        {dir.file("a"), dir.file("hard"), true},
        {dir.file("a"), dir.file("b"), false},
        // Names of files not made yet: the same once resolved.
        {dir.file("new"), dir.file("sub/../new"), true},
        {dir.file("new"), dir.file("other"), false},
        {dir.file("a"), dir.file("new"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showtool::same_file(c.x, c.y), c.same) << c.x << " " << c.y;
}

// ---------------------------------------------------------------- where an output goes

// The two ways of writing, each given the same bytes: whole, and as a stream with a
// header written last.
void write_both_ways(const std::string& path, int way, const Bytes& body) {
    if (way == 0) {
        showtool::write_file(path, {Bytes{'H', 'D'}, body});
        return;
    }
    showtool::FileStream f(path);
    f.write(Bytes{0, 0});
    f.write(body);
    f.write_at(0, Bytes{'H', 'D'});
    f.commit();
}

// A link's target is written and the link stays, relative links taken from the
// link's folder and chains followed; the temporary goes beside the target.
TEST(Files, ALinkLeadsToTheFileWrittenAndStays) {
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "stream" : "whole");
        ts::ScratchDir dir;
        fs::create_directory(dir.path / "here");
        fs::create_directory(dir.path / "there");
        // dangling names a file not made yet, chain goes through relative to there/old, and loop
        // points to itself.
        fs::create_symlink("target.wav", dir.file("here/dangling"));
        fs::create_symlink("../there/old", dir.file("here/relative"));
        fs::create_symlink("relative", dir.file("here/chain"));
        fs::create_symlink("loop", dir.file("here/loop"));
        ts::write_file(dir.file("there/old"), Bytes{1});
        ASSERT_EQ(::chmod(dir.file("there/old").c_str(), 0600), 0);
        const Bytes body(1000, 7);
        Bytes expected{'H', 'D'};
        expected.insert(expected.end(), body.begin(), body.end());

        write_both_ways(dir.file("here/dangling"), way, body);
        EXPECT_TRUE(ts::is_link(dir.file("here/dangling")));
        EXPECT_EQ(ts::read_file(dir.file("here/target.wav")), expected);
        // Two links are followed: chain to relative, then ../there/old, which is right when taken
        // from the folder here and not from the working folder.
        write_both_ways(dir.file("here/chain"), way, Bytes{3});
        EXPECT_TRUE(ts::is_link(dir.file("here/chain")));
        EXPECT_TRUE(ts::is_link(dir.file("here/relative")));
        EXPECT_EQ(ts::read_file(dir.file("there/old")), (Bytes{'H', 'D', 3}));
        EXPECT_EQ(mode_of(dir.file("there/old")), 0600u); // the target's mode
        EXPECT_EQ(error_of([&] { write_both_ways(dir.file("here/loop"), way, body); }),
                  "cannot write '" + dir.file("here/loop") +
                      "': Too many levels of symbolic links");
        EXPECT_EQ(
            names_in(dir.path / "here"),
            (std::vector<std::string>{"chain", "dangling", "loop", "relative", "target.wav"}));
        EXPECT_EQ(names_in(dir.path / "there"), (std::vector<std::string>{"old"}));
        EXPECT_TRUE(showtool::same_file(dir.file("here/dangling"), dir.file("here/target.wav")));
        // A stream can be caught with its temporary in place, while write_file is done with it on
        // return. The dot sorts before the o, so the temporary comes first of the two names; rfind
        // at position 0 tests for the prefix. The stream is then dropped without a commit.
        if (way == 1) {
            showtool::FileStream f(dir.file("here/relative"));
            const std::vector<std::string> there = names_in(dir.path / "there");
            ASSERT_EQ(there.size(), 2u);
            EXPECT_EQ(there[0].rfind(".old.", 0), 0u) << there[0];
        }
    }
}

// 251 does not divide a buffer sized by a power of two, so blocks lost or swapped do not match:
// byte 0 is 0 but byte 256 is 5.
Bytes numbered(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = uint8_t(i % 251);
    return b;
}

// A device is written into as it stands, never replaced.
TEST(Files, ADeviceIsWrittenInto) {
    ts::ScratchDir dir;
    const std::string null = ts::null_device(dir);
    if (null.empty()) GTEST_SKIP() << "root cannot make a null device here";
    for (int way = 0; way < 2; ++way) {
        write_both_ways(null, way, numbered(300'000)); // past the stream's buffer
        EXPECT_TRUE(ts::is_character_device(null));
    }
    EXPECT_EQ(showtool::live_temporaries(), 0);
    // The device may lie outside the scratch folder, and then the folder has nothing of it to
    // list.
    if (null.rfind(dir.path.string(), 0) == 0) {
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"null"}));
    }
}

// A FIFO is written into as it stands, the header first though written last; a folder,
// or a link to one, is refused.
TEST(Files, AFifoIsWrittenIntoAndAFolderRefused) {
    ts::ScratchDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path / "folder");
    fs::create_symlink("folder", dir.file("to-folder"));
    const Bytes body = numbered(300'000);
    Bytes expected{'H', 'D'};
    expected.insert(expected.end(), body.begin(), body.end());
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "stream" : "whole");
        // The reader has to be there first: opening a FIFO to write waits for one or fails, and
        // 300'002 bytes are more than a pipe holds by default.
        ts::FifoReader reader(dir.file("fifo"));
        write_both_ways(dir.file("fifo"), way, body);
        // A FIFO cannot seek back, so the stream has to hold its first bytes until the header is
        // patched in.
        EXPECT_EQ(reader.wait(), expected);
        EXPECT_TRUE(ts::is_fifo(dir.file("fifo")));
        for (const char* folder : {"folder", "to-folder"})
            EXPECT_EQ(error_of([&] { write_both_ways(dir.file(folder), way, body); }),
                      "cannot write '" + dir.file(folder) + "': Is a directory");
    }
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"fifo", "folder", "to-folder"}));
    EXPECT_TRUE(names_in(dir.path / "folder").empty());
    EXPECT_EQ(showtool::live_temporaries(), 0);
}

// What /dev/stdout leads to, through the links of /proc/self/fd: a pipe and a deleted
// file are written into, a file that a name still leads to is replaced at that name.
TEST(Files, WhatADescriptorLeadsToAsDevStdoutDoes) {
    ts::ScratchDir dir;
    const Bytes body = numbered(100'000);
    Bytes expected{'H', 'D'};
    expected.insert(expected.end(), body.begin(), body.end());
    auto fd_name = [](int fd) { return "/proc/self/fd/" + std::to_string(fd); };
    for (int way = 0; way < 2; ++way) {
        SCOPED_TRACE(way ? "stream" : "whole");
        int pipe_fds[2];
        ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
        Bytes got;
        // The pipe is emptied while it is being written, as 100'002 bytes exceed the 65536 it
        // holds by default on Linux and the writer would block.
        std::thread reader([&] {
            uint8_t buffer[65536];
            for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
                got.insert(got.end(), buffer, buffer + n);
        });
        write_both_ways(fd_name(pipe_fds[1]), way, body);
        ::close(pipe_fds[1]);
        // The reader's loop ends once the write end is closed, so the close above has to come
        // before the join, or the thread would wait for ever.
        reader.join();
        ::close(pipe_fds[0]);
        EXPECT_EQ(got, expected);

        // Linux shows the link of an unlinked file as its old name with (deleted) added; following
        // that text would make a new file, which the listing below would reveal.
        const int deleted = ::open(dir.file("deleted").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(deleted, 0);
        ASSERT_EQ(::unlink(dir.file("deleted").c_str()), 0);
        write_both_ways(fd_name(deleted), way, body);
        // One byte of extra room lets pread report a file that is too long: 100'002 is right,
        // 100'003 would be too much.
        Bytes in(expected.size() + 1);
        EXPECT_EQ(::pread(deleted, in.data(), in.size(), 0), ssize_t(expected.size()));
        in.resize(expected.size());
        EXPECT_EQ(in, expected);
        ::close(deleted);

        ts::write_file(dir.file("named"), Bytes{1});
        // The descriptor is read-only and stays with the old file after a rename, so the new
        // content is looked for by name.
        const int named = ::open(dir.file("named").c_str(), O_RDONLY | O_CLOEXEC);
        write_both_ways(fd_name(named), way, body);
        ::close(named);
        EXPECT_EQ(ts::read_file(dir.file("named")), expected);
        EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"named"}));
    }
}

// A full disk: the write fails by name and reason, the file there before is whole, and
// no temporary stays.
TEST(Files, AFullDiskLeavesWhatWasThere) {
    // The old 1000 bytes fit in 64k and the new 200'000 do not, so the space runs out while the
    // new content is being written.
    ts::SmallDisk disk("size=64k");
    if (!disk.mounted) GTEST_SKIP() << "no file system of the test's own (it needs root)";
    const std::string path = disk.dir.file("x.wav");
    ts::write_file(path, Bytes(1000, 5));
    const Bytes big(200'000, 9);
    for (int way = 0; way < 2; ++way) {
        EXPECT_EQ(error_of([&] { write_both_ways(path, way, big); }),
                  "cannot write '" + path + "': No space left on device");
        EXPECT_EQ(ts::read_file(path), Bytes(1000, 5));
        EXPECT_EQ(names_in(disk.dir.path), (std::vector<std::string>{"x.wav"}));
    }
}

// A folder that cannot be written into: the write fails by name and reason, and what
// was there stays.
TEST(Files, AReadOnlyFolderLeavesWhatWasThere) {
    ts::ReadOnlyFolder folder(
        [](const fs::path& p) { ts::write_file((p / "x.wav").string(), Bytes(10, 5)); });
    if (folder.path.empty()) GTEST_SKIP() << "root ignores modes, and no tmpfs can be mounted";
    const std::string path = (folder.path / "x.wav").string();
    // Both an existing file and a new name are tried. The reason comes from folder, since the
    // system's words depend on how writing was shut off.
    for (const std::string& name : {path, (folder.path / "new.wav").string()})
        for (int way = 0; way < 2; ++way)
            EXPECT_EQ(error_of([&] { write_both_ways(name, way, Bytes{1}); }),
                      "cannot write '" + name + "': " + folder.reason);
    EXPECT_EQ(ts::read_file(path), Bytes(10, 5));
    EXPECT_EQ(names_in(folder.path), (std::vector<std::string>{"x.wav"}));
}

// A temporary file stands in the table that the signal handler reads from its making
// to its rename or removal.
TEST(Files, ATemporaryStandsInTheTableWhileItLives) {
    ts::ScratchDir dir;
    // Counts are taken against the one at the start, so entries already held elsewhere in the
    // process do not matter.
    const int before = showtool::live_temporaries();
    {
        showtool::FileStream f(dir.file("a"));
        showtool::FileStream g(dir.file("b"));
        EXPECT_EQ(showtool::live_temporaries(), before + 2);
        f.commit();
        // A commit frees its own entry at once; g keeps its own until its destructor removes the
        // temporary, which is why b does not appear below.
        EXPECT_EQ(showtool::live_temporaries(), before + 1);
    }
    EXPECT_EQ(showtool::live_temporaries(), before);
    EXPECT_EQ(names_in(dir.path), (std::vector<std::string>{"a"}));
}

} // namespace
