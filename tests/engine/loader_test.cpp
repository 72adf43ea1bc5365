/*
 * Feeds song files built in memory to the loader and checks its result code and what it leaves in
 * the engine. The files are laid out as a 48-byte header, 992 bytes of sample records, a 128-byte
 * order list, patterns of 1024 bytes each and then sample data to the end; the lengths and offsets
 * in the tests follow from that. Some tests cut or starve a load to provoke each failure, others
 * compare the loaded areas with the file, and the last plays two songs side by side.
 */
#include <gtest/gtest.h>

#include "song_builder.h"

namespace {

using namespace songtest;
using engine::kLoadNoMemory;
using engine::kLoadOk;
using engine::kLoadOpenFailed;
using engine::kLoadShortRead;

// Two patterns and one sample of 40 bytes behind them.
SongBuilder two_pattern_song() {
    SongBuilder s(2);
    // This is the last cell of the last pattern, so the pattern data is used right up to the
    // sample base.
    s.cell(1, 63, 3, {0x31, 1, 20, 0, 0});
    std::vector<int8_t> data(40);
    for (int i = 0; i < 40; ++i) data[i] = int8_t(i + 1);
    s.sample(1, data);
    return s;
}

TEST(Loader, FileCutInsideAnAreaIsAShortRead) {
    std::vector<uint8_t> whole = two_pattern_song().bytes();
    struct Case {
        const char* area;
        std::size_t length;
    };
    // The lengths sit on the edges of the areas: 47 is one byte short of the header, 48 has none
    // of the records, and 3215 lacks the last pattern byte, since 1168 + 2 * 1024 = 3216.
    for (Case c : {Case{"empty file", 0}, Case{"header", 47}, Case{"sample records", 48},
                   Case{"sample records", 1039}, Case{"order list", 1040}, Case{"order list", 1167},
                   Case{"first pattern", 1168}, Case{"first pattern", 1168 + 1023},
                   Case{"second pattern", 1168 + 1024 + 1000}, Case{"second pattern", 3215}}) {
        Machine m;
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + c.length);
        EXPECT_EQ(m.load(cut), kLoadShortRead) << c.area << ", " << c.length << " bytes";
        EXPECT_FALSE(m.e.loaded);
        // The failed load leaves no file open.
        EXPECT_EQ(m.pc.open_files(), 0);
    }
}

TEST(Loader, FileEndingAtTheSampleBaseLoadsWithAnEmptyRegion) {
    SongBuilder s(2);
    Machine m;
    ASSERT_EQ(m.load(s.bytes()), kLoadOk);
    EXPECT_EQ(m.e.sample_region_size, 0u);
    // Even an empty region is allocated, because the zeroed tail bytes follow the sample data
    // whatever its size.
    ASSERT_NE(m.e.sample_region, nullptr);
    for (uint32_t i = 0; i < engine::kSampleTailBytes; ++i) EXPECT_EQ(m.e.sample_region[i], 0);
}

TEST(Loader, CountByte128OrMoreAndShortPoolsAreNoMemory) {
    struct Case {
        uint8_t count;
        std::size_t pool;
        const char* what;
    };
    // Two patterns take 2048 bytes; the 40 sample bytes and the tail take 64.
    for (Case c : {Case{128, std::size_t(64) << 20, "count 128 with room for 128 patterns"},
                   Case{255, std::size_t(64) << 20, "count 255"},
                   Case{2, 2047, "pool below the pattern block"},
                   Case{2, 2048 + 63, "pool below the sample region"}}) {
        SongBuilder s = two_pattern_song();
        s.head[engine::kPatternCountOffset] = c.count;
        Machine m;
        m.pc.set_dos_pool_limit(c.pool);
        EXPECT_EQ(m.load(s.bytes()), kLoadNoMemory) << c.what;
    }
    Machine m;
    m.pc.set_dos_pool_limit(2048 + 64);
    EXPECT_EQ(m.load(two_pattern_song().bytes()), kLoadOk) << "the pool just large enough";
}

TEST(Loader, MissingFileFailsToOpen) {
    Machine m;
    EXPECT_EQ(engine::load_song(m.e, m.pc, (::testing::TempDir() + "no such song.stm").c_str()),
              kLoadOpenFailed);
}

