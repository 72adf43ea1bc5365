/*
 * Tests how the sequencer turns a song into channel state, one tick at a time and without the
 * mixer. A song is put together in memory, loaded, started and ticked, and then the channels are
 * compared with what its orders, cells and sample records call for. The first tests cover the pure
 * arithmetic from note to period to step, the next ones the path through orders, patterns and
 * rows, and the last ones what a cell does to a channel and how sample bounds are held within the
 * loaded data. Speed 1 is used where each tick should read a new row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "song_builder.h"

namespace {

using namespace songtest;
using engine::ChannelState;
using engine::Engine;
using engine::kNoLoop;

// The periods as printed for octaves 0 to 4, C to B; semitones 12 to 15 have none.
TEST(Sequencer, PeriodTableHoldsThePrintedPeriods) {
    const uint16_t printed[5][12] = {
        {17080, 16012, 15184, 14236, 13664, 12808, 12008, 11388, 10676, 10248, 9608, 9108},
        {8540, 8006, 7592, 7118, 6832, 6404, 6004, 5694, 5338, 5124, 4804, 4554},
        {4270, 4003, 3796, 3559, 3416, 3202, 3002, 2847, 2669, 2562, 2402, 2277},
        {2135, 2001, 1898, 1779, 1708, 1601, 1501, 1423, 1334, 1281, 1201, 1138},
        {1067, 1000, 949, 889, 854, 800, 750, 711, 667, 640, 600, 569},
    };
    ASSERT_EQ(engine::PeriodTable.size(), 80u);
    for (int octave = 0; octave < 5; ++octave)
        for (int semitone = 0; semitone < 16; ++semitone) {
            uint16_t expected = semitone < 12 ? printed[octave][semitone] : 0;
            EXPECT_EQ(engine::PeriodTable[octave * 16 + semitone], expected)
                << "octave " << octave << " semitone " << semitone;
            // Each octave is the one below halved, rounded down.
            if (octave > 0) {
                EXPECT_EQ(engine::PeriodTable[octave * 16 + semitone],
                          engine::PeriodTable[(octave - 1) * 16 + semitone] / 2);
            }
        }
}

// The period is the table entry scaled by 8448 / rate and truncated: C-2 at 8888 is 4270 x 8448 /
// 8888 = 4058. C-0 at rate 2202 gives 65527, but at 2201 it would be 65557, which does not fit 16
// bits and is held at 0xFFFF. Semitones 12 to 15 and notes from 0x50 up have no entry and give 0.
TEST(Sequencer, NotePeriodAndStep) {
    struct Case {
        uint16_t rate;
        uint16_t note;
        uint16_t period;
        uint32_t step;
    };
    for (Case c : {
             Case{8448, 0x20, 4270, 61509}, // C-2 at the reference rate
             Case{0, 0x20, 4058, 64727},    // rate 0 plays as 8888
             Case{8448, 0x4B, 569, 7u << 16 | 2883},
             Case{0, 0x4B, 540, 0}, // below 551: the position stands still
             Case{8448, 0x2C, 0, 0}, Case{8448, 0x2D, 0, 0}, Case{8448, 0x2E, 0, 0},
             Case{8448, 0x2F, 0, 0}, Case{2202, 0x00, 65527, 4004}, // the lowest rate that fits C-0
             Case{2201, 0x00, 0xFFFF, 4004}, Case{1000, 0x00, 0xFFFF, 4004},      // too low: held
             Case{8448, 0x50, 0, 0}, Case{8448, 0xFD, 0, 0}, Case{0, 0x7F, 0, 0}, // no table
         }) {
        uint16_t period = engine::note_period(c.rate, c.note);
        EXPECT_EQ(period, c.period) << "rate " << c.rate << " note " << std::hex << c.note;
        ChannelState ch;
        ch.period = period;
        // Filled with a value no case expects, so the cases with step 0 prove that the step is
        // written and not just left alone.
        ch.step = 0xDEADBEEF;
        engine::period_to_step(ch);
        EXPECT_EQ(ch.step, c.step) << "rate " << c.rate << " note " << std::hex << c.note;
    }
    struct Edge {
        uint16_t period;
        uint32_t step;
    };
    // 551 is the smallest period that gives a step, and so gives the largest: 7 + 17964 / 65536,
    // about 7.27 bytes a sample. The bound on reads past a sample's end rests on this staying
    // below 8.
    for (Edge c : {Edge{550, 0}, Edge{551, 7u << 16 | 17964}, Edge{65535, 4004}}) {
        ChannelState ch;
        ch.period = c.period;
        engine::period_to_step(ch);
        EXPECT_EQ(ch.step, c.step) << "period " << c.period;
    }
}

// Plays row ticks at speed 1 and gives the place of each row read.
std::vector<Place> course(Engine& e, int rows) {
    std::vector<Place> seen;
    e.speed = 1;
    start(e);
    for (int r = 0; r < rows; ++r) {
        tick(e);
        seen.push_back(place(e));
    }
    return seen;
}

std::vector<Place> rows_of(int pattern, int first = 0, int last = 63) {
    std::vector<Place> v;
    for (int r = first; r <= last; ++r) v.push_back({pattern, r});
    return v;
}

void append(std::vector<Place>& v, const std::vector<Place>& more) {
    v.insert(v.end(), more.begin(), more.end());
}

// Checks the exact rows read for lists with an end marker. After 99 in the first case only row 0
// of pattern 0 is read before pattern 1 follows in full, while the list 0, 98 repeats the whole
// pattern. Entries that are not markers count modulo 64: 70 names pattern 6 and 64 names pattern
// 0.
TEST(Sequencer, OrderListCourses) {
    struct Case {
        const char* what;
        uint8_t patterns;
        std::vector<uint8_t> orders;
        std::vector<Place> expected;
    };
    std::vector<Place> end_marker = rows_of(0);
    append(end_marker, rows_of(1));
    for (int i = 0; i < 3; ++i) {
        end_marker.push_back({0, 0});
        append(end_marker, rows_of(1));
    }
    std::vector<Place> restart;
    for (int i = 0; i < 4; ++i) append(restart, rows_of(0));
    std::vector<Place> far = rows_of(6);
    append(far, rows_of(0));
    for (const Case& c :
         {Case{"0, 1, 99", 2, {0, 1, 99}, end_marker}, Case{"0, 98", 1, {0, 98}, restart},
          Case{"70 plays 6", 7, {70, 64}, far}}) {
        SongBuilder s(c.patterns);
        s.head[1040] = 99;
        // The order list is 128 bytes at offset 1040 of the header, one entry a byte.
        for (std::size_t i = 0; i < c.orders.size(); ++i) s.head[1040 + i] = c.orders[i];
        auto m = loaded(s);
        EXPECT_EQ(course(m->e, int(c.expected.size())), c.expected) << c.what;
    }
}

// The course test sees only pattern numbers. This one shows that entry 70 also reads the cells of
// pattern 6, as C-2 gives the period 4270.
TEST(Sequencer, EntryNamingAPatternPlaysItsCells) {
    SongBuilder s(7);
    s.sample(1, std::vector<int8_t>(100, 1));
    s.cell(6, 0, 0, {0x20, 1});
    s.orders({70});
    auto m = loaded(s);
    course(m->e, 1);
    EXPECT_EQ(m->e.channels[0].period, 4270);
}

// A pattern that is named but not stored, and an end marker at entry 0, read as 64
// rows of empty cells and never the bytes of another pattern.
TEST(Sequencer, MissingPatternsAndMarkersAtEntryZeroPlayEmptyRows) {
    struct Case {
        const char* what;
        std::vector<uint8_t> orders;
        uint8_t patterns;
    };
    for (const Case& c :
         {Case{"pattern 36 of 0 to 35", {36, 0}, 36}, Case{"pattern 2 of 0 and 1", {2, 0}, 2},
          Case{"entry 0 is 98", {98, 0}, 36}, Case{"entry 0 is 99", {99}, 36},
          Case{"no patterns", {0}, 0}}) {
        SongBuilder s(c.patterns);
        s.sample(1, std::vector<int8_t>(100, 1));
        // Patterns 34 and 35 are those that 98 and 99 would name as numbers.
        for (int p : {0, 34, 35})
            if (p < c.patterns)
                for (int ch = 0; ch < 4; ++ch) s.cell(p, 1, ch, {0x20, 1, 40});
        s.head[1040] = 99;
        for (std::size_t i = 0; i < c.orders.size(); ++i) s.head[1040 + i] = c.orders[i];
        auto m = loaded(s);
        Engine& e = m->e;
        e.speed = 1;
        start(e);
        for (int r = 0; r < 64; ++r) {
            tick(e);
            for (const ChannelState& ch : e.channels) {
                ASSERT_EQ(ch.cell_note, engine::kNoNote) << c.what << ", row " << r;
                // 65 is the cell volume that means no change; the range of real volumes ends at
                // 64.
                ASSERT_EQ(ch.cell_volume, 65) << c.what << ", row " << r;
                ASSERT_EQ(ch.channel_level.load(), 0) << c.what << ", row " << r;
                // With 99 at entry 0 the count is back at 1 after every tick; in the other cases
                // it runs from 1 to 64 through the empty pattern.
                ASSERT_EQ(ch.row_count, (c.orders[0] == 99 ? 1 : r + 1)) << c.what;
            }
        }
        // Then entry 1 follows with its pattern 0 (where there is one).
        if (c.orders.size() > 1) {
            // The first tick reads row 0 of entry 1, which is empty, and the second reads row 1,
            // where the note stands.
            tick(e);
            tick(e);
            EXPECT_EQ(e.channels[0].period, 4270) << c.what;
        }
    }
}

// The list may fill all 128 entries with no marker. Playing then goes on at entry 0, and this must
// not count as the end of the song, so no start request is raised. The 1 in the last entry tells
// the end of the list apart from its start.
TEST(Sequencer, OrderListWithoutMarkerGoesOnAtEntryZero) {
    SongBuilder s(2);
    std::memset(s.head.data() + 1040, 0, 128);
    s.head[1040 + 127] = 1;
    auto m = loaded(s);
    Engine& e = m->e;
    std::vector<Place> seen = course(e, 128 * 64);
    EXPECT_EQ(seen.back(), (Place{1, 63}));
    EXPECT_EQ(e.order_next, 128);
    tick(e);
    EXPECT_EQ(place(e), (Place{0, 0}));
    EXPECT_EQ(e.order_next, 1);
    EXPECT_EQ(e.start_request.load(), 0) << "no end of the song";
    // A position beyond the list (a jump past 127) does the same.
    for (uint16_t next : {128, 200, 255, 0xFFFF}) {
        // Set by hand to values a jump could leave. Anything from 128 up must be caught before it
        // is used as an index, and entry 0 is then taken, which leaves 1 as the next.
        e.order_next = next;
        engine::advance_order(e);
        EXPECT_EQ(e.order_next, 1) << next;
        // A cell takes 4 bytes, so at the top of a pattern channel 3 starts at 3 x 4 = 12.
        EXPECT_EQ(e.channels[3].row_offset, 12) << next;
    }
}

// A row is read on the first of its ticks: at speed 5, ticks 0 to 4 show row 1 and tick 5 shows
// row 2. Speed 0 must not stall the song or wait for a counter to wrap, so it reads a row on every
// tick, as speed 1 does.
TEST(Sequencer, RowLastsSpeedTicksAndSpeedZeroActsAsOne) {
    struct Case {
        uint16_t speed;
        int ticks_per_row;
    };
    for (Case c : {Case{0, 1}, Case{1, 1}, Case{2, 2}, Case{5, 5}, Case{15, 15}}) {
        auto m = loaded(SongBuilder(1));
        Engine& e = m->e;
        start(e);
        e.speed = c.speed;
        for (int t = 0; t < 30; ++t) {
            tick(e);
            ASSERT_EQ(e.channels[0].row_count, t / c.ticks_per_row + 1)
                << "speed " << c.speed << ", tick " << t;
        }
    }
}

TEST(Sequencer, NothingHappensUntilPlaying) {
    SongBuilder s(1);
    s.sample(1, std::vector<int8_t>(100, 1));
    s.cell(0, 0, 0, {0x20, 1});
    auto m = loaded(s);
    // Calls the sequencer itself and leaves out the start, so playing is still 0 and the song that
    // is loaded must not be touched.
    for (int t = 0; t < 10; ++t) engine::sequence_tick(m->e);
    EXPECT_EQ(m->e.channels[0].row_count, 0);
    EXPECT_EQ(m->e.row_ticks_left, 0);
    EXPECT_EQ(m->e.channels[0].period, 0);
}

// What the cells of consecutive rows leave in channel 0.
struct Expect {
    int16_t volume;
    uint16_t level;
    uint16_t period;
    uint16_t base_period;
    int sample; // the record whose data the channel plays; 0 for none
    uint16_t end;
    uint16_t loop;
    uint16_t position; // integer part
};

// Each case plays its rows on channel 0 and looks at the state after the last one. A sample number
// sets volume, data and bounds even without a note, while a note sets period, position and level.
// A note without a number uses the previous sample and its rate: 0x30 with sample 2 is 2135 x 8448
// / 8888 = 2029. A cut sets only the end to 0, so a later note without a sample number gets its
// period but stays silent.
TEST(Sequencer, NoteStarts) {
    SongBuilder s(1);
    s.sample(1, std::vector<int8_t>(100, 1), 40, 8448);
    s.sample(2, std::vector<int8_t>(50, 2), 20, 0, 10, 30);
    // The fields are pointer, length, loop start, loop end, volume and rate. With no data to point
    // at, the channel gets a null pointer and end 0, but the volume of 50 is still taken.
    s.record_fields(3, 0, 10, 0, 0xFFFF, 50, 8448); // no sample
    s.sample(4, std::vector<int8_t>(16, 3), 90, 8448);
    struct Case {
        const char* what;
        std::vector<Cell> rows;
        Expect expect;
    };
    const uint16_t c2 = 4270;
    const Case cases[] = {
        {"note with sample and its volume", {{0x20, 1}}, {40, 20, c2, c2, 1, 100, kNoLoop, 0}},
        {"note with a cell volume", {{0x20, 1, 30}}, {30, 15, c2, c2, 1, 100, kNoLoop, 0}},
        {"looping sample at rate 0", {{0x20, 2}}, {20, 10, 4058, 4058, 2, 30, 10, 0}},
        {"cut", {{0x20, 1}, {0xFE}}, {40, 20, c2, c2, 1, 0, kNoLoop, 0}},
        {"note after a cut stays silent",
         {{0x20, 1}, {0xFE}, {0x24}},
         {40, 20, 3416, 3416, 1, 0, kNoLoop, 0}},
        {"sample without note switches at the position",
         {{0x20, 1}, {engine::kNoNote, 2}},
         {20, 20, c2, c2, 2, 30, 10, 7}},
        {"note without sample plays the previous one",
         {{0x20, 2}, {0x30}},
         {20, 10, 2029, 2029, 2, 30, 10, 0}},
        {"volume 65 keeps the current volume",
         {{0x20, 1, 30}, {0x22}},
         {30, 15, 3796, 3796, 1, 100, kNoLoop, 0}},
        {"empty cell changes nothing", {{0x20, 1, 30}, {}}, {30, 15, c2, c2, 1, 100, kNoLoop, 7}},
        {"volume only",
         {{0x20, 1, 30}, {engine::kNoNote, 0, 12}},
         {12, 15, c2, c2, 1, 100, kNoLoop, 7}},
        {"cell volume above 64", {{0x20, 1, 100}}, {64, 32, c2, c2, 1, 100, kNoLoop, 0}},
        {"default volume above 64", {{0x20, 4}}, {64, 32, c2, c2, 4, 16, kNoLoop, 0}},
        {"record without sample cuts", {{0x20, 1}, {0x20, 3}}, {50, 20, c2, c2, 0, 0, kNoLoop, 0}},
        {"tone portamento sets the target only",
         {{0x20, 1}, {0x30, 2, 65, 7, 0x10}},
         {40, 20, c2, 2135, 1, 100, kNoLoop, 7}},
        {"tone portamento to a cut",
         {{0x20, 1}, {0xFE, 0, 65, 7}},
         {40, 20, c2, c2, 1, 100, kNoLoop, 7}},
        {"tone portamento above octave 4",
         {{0x20, 1}, {0x5A, 0, 65, 7}},
         {40, 20, c2, c2, 1, 100, kNoLoop, 7}},
        {"note above octave 4", {{0x20, 1}, {0x5A, 1}}, {40, 20, 0, 0, 1, 100, kNoLoop, 0}},
    };
    for (const Case& c : cases) {
        SongBuilder song = s;
        for (std::size_t r = 0; r < c.rows.size(); ++r) song.cell(0, int(r), 0, c.rows[r]);
        auto m = loaded(song);
        Engine& e = m->e;
        ChannelState& ch = e.channels[0];
        e.speed = 1;
        start(e);
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            tick(e);
            // The mixer moves on between rows; a note start puts the position back.
            if (r + 1 < c.rows.size()) ch.position = 0x00070000u | (ch.position & 0xFFFF);
        }
        EXPECT_EQ(ch.volume, c.expect.volume) << c.what;
        EXPECT_EQ(ch.base_volume, uint16_t(c.expect.volume)) << c.what;
        EXPECT_EQ(ch.channel_level.load(), c.expect.level) << c.what;
        EXPECT_EQ(ch.period, c.expect.period) << c.what;
        EXPECT_EQ(ch.base_period, c.expect.base_period) << c.what;
        // Samples are numbered from 1 and sample_start from 0; number 0 stands for a channel
        // without data.
        const int8_t* data = c.expect.sample ? e.sample_start[c.expect.sample - 1] : nullptr;
        EXPECT_EQ(ch.sample_data, data) << c.what;
        EXPECT_EQ(ch.sample_end, c.expect.end) << c.what;
        EXPECT_EQ(ch.loop_start, c.expect.loop) << c.what;
        EXPECT_EQ(ch.position >> 16, c.expect.position) << c.what;
    }
}

// A sample whose data runs past the end of the file plays what the file holds: its end
// and loop start stay within the region, so the mixer's fetches (up to 8 bytes behind
// either) stay within the region and its zero tail.
TEST(Sequencer, SampleEndsHeldWithinTheRegion) {
    SongBuilder s(1);
    s.sample_data.assign(100, 5);
    // Sample pointers count in units of 16 bytes from the start of the file. The data begins after
    // the 1040 bytes before the order list, its 128 entries and one pattern of 64 rows x 4
    // channels x 4 bytes: 1040 + 128 + 1024 = 2192, or unit 137.
    const uint16_t base = 2192 / 16;
    struct Case {
        const char* what;
        uint16_t pointer;
        uint16_t length;
        uint16_t loop_start;
        uint16_t loop_end;
        uint16_t end;
        uint16_t loop;
    };
    const Case cases[] = {
        {"inside", base, 100, 10, 90, 90, 10},
        {"length past the end", uint16_t(base + 6), 60, 0, kNoLoop, 4, kNoLoop},
        {"loop end past the end", uint16_t(base + 5), 0, 5, 50, 20, 5},
        {"loop start at the end", uint16_t(base + 5), 0, 20, 50, 20, 20},
        {"loop start past the end", uint16_t(base + 5), 0, 30, 50, 20, kNoLoop},
        {"pointer before the base", uint16_t(base - 1), 10, 0, kNoLoop, 0, kNoLoop},
        {"pointer past the end", uint16_t(base + 7), 10, 0, 8, 0, kNoLoop},
    };
    // The file holds 100 data bytes, so a pointer of base + 5 starts 80 bytes in and leaves 20,
    // and base + 6 leaves 4. Ends are cut to what is left, and a loop start beyond it is dropped.
    // A set loop end takes the place of the length, which is why some cases have length 0. A
    // pointer outside the data gives end 0.
    for (const Case& c : cases) {
        SongBuilder song = s;
        song.record_fields(1, c.pointer, c.length, c.loop_start, c.loop_end, 64, 8448);
        song.cell(0, 0, 0, {0x20, 1});
        auto m = loaded(song);
        Engine& e = m->e;
        start(e);
        tick(e);
        const ChannelState& ch = e.channels[0];
        EXPECT_EQ(ch.sample_end, c.end) << c.what;
        EXPECT_EQ(ch.loop_start, c.loop) << c.what;
        // A record with nothing to play may leave no pointer, and then there is no range to
        // measure.
        if (ch.sample_data) {
            // The mixer steps before it fetches. From the last offset below the end, a step of at
            // most 7.27 plus a carried fraction moves 8 whole bytes at most, so the farthest byte
            // read is at end + 7. The zero tail has to cover that when a sample ends right at the
            // end of the region.
            uint32_t reach =
                std::max<uint32_t>(ch.sample_end, ch.loop_start == kNoLoop ? 0 : ch.loop_start);
            EXPECT_LE(ch.sample_data + reach + 8,
                      e.sample_region + e.sample_region_size + engine::kSampleTailBytes)
                << c.what;
        }
    }
}

} // namespace
