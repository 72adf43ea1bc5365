/*
 * Runs showtool's info subcommand on small songs and compares its report with exact pieces of
 * text. A SongBuilder holds the song, the tests change its cells, orders, sample records or header
 * bytes, write_file puts the bytes on disk, and info() runs the command on that path. What comes
 * back is an exit status, standard output and standard error: a report is looked for in out, a
 * refusal in a nonzero status with its reason in err. The last test reads real songs from the
 * corpus folder instead and is skipped where there are none.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/song_builder.h"
#include "showtool.h"
#include "support/showtool_run.h"

namespace {

using namespace songtest;

using Output = test_support::Ran;

// The options come by value, so putting the path in front of them changes this call's copy and not
// the caller's list.
Output info(const std::string& path, showtool::Args options = {}) {
    options.insert(options.begin(), path);
    return test_support::run_showtool("info", options);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(InfoSong, ShortFileNamesTheShortArea) {
    SongBuilder s(2);
    std::vector<uint8_t> whole = s.bytes();
    struct Case {
        std::size_t length;
        const char* area;
    };
    // Each length ends inside one area: 1100 lies in the order list, which runs from 1040 to 1167,
    // and patterns of 1024 bytes follow from 1168. The last case, 3215, is a single byte short of
    // the end of pattern 1.
    for (Case c : {Case{10, "the song header"}, Case{500, "the sample records"},
                   Case{1100, "the order list"}, Case{1168 + 20, "pattern 0 (of 2 stored)"},
                   Case{1168 + 1024 + 1023, "pattern 1 (of 2 stored)"}}) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + c.length);
        Output o = info(write_file(cut, std::to_string(c.length).c_str()));
        EXPECT_NE(o.status, 0) << c.area;
        EXPECT_TRUE(has(o.err, "cut short in " + std::string(c.area))) << o.err;
    }
    // The cuts were made from copies, so the builder still holds a whole song and the count byte
    // is what gets it refused.
    s.head[engine::kPatternCountOffset] = 200;
    Output o = info(write_file(s.bytes(), "_count"));
    EXPECT_NE(o.status, 0);
    EXPECT_TRUE(has(o.err, "pattern count byte 200")) << o.err;
    o = info(::testing::TempDir() + "missing.stm");
    EXPECT_NE(o.status, 0);
    EXPECT_TRUE(has(o.err, "cannot open '" + ::testing::TempDir() + "missing.stm': No such file"))
        << o.err;
}

TEST(InfoSong, PatternInTrackerNotation) {
    SongBuilder s(2);
    s.sample(1, std::vector<int8_t>(32, 1));
    // A cell is note, sample, volume, effect number and effect parameter. The note's high digit is
    // the octave, the low one the semitone: 0x21 prints as C#2 and 0x4B as B-4, while 0x5C has no
    // such semitone and prints raw as ?5C. Volume 65 prints as dots, unlike 0; effect 1 prints as
    // A and 10 as J.
    s.cell(1, 3, 0, {0x21, 1, 40, 1, 0x1A});
    s.cell(1, 3, 1, {0xFE});
    s.cell(1, 3, 2, {0x4B, 31, 65, 10, 0x37});
    s.cell(1, 3, 3, {0x5C, 0, 0, 0, 0x05});
    std::string path = write_file(s.bytes());
    Output o = info(path, {"--pattern", "1"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(
        has(o.out, "\n 03 | C#2 01 40 A1A | ^^^ .. .. ... | B-4 31 .. J37 | ?5C .. 00 .05\n"))
        << o.out;
    EXPECT_TRUE(
        has(o.out, "\n 04 | ... .. .. ... | ... .. .. ... | ... .. .. ... | ... .. .. ...\n"));
    // Patterns count from 0, so with two stored, 2 is the first number past the end.
    for (const char* bad : {"2", "-1", "x", "128"}) {
        Output b = info(path, {"--pattern", bad});
        EXPECT_NE(b.status, 0) << bad;
        EXPECT_FALSE(b.err.empty()) << bad;
    }
}

TEST(InfoSong, SamplesOrdersAndEffects) {
    SongBuilder s(2);
    s.sample(1, std::vector<int8_t>(32, 1), 48, 0, 4, 20);
    // Position 0 alone makes this record no sample, although its length says 100.
    s.record_fields(2, 0, 100, 0, 0xFFFF, 64, 8448);
    s.record_fields(3, 0x7000, 100, 0, 0xFFFF, 64, 8448); // far past the end
    // Patterns 0 and 1 are the ones stored, so entries 2 and 70 get an asterisk; 70 is also shown
    // as the 6 it comes down to (70 - 64).
    s.orders({0, 1, 2, 70});
    s.cell(0, 0, 0, {0x20, 1, 65, 4, 0x0F});
    s.cell(0, 1, 0, {0x20, 1, 65, 4, 0x0F});
    s.cell(1, 1, 3, {0x20, 3, 65, 8, 0x44});
    // Effect 13 has no letter, so it is counted in the line for 11 to 15.
    s.cell(1, 2, 3, {engine::kNoNote, 0, 65, 13, 0});
    Output o = info(write_file(s.bytes()));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(
        has(o.out, "   1                   2      32  4-20             48      0 (plays as 8888)"))
        << o.out;
    EXPECT_TRUE(has(o.out, "   2                   0  no sample")) << o.out;
    EXPECT_TRUE(has(o.out, "past the end of the file: plays as no sample")) << o.out;
    EXPECT_TRUE(has(o.out, "orders:    4 entries, then 99 (end of the song)")) << o.out;
    EXPECT_TRUE(has(o.out, "  0   1   2* 70=6*")) << o.out;
    EXPECT_TRUE(has(o.out, "D volume slide          2\n")) << o.out;
    EXPECT_TRUE(has(o.out, "H vibrato               1\n")) << o.out;
    EXPECT_TRUE(has(o.out, "effect numbers 11 to 15 (no command) 1\n")) << o.out;
}

// 64 rows of 5 ticks, 261 samples each, at 9,039.24 samples a second: 9.24 s; at a
// tracker's 50 ticks a second, 6.4 s.
TEST(InfoSong, LengthThroughTheOrderListOnce) {
    SongBuilder s(1);
    Output o = info(write_file(s.bytes()));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(has(o.out, "length:    0:09.2 in the show through the order list once (320 "
                           "ticks, 64 rows); then it ends (99) and starts again\n"
                           "           0:06.4 at a tracker's 125 BPM (xmp, openmpt123): the "
                           "show's ticks are fixed, 1.44 times as long\n"))
        << o.out;
    s.orders({0, 0, 0});
    // The fourth order entry, right behind the three plays of pattern 0 (3 x 320 = 960 ticks); 98
    // there loops the song where 99 ends it.
    s.head[1040 + 3] = 98;
    o = info(write_file(s.bytes(), "_restart"));
    EXPECT_TRUE(has(o.out, "0:27.7 in the show through the order list once (960 ticks, 192 "
                           "rows); then it goes on at entry 0 (98)\n           0:19.2 at a "
                           "tracker's 125 BPM"))
        << o.out;
}

// Speed 2 through pattern 0 (128 ticks), then a jump and a break on row 0 of pattern 1
// (2 ticks) lead back to entry 0: 130 ticks, 3.75 s; 2.6 s in a tracker.
TEST(InfoSong, LengthFollowsSpeedsAndJumps) {
    SongBuilder s(2);
    s.orders({0, 1});
    // The high digit of 0x2A is the speed, 2. It already holds for row 0, so 64 rows make 128
    // ticks.
    s.cell(0, 0, 2, {engine::kNoNote, 0, 65, 1, 0x2A});
    s.cell(1, 0, 0, {engine::kNoNote, 0, 65, 2, 0});
    s.cell(1, 0, 3, {engine::kNoNote, 0, 65, 3, 0});
    Output o = info(write_file(s.bytes()));
    EXPECT_TRUE(has(o.out, "0:03.8 in the show through the order list once (130 ticks, 65 "
                           "rows); then it jumps back to entry 0\n           0:02.6 at a "
                           "tracker's"))
        << o.out;
    // The jump's target changes but not the way to it, so ticks and rows stay the same.
    s.cell(1, 0, 0, {engine::kNoNote, 0, 65, 2, 200});
    o = info(write_file(s.bytes(), "_far"));
    EXPECT_TRUE(has(o.out, "(130 ticks, 65 rows); then it goes to entry 200, past the order "
                           "list's end, and on at entry 0"))
        << o.out;
}

TEST(InfoSong, EveryCorpusSong) {
    namespace fs = std::filesystem;
    int seen = 0;
    for (const char* folder : {"songs", "songs-converted"}) {
        std::error_code ec;
        // With an error code passed, a folder that does not exist gives an empty range instead of
        // an exception.
        for (const auto& entry : fs::directory_iterator(fs::path(MUSICSHOW_CORPUS) / folder, ec)) {
            if (entry.path().extension() != ".stm") continue;
            ++seen;
            Output o = info(entry.path().string());
            EXPECT_EQ(o.status, 0) << entry.path() << o.err;
            EXPECT_TRUE(has(o.out, "\nlength:    ")) << entry.path();
        }
    }
    // GTEST_SKIP returns from the test, so the check of fracture.stm below is not reached without
    // songs.
    if (seen == 0) GTEST_SKIP() << "no songs in " << MUSICSHOW_CORPUS;
    // The effect counts that the corpus's own listing gives for fracture.stm.
    Output o = info(std::string(MUSICSHOW_CORPUS) + "/songs/fracture.stm");
    // The spaces are compared too: counts are right-aligned, so a changed column width fails here.
    for (const char* line :
         {"A set speed            49", "C pattern break         4", "D volume slide       1547",
          "E portamento down     143", "G tone portamento     191", "H vibrato               4",
          "J arpeggio             20"})
        EXPECT_TRUE(has(o.out, line)) << line;
}

} // namespace
