// The real songs in the shared corpus: each loads and plays 20,000 ticks with every
// channel's sample window inside the region, whatever the file holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using namespace songtest;

// Loads songs from the corpus folders into a fresh Machine each and drives the engine tick by
// tick, with checks between the ticks. This helper gathers the .stm files of one folder in sorted
// order, without descending, so "songs" does not bring in "songs/odd". A folder that cannot be
// read yields an empty list, which the callers turn into a skipped test.
std::vector<fs::path> songs_in(const char* folder) {
    std::vector<fs::path> found;
    fs::path dir = fs::path(MUSICSHOW_CORPUS) / folder;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec))
        if (entry.is_regular_file() && entry.path().extension() == ".stm")
            found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

void check_channels(const engine::Engine& e, const std::string& where) {
    // One past the last byte a channel may reach: the sample region plus its tail.
    const int8_t* limit = e.sample_region + e.sample_region_size + engine::kSampleTailBytes;
    for (std::size_t c = 0; c < e.channels.size(); ++c) {
        const engine::ChannelState& ch = e.channels[c];
        ASSERT_GE(ch.volume, 0) << where << " channel " << c;
        ASSERT_LE(ch.volume, 64) << where << " channel " << c;
        ASSERT_LE(ch.channel_level.load(), 32) << where << " channel " << c;
        // A channel without a sample must have its end and loop fields at rest too.
        if (!ch.sample_data) {
            ASSERT_EQ(ch.sample_end, 0) << where << " channel " << c;
            ASSERT_EQ(ch.loop_start, engine::kNoLoop) << where << " channel " << c;
            continue;
        }
        uint32_t reach = ch.sample_end;
        // kNoLoop is a marker and not an offset, so it stays out of the maximum. With sample_end
        // 1000 and loop_start 1200, reach is 1200 and 1208 bytes must fit.
        if (ch.loop_start != engine::kNoLoop) reach = std::max<uint32_t>(reach, ch.loop_start);
        ASSERT_GE(ch.sample_data, e.sample_region) << where << " channel " << c;
        ASSERT_LE(ch.sample_data + reach + 8, limit) << where << " channel " << c;
    }
}

TEST(Corpus, EverySongLoadsAndPlays20000Ticks) {
    std::vector<fs::path> songs = songs_in("songs");
    std::vector<fs::path> converted = songs_in("songs-converted");
    songs.insert(songs.end(), converted.begin(), converted.end());
    if (songs.empty()) GTEST_SKIP() << "no songs in " << MUSICSHOW_CORPUS;
    for (const fs::path& path : songs) {
        Machine m;
        ASSERT_EQ(engine::load_song(m.e, m.pc, path.c_str()), engine::kLoadOk) << path;
        engine::Engine& e = m.e;
        start(e);
        int notes = 0;
        for (int t = 0; t < 20000; ++t) {
            tick(e);
            // Counts notes on a row's first tick: at speed 6 that is when 5 ticks are left. Speed
            // 0 counts as 1.
            for (const auto& ch : e.channels)
                if (e.row_ticks_left + 1 == std::max<uint16_t>(e.speed, 1) && ch.cell_note < 0xFE)
                    ++notes;
            check_channels(e, path.filename().string() + " tick " + std::to_string(t));
            // A failed ASSERT in check_channels leaves that function alone, so the test has to
            // stop itself here.
            if (HasFatalFailure()) return;
        }
        EXPECT_GT(notes, 0) << path << " starts no note";
    }
}

TEST(Corpus, OddSongsAreShortReads) {
    std::vector<fs::path> odd = songs_in("songs/odd");
    if (odd.empty()) GTEST_SKIP() << "no songs in " << MUSICSHOW_CORPUS << "/songs/odd";
    for (const fs::path& path : odd) {
        Machine m;
        EXPECT_EQ(engine::load_song(m.e, m.pc, path.c_str()), engine::kLoadShortRead) << path;
    }
}

// axel_f.stm names pattern 32 of 0 to 31: it plays as 64 empty rows, and the song goes on.
TEST(Corpus, PatternOnePastTheLastPlaysEmpty) {
    fs::path path = fs::path(MUSICSHOW_CORPUS) / "songs" / "axel_f.stm";
    if (!fs::exists(path)) GTEST_SKIP() << path << " missing";
    Machine m;
    ASSERT_EQ(engine::load_song(m.e, m.pc, path.c_str()), engine::kLoadOk);
    engine::Engine& e = m.e;
    const auto& list = e.order_list.entries;
    const auto* at = std::find(list, list + 128, 32);
    ASSERT_NE(at, list + 128);
    uint16_t entry = uint16_t(at - list);
    start(e);
    // At speed 1 every tick starts a row. It is set again after each tick because the song may
    // change it.
    e.speed = 1;
    // Up to the row tick that starts the entry.
    for (int t = 0; t < 200000 && e.order_next != entry + 1; ++t) {
        tick(e);
        e.speed = 1;
    }
    // order_next already points past the entry being played.
    ASSERT_EQ(e.order_next, entry + 1);
    // The loop above has loaded row 0, so cells are checked before each tick; the 64th tick moves
    // on to the next entry.
    for (int r = 0; r < 64; ++r) {
        for (const auto& ch : e.channels) {
            ASSERT_EQ(ch.cell_note, engine::kNoNote) << "row " << r;
            ASSERT_EQ(ch.cell_effect, 0) << "row " << r;
        }
        tick(e);
        e.speed = 1;
    }
    // For entry 10, order_next becomes 12, or 1 if entry 11 is a marker that sends the song back
    // to entry 0.
    bool marker = list[entry + 1] == engine::kOrderEnd || list[entry + 1] == engine::kOrderRestart;
    EXPECT_EQ(e.order_next, marker ? 1 : entry + 2) << "the next entry follows";
}

} // namespace
