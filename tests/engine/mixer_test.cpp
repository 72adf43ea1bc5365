/*
 * Pins down the sound output path from table lookup to interrupt timing. The two lookup tables are
 * compared with a rule and with listed values, then mix_channels is driven directly on hand-filled
 * channels, and last the sample interrupt and the player tick run on a headless machine. The mixer
 * steps each channel's 16.16 position, scales the fetched byte through VolumeTable and sums the
 * channels, and the sum plus 0x80 is the byte sent to the devices. The interrupt only requests the
 * tick, so these tests decide themselves when, or whether, player_tick runs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/mixer.h"
#include "host/headless.h"

namespace {

using engine::ChannelState;
using engine::Engine;
using engine::SpeakerTable;
using engine::VolumeTable;

// Hand-worked entries come first, so that a mistake shared by the table and the formula below
// would still show. The telling ones are negative: -1 at volume 64 is -0.25 and must give -1
// (0xFF), and -128 at volume 1 is -0.5 and gives -1 too, where truncation would give 0.
TEST(VolumeTable, FollowsItsRule) {
    struct Entry {
        int volume, byte;
        uint8_t value;
    };
    for (Entry t : {Entry{64, 0x7F, 0x1F}, Entry{64, 0x80, 0xE0}, Entry{64, 0xFF, 0xFF},
                    Entry{63, 0x7F, 0x1F}, Entry{32, 0x08, 0x01}, Entry{16, 0x80, 0xF8},
                    Entry{1, 0x80, 0xFF}, Entry{1, 0x7F, 0x00}, Entry{0, 0x80, 0x00}})
        EXPECT_EQ(uint8_t(VolumeTable[t.volume][t.byte]), t.value)
            << "[" << t.volume << "][" << t.byte << "]";
    for (int v = 0; v <= 64; ++v)
        for (int b = 0; b < 256; ++b) {
            // The index is the raw sample byte, so 128 to 255 stand for -128 to -1. The floor must
            // be taken on the signed product, which is why the byte is converted first.
            int s = b < 128 ? b : b - 256;
            ASSERT_EQ(VolumeTable[v][b], int(std::floor(s * v / 256.0))) << v << " " << b;
        }
    // One byte for each of 65 volumes times 256 sample values. Volume 64 is a valid index, so a
    // table of 64 rows would be too short.
    EXPECT_EQ(sizeof VolumeTable, 16'640u);
}

// All 256 counts as printed, 16 a row.
TEST(SpeakerTable, HoldsThePrintedCounts) {
    const uint8_t printed[16][16] = {
        {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2},                 // 0x00
        {2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 4},                 // 0x10
        {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 5, 5},                 // 0x20
        {5, 5, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},                 // 0x30
        {6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 8, 8},                 // 0x40
        {8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8, 9, 9, 9, 9, 9},                 // 0x50
        {9, 9, 10, 10, 10, 10, 11, 11, 12, 12, 13, 14, 14, 15, 16, 17},   // 0x60
        {17, 18, 19, 20, 21, 22, 23, 24, 26, 27, 28, 29, 30, 31, 33, 34}, // 0x70
        {35, 36, 38, 39, 40, 41, 43, 44, 45, 46, 48, 49, 50, 51, 52, 53}, // 0x80
        {54, 55, 57, 58, 58, 59, 60, 61, 62, 63, 64, 64, 65, 66, 66, 67}, // 0x90
        {67, 67, 67, 67, 67, 68, 68, 68, 68, 68, 68, 68, 68, 68, 68, 68}, // 0xA0
        {68, 68, 69, 69, 69, 69, 69, 69, 69, 69, 69, 69, 69, 70, 70, 70}, // 0xB0
        {70, 70, 70, 70, 70, 70, 70, 70, 70, 70, 71, 71, 71, 71, 71, 71}, // 0xC0
        {71, 71, 71, 71, 71, 72, 72, 72, 72, 72, 72, 72, 72, 72, 72, 72}, // 0xD0
        {72, 72, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 73, 74, 74, 74}, // 0xE0
        {74, 74, 74, 74, 74, 74, 74, 74, 74, 74, 75, 75, 75, 75, 75, 75}, // 0xF0
    };
    // The high nibble of the byte picks the row and the low nibble the column: 0x80 is row 8,
    // column 0, count 35.
    for (int u = 0; u < 256; ++u)
        EXPECT_EQ(SpeakerTable[u], printed[u / 16][u % 16]) << std::hex << u;
}

// Describes the curve rather than its values: it never falls, climbs slowly at both ends and
// steeply between 0x61 and 0x9F, where the count goes from 9 to 67. The single entries sit at the
// edges of those parts.
TEST(SpeakerTable, ShapeAndTellingEntries) {
    struct Entry {
        uint8_t byte, count;
    };
    for (Entry t : {Entry{0x00, 1}, Entry{0x61, 9}, Entry{0x62, 10}, Entry{0x80, 35},
                    Entry{0x9F, 67}, Entry{0xFC, 75}, Entry{0xFF, 75}})
        EXPECT_EQ(SpeakerTable[t.byte], t.count) << std::hex << int(t.byte);
    for (int u = 1; u < 256; ++u) ASSERT_GE(SpeakerTable[u], SpeakerTable[u - 1]) << u;
    // The flat ends climb one count at a time in runs of these lengths.
    auto runs = [](int from, int to) {
        // The entry at `from` opens the first run, so the loop starts one later and always has a
        // predecessor to compare with. The lengths add up to the size of the range: 98 entries for
        // 0x00 to 0x61, 97 for 0x9F to 0xFF.
        std::vector<int> r{1};
        for (int u = from + 1; u <= to; ++u) {
            if (SpeakerTable[u] == SpeakerTable[u - 1])
                ++r.back();
            else {
                // Run lengths alone would not notice a skipped count. The rule holds only in the
                // flat ends; the steep middle has jumps of two, such as 24 to 26 at 0x78.
                EXPECT_EQ(SpeakerTable[u], SpeakerTable[u - 1] + 1) << u;
                r.push_back(1);
            }
        }
        return r;
    };
    EXPECT_EQ(runs(0x00, 0x61), (std::vector<int>{6, 13, 11, 13, 11, 13, 11, 13, 7}));
    EXPECT_EQ(runs(0x9F, 0xFF), (std::vector<int>{6, 13, 11, 13, 11, 13, 11, 13, 6}));
}

// Sample bytes 4 x (offset mod 32): at volume 64 each plays as (offset mod 32) / 1, so
// the output byte minus 0x80 tells the offset that was fetched.
struct Samples {
    // Covers each offset a 16-bit position can reach, so the case that wraps at 65,536 reads valid
    // memory as well.
    std::vector<int8_t> bytes = std::vector<int8_t>(65536 + 16);
    Samples() {
        // The largest value is 4 x 31 = 124, which still fits a signed byte, and volume 64 divides
        // by 4 without a remainder. An offset is therefore recovered exactly, but only modulo 32.
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(4 * (i % 32));
    }
};

// Outside the 0 to 31 that a fetched offset can give, so silence cannot be mistaken for one.
constexpr int kSilent = -1;

// One channel's starting state and what a run of mix_channels calls must fetch from it. Positions
// and steps are 16.16 fixed point: 0x0002'4000 is offset 2.25 and 0x1'8000 a step of 1.5.
// loop_start and sample_end are whole offsets.
struct MixCase {
    const char* name;
    uint32_t position, step;
    uint16_t loop_start, sample_end;
    std::vector<int> fetched; // offset mod 32 per sample, or kSilent
    uint32_t final_position;
};

// The end is tested before the step and the fetch comes after it, so offset 0 is skipped and the
// byte at sample_end itself is heard. In the loop case 2.25 goes to 3.75 and 5.25; 5 is past the
// end, so the position becomes 1.25, is stepped to 2.75 and fetches offset 2. A loop_start that is
// not below sample_end counts as no loop.
TEST(Mixer, OneChannelCourse) {
    Samples s;
    const MixCase cases[] = {
        {"a 4-byte sample plays offsets 1 to 4, then nothing",
         0x0000'0000,
         0x1'0000,
         engine::kNoLoop,
         4,
         {1, 2, 3, 4, kSilent, kSilent},
         0x0004'0000},
        {"the loop restarts at exactly loop_start, the fraction kept",
         0x0002'4000,
         0x1'8000,
         1,
         4,
         {3, 5, 2, 4, 2, 4},
         0x0004'4000},
        {"loop_start at sample_end ends the sample",
         0x0003'0000,
         0x1'0000,
         4,
         4,
         {4, kSilent, kSilent},
         0x0004'0000},
        {"loop_start past sample_end ends the sample",
         0x0003'0000,
         0x1'0000,
         900,
         4,
         {4, kSilent, kSilent},
         0x0004'0000},
        {"step 0 plays the byte at the position on every sample",
         0x0002'8000,
         0,
         engine::kNoLoop,
         4,
         {2, 2, 2},
         0x0002'8000},
        {"the integer part wraps at 65,536",
         0xFFFE'8000,
         0x1'8000,
         engine::kNoLoop,
         0xFFFF,
         {0, 1, 3},
         0x0003'0000},
        {"the initial state is silent", 0xFFFF'0000, 0, engine::kNoLoop, 0, {kSilent}, 0xFFFF'0000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto e = std::make_unique<Engine>();
        ChannelState& ch = e->channels[2];
        ch.sample_data = s.bytes.data();
        ch.position = c.position;
        ch.step = c.step;
        ch.loop_start = c.loop_start;
        ch.sample_end = c.sample_end;
        ch.mix_volume = 64;
        std::vector<int> fetched;
        for (std::size_t i = 0; i < c.fetched.size(); ++i) {
            uint8_t u = uint8_t(engine::mix_channels(*e) + 0x80);
            // A fetched offset 0 also gives 0x80, so the position has to decide: in the wrapping
            // case it is 0, below sample_end, and counts as a fetch. The position alone is not
            // enough either, because the last audible byte is fetched with the position already at
            // sample_end.
            fetched.push_back(u == 0x80 && ch.position >> 16 >= ch.sample_end ? kSilent : u - 0x80);
        }
        EXPECT_EQ(fetched, c.fetched);
        EXPECT_EQ(ch.position, c.final_position);
    }
}

// The sum of four channels has to fit a byte once 0x80 is added. Four times -128 at volume 64 is 4
// x -32 = -128, giving 0x00; four times 127 is 4 x 31 = 124, giving 0xFC. The last case shows that
// rounding happens per channel: each -1 at volume 1 becomes -1, so the sum is -4 and the output
// 0x7C.
TEST(Mixer, FourChannelsAtTheExtremes) {
    struct Case {
        int8_t held[4];
        uint8_t volume[4];
        uint8_t out;
    };
    const Case cases[] = {
        {{-128, -128, -128, -128}, {64, 64, 64, 64}, 0x00},
        {{127, 127, 127, 127}, {64, 64, 64, 64}, 0xFC},
        {{127, 0, 0, 0}, {64, 64, 64, 64}, 0x9F},
        {{127, -128, 127, -128}, {64, 64, 64, 64}, 0x7E},
        {{127, 127, 127, 127}, {0, 0, 0, 0}, 0x80},
        {{-1, -1, -1, -1}, {1, 1, 1, 1}, 0x7C},
    };
    for (const auto& c : cases) {
        auto e = std::make_unique<Engine>();
        int8_t data[4][16];
        for (int k = 0; k < 4; ++k) {
            std::fill(std::begin(data[k]), std::end(data[k]), c.held[k]);
            ChannelState& ch = e->channels[k];
            ch.sample_data = data[k];
            ch.position = 0;
            // With no step the channel stays at offset 0, which is below sample_end, so its held
            // value is what gets mixed. The buffers are local and must outlive the call, since the
            // channels keep only pointers.
            ch.step = 0;
            ch.sample_end = 8;
            ch.mix_volume = c.volume[k];
        }
        EXPECT_EQ(uint8_t(engine::mix_channels(*e) + 0x80), c.out);
    }
}

// ---------------------------------------------------------------- the interrupt

struct Machine {
    // Declared before the machine built on it, since members are constructed in this order and
    // destroyed in reverse.
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    std::unique_ptr<Engine> e = std::make_unique<Engine>();
    // One sample interrupt, called as the vector would be; true when it asked for the
    // tick (which is not run here).
    bool sample() {
        // Drops a request that may be left from an earlier call, so that the comparison below
        // speaks for this interrupt alone.
        pc->take_continuation();
        engine::sample_interrupt(*pc, e.get());
        return pc->take_continuation() == pc::Vector{engine::player_tick, e.get()};
    }
};

// No channel has a sample, so the mix is 0 and the output byte 0x80, whose speaker count is 35.
// Both devices must get one value per interrupt, even though ticks are requested on the way and
// never run.
TEST(SampleInterrupt, SilenceIsByte0x80AndCount35) {
    Machine m;
    m.e->output_mode = engine::kOutputSoundBlaster | engine::kOutputSpeaker;
    m.host.capture_sound(*m.pc);
    engine::speaker_setup(*m.pc);
    for (int i = 0; i < 300; ++i) m.sample();
    EXPECT_EQ(m.host.capture.dsp_bytes, std::vector<uint8_t>(300, 0x80));
    EXPECT_EQ(m.host.capture.speaker_counts, std::vector<uint8_t>(300, 35));
}

TEST(SampleInterrupt, TicksExactly261SamplesApartWhateverTheTickCosts) {
    Machine m;
    std::vector<int> due;
    // Ends at 1045, the fifth due sample, so four full gaps of 261 are measured. The tick run late
    // at sample 362 must not move the one due at 523, which holds only if the interrupt alone
    // reloads the countdown.
    for (int i = 1; i <= 261 * 4 + 1; ++i) {
        if (m.sample()) due.push_back(i);
        // A tick that runs for 100 samples: the interrupts nest in it, and it ends
        // long after it was due.
        if (i == 262 + 100) engine::player_tick(*m.pc, m.e.get());
    }
    EXPECT_EQ(due, (std::vector<int>{1, 262, 523, 784, 1045}));
}

// A start request must not wait for the next tick: it is taken by the very next interrupt, whether
// the countdown is about to run out or has just begun. Taking it sets playing and new_pattern and
// clears the request, while a value other than kStartRequest is left in place and starts nothing.
TEST(SampleInterrupt, StartRequestTakenByTheNextInterrupt) {
    for (uint16_t countdown : {1, 2, 100, 261}) {
        Machine m;
        m.e->tick_countdown = countdown;
        m.e->start_request = engine::kStartRequest;
        m.sample();
        EXPECT_EQ(m.e->playing, 1) << countdown;
        EXPECT_EQ(m.e->new_pattern, 1) << countdown;
        EXPECT_EQ(m.e->start_request.load(), 0) << countdown;
    }
    Machine other; // any other value is no request
    other.e->start_request = 0x1235;
    other.sample();
    EXPECT_EQ(other.e->playing, 0);
    EXPECT_EQ(other.e->start_request.load(), 0x1235);
}

TEST(SampleInterrupt, LevelsDecayEvery201Samples) {
    Machine m;
    // Brings the decay counter to 0, so that the decays below fall exactly on multiples of 201.
    for (int i = 0; i < 201; ++i) m.sample(); // the first decay
    ASSERT_EQ(m.e->level_decay_counter, 0);
    m.e->channels[0].channel_level = 5;
    m.e->channels[1].channel_level = 32;
    m.e->channels[3].channel_level = 1;
    int zero_at[4] = {0, 0, 0, 0};
    // Each decay takes 1 off a level, so a level of n reaches 0 after n x 201 samples: 5 x 201 =
    // 1005 and 32 x 201 = 6432. The loop is just long enough for the level of 32.
    for (int i = 1; i <= 32 * 201; ++i) {
        m.sample();
        for (int k = 0; k < 4; ++k)
            if (zero_at[k] == 0 && m.e->channels[k].channel_level == 0) zero_at[k] = i;
    }
    EXPECT_EQ(zero_at[0], 1005);
    EXPECT_EQ(zero_at[1], 6432);
    EXPECT_EQ(zero_at[2], 1); // 0 stays 0
    EXPECT_EQ(zero_at[3], 201);
}

// The 16-bit volume is cut to its low byte before it is capped at 64. 0x101 tells the order apart:
// its low byte gives 1, while capping the full value first would give 64.
TEST(PlayerTick, MixVolumesFromVolumesUpTo64) {
    struct Case {
        int16_t volume;
        uint8_t mix_volume;
    };
    for (Case c : {Case{0, 0}, Case{1, 1}, Case{63, 63}, Case{64, 64}, Case{65, 64}, Case{127, 64},
                   Case{0x140, 64}, Case{0x101, 1}}) {
        Machine m;
        for (auto& ch : m.e->channels) ch.volume = c.volume;
        // An arbitrary value that must survive the tick, since the countdown belongs to the sample
        // interrupt and a late tick would otherwise shift the ones after it.
        m.e->tick_countdown = 17;
        engine::player_tick(*m.pc, m.e.get());
        for (auto& ch : m.e->channels) EXPECT_EQ(ch.mix_volume, c.mix_volume) << c.volume;
        EXPECT_EQ(m.e->tick_countdown, 17);
    }
}

} // namespace