TEST(Loader, ReadsRecordsOrderListPatternsAndTheRestOfTheFile) {
    SongBuilder s = two_pattern_song();
    s.orders({1, 0, 98});
    s.head[32] = 0x20;
    s.record_fields(7, 0, 1234, 5, 600, 33, 0); // no sample, other fields kept
    // Belongs to no sample record, so it arrives only if the loader reads to the end of the file
    // and not just to the end of the last sample.
    s.sample_data.push_back(0x55);              // a byte after the last sample
    Machine m;
    ASSERT_EQ(m.load(s.bytes()), kLoadOk);
    std::vector<uint8_t> file = s.bytes();
    // The comparisons are byte for byte, so the engine's structures must keep the file's layout
    // with no padding or reordering.
    EXPECT_EQ(std::memcmp(&m.e.header, file.data(), 48), 0);
    EXPECT_EQ(std::memcmp(m.e.samples.data(), file.data() + 48, 992), 0);
    EXPECT_EQ(std::memcmp(&m.e.order_list, file.data() + 1040, 128), 0);
    // Sizes are asserted before the memory is compared, so a block that is too small stops the
    // test and isn't read past its end.
    ASSERT_EQ(m.e.pattern_block_size, 2048u);
    EXPECT_EQ(std::memcmp(m.e.pattern_block, file.data() + 1168, 2048), 0);
    ASSERT_EQ(m.e.sample_region_size, file.size() - 3216);
    EXPECT_EQ(std::memcmp(m.e.sample_region, file.data() + 3216, file.size() - 3216), 0);
    EXPECT_EQ(m.e.sample_region[m.e.sample_region_size - 1], 0x55);
    for (uint32_t i = 0; i < engine::kSampleTailBytes; ++i)
        EXPECT_EQ(m.e.sample_region[m.e.sample_region_size + i], 0) << "tail byte " << i;
    // Paragraph 0 means no data: the start is null while the length and loop fields stay readable.
    EXPECT_EQ(m.e.sample_start[6], nullptr);
    EXPECT_EQ(m.e.samples[6].length, 1234);
    EXPECT_EQ(m.e.samples[6].loop_end, 600);
    EXPECT_TRUE(m.e.loaded);
}

TEST(Loader, RelocatesPointersIntoTheRegion) {
    // n = 2: the sample base is 3216, paragraph 201.
    SongBuilder s(2);
    // Exactly 100 bytes, with no sample added through the builder, so the room left behind each
    // start can be worked out by hand.
    s.sample_data.assign(100, 0);
    s.record_fields(1, 201, 10, 0, 0xFFFF, 64, 8448);
    s.record_fields(2, 205, 10, 0, 0xFFFF, 64, 8448);
    s.record_fields(3, 200, 10, 0, 0xFFFF, 64, 8448);     // one paragraph before the base
    s.record_fields(4, 201 + 6, 60, 0, 0xFFFF, 64, 8448); // runs 56 bytes past the end
    s.record_fields(5, 201 + 7, 10, 0, 0xFFFF, 64, 8448); // starts 12 bytes past the end
    Machine m;
    ASSERT_EQ(m.load(s.bytes()), kLoadOk);
    const int8_t* region = m.e.sample_region;
    struct Case {
        int sample;
        const int8_t* start;
        uint16_t room;
    };
    // Paragraphs are 16 bytes, counted from 201. Sample 2 starts at (205 - 201) * 16 = 64 and has
    // 100 - 64 = 36 bytes of room. Sample 4 starts at 96 and its 60 bytes are limited to a room of
    // 4. Starts before the region or past its end become null with no room, as does record 6,
    // which was never filled.
    for (Case c : {Case{1, region, 100}, Case{2, region + 64, 36}, Case{3, nullptr, 0},
                   Case{4, region + 96, 4}, Case{5, nullptr, 0}, Case{6, nullptr, 0}}) {
        EXPECT_EQ(m.e.sample_start[c.sample - 1], c.start) << "sample " << c.sample;
        EXPECT_EQ(m.e.sample_room[c.sample - 1], c.room) << "sample " << c.sample;
    }
    EXPECT_EQ(m.e.samples[0].sample_pointer, 201) << "the record keeps its paragraph";
}

TEST(Loader, NoPatternsLoadsAndReadsNone) {
    SongBuilder s(0);
    s.sample(1, {1, 2, 3});
    Machine m;
    ASSERT_EQ(m.load(s.bytes()), kLoadOk);
    EXPECT_EQ(m.e.pattern_block_size, 0u);
    EXPECT_EQ(m.e.sample_region_size, 3u);
    // With no patterns the sample data follows the order list directly, and the first sample still
    // has to land at the region's start.
    EXPECT_EQ(m.e.sample_start[0], m.e.sample_region);
}

TEST(Loader, InitialTempoAndIgnoredBytesChangeNothing) {
    SongBuilder a = two_pattern_song();
    a.orders({0, 1});
    SongBuilder b = a;
    // Byte 33 is skipped in both loops because it holds the pattern count; changing it would make
    // the load fail or read different areas.
    for (int i = 0; i < 33; ++i) b.head[i] = uint8_t(0xA5 ^ i);
    for (int i = 34; i < 48; ++i) b.head[i] = uint8_t(i);
    auto ma = loaded(a);
    auto mb = loaded(b);
    start(ma->e);
    start(mb->e);
    // Three patterns of 64 rows at 5 ticks, one more than the order list names, so the comparison
    // also covers what follows its end.
    for (int t = 0; t < 64 * 5 * 3; ++t) {
        tick(ma->e);
        tick(mb->e);
        ASSERT_EQ(ma->e.speed, 5);
        ASSERT_EQ(mb->e.speed, 5);
        for (int c = 0; c < 4; ++c) {
            ASSERT_EQ(ma->e.channels[c].period, mb->e.channels[c].period);
            ASSERT_EQ(ma->e.channels[c].volume, mb->e.channels[c].volume);
        }
    }
}

} // namespace
