/*
 * Checks the per-tick effects against periods, volumes and counters worked out by hand. Effects
 * that concern a single channel run through Channel, which calls tick_effects() directly on a bare
 * engine; those that depend on rows, speed or several channels are built as songs with SongBuilder
 * and played tick by tick. Period and volume are what sounds at the moment, while base_period and
 * base_volume hold the values an effect returns to or aims at, so several tests check both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/effects.h"
#include "song_builder.h"

namespace {

using namespace songtest;
using engine::ChannelState;
using engine::Engine;
using engine::PeriodTable;

// The product is cut towards zero, not rounded down, which keeps the two halves symmetric: entry 1
// is 24.99 and gives 24, entry 33 is -24.99 and gives -24.
TEST(Effects, SineTableFollowsItsRule) {
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(engine::SineTable[i], int16_t(std::trunc(255 * std::sin(2 * M_PI * i / 64))))
            << "entry " << i;
}

// The first quarter and the peak as printed; the rest mirrors and negates them.
TEST(Effects, SineTableHoldsThePrintedQuarter) {
    const int16_t quarter[17] = {0,   24,  49,  74,  97,  120, 141, 161, 180,
                                 197, 212, 224, 235, 244, 250, 253, 255};
    // Index 16 is the peak and its own mirror image, so the two checks together cover entries 0 to
    // 32.
    for (int i = 0; i <= 16; ++i) {
        EXPECT_EQ(engine::SineTable[i], quarter[i]) << "entry " << i;
        EXPECT_EQ(engine::SineTable[32 - i], quarter[i]) << "entry " << 32 - i;
    }
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(engine::SineTable[32 + i], -engine::SineTable[i]) << "entry " << 32 + i;
}

// A channel in the middle of a row, for the effects that work on one channel alone.
struct Channel {
    Engine e;
    // A reference into this object's own engine, so e must be declared first, and a copied Channel
    // would still point at the channel of the original.
    ChannelState& ch = e.channels[0];
    Channel(uint16_t effect, uint16_t param) {
        ch.cell_effect = effect;
        ch.cell_param = param;
        ch.rate = 8448;
    }
    // Runs the effect for the given number of ticks and returns the period after each. Along the
    // way it checks that the step was renewed with the period, since a changed period with an old
    // step would not be heard.
    std::vector<uint16_t> periods(int ticks) {
        std::vector<uint16_t> v;
        for (int t = 0; t < ticks; ++t) {
            engine::tick_effects(e, ch);
            v.push_back(ch.period);
            // The period alone is carried over; the rate keeps its default, which must give the
            // same step as the 8448 set in the constructor.
            ChannelState check;
            check.period = ch.period;
            engine::period_to_step(check);
            EXPECT_EQ(ch.step, check.step) << "step follows period " << ch.period;
        }
        return v;
    }
};

// Speeds set on row 0; the row already lasts the new speed.
TEST(Effects, SetSpeed) {
    struct Case {
        std::vector<uint8_t> params; // on channels 0, 1, ...
        uint16_t speed;
    };
    // The expected speeds fit (parameter - 10) / 16 rounded down for parameters above 10: 0x60
    // gives 86 / 16 = 5, 0x6A gives 96 / 16 = 6, and 11 gives 0. Parameters of 10 or 0 leave the
    // speed alone, here at its initial 5. With several on one row the highest channel wins, as
    // 0x9A followed by 0x3A on channel 3 ends at 3.
    for (const Case& c : {Case{{10}, 5}, Case{{11}, 0}, Case{{0x1A}, 1}, Case{{0x60}, 5},
                          Case{{0x6A}, 6}, Case{{0xFF}, 15}, Case{{0x2A, 0x6A}, 6},
                          Case{{0x6A, 0x2A}, 2}, Case{{0x9A, 0, 0, 0x3A}, 3}}) {
        SongBuilder s(1);
        for (std::size_t ch = 0; ch < c.params.size(); ++ch)
            s.cell(0, 0, int(ch), {engine::kNoNote, 0, 65, engine::kSetSpeed, c.params[ch]});
        auto m = loaded(s);
        start(m->e);
        tick(m->e);
        EXPECT_EQ(m->e.speed, c.speed) << "first parameter " << int(c.params[0]);
        // The row's first tick is already used up, so speed - 1 remain. Speed 0 must stay at 0,
        // because the unsigned count would wrap below it.
        EXPECT_EQ(m->e.row_ticks_left, c.speed == 0 ? 0 : c.speed - 1);
    }
}

TEST(Effects, PositionJumpAndPatternBreak) {
    struct Mark {
        int channel;
        uint8_t effect;
        uint8_t param;
    };
    struct Case {
        const char* what;
        std::vector<Mark> row10;
        int last_row; // of pattern 0
        int next_pattern;
    };
    // A jump alone just picks where to go after row 63; a break ends the pattern on its own row.
    // The break's parameter 0x20 is not taken as a row: the next pattern starts at row 0.
    for (const Case& c : {
             Case{"jump plays the pattern out", {{0, engine::kPositionJump, 3}}, 63, 3},
             Case{"jump with break on another channel",
                  {{0, engine::kPositionJump, 3}, {2, engine::kPatternBreak, 0x20}},
                  10,
                  3},
             Case{"break alone", {{3, engine::kPatternBreak, 0}}, 10, 1},
             Case{"higher channel's jump wins",
                  {{3, engine::kPositionJump, 2}, {1, engine::kPositionJump, 3}},
                  63,
                  2},
         }) {
        SongBuilder s(4);
        // With this order list a position and its pattern have the same number, so a jump to 3
        // lands in pattern 3.
        s.orders({0, 1, 2, 3});
        for (const Mark& k : c.row10)
            s.cell(0, 10, k.channel, {engine::kNoNote, 0, 65, k.effect, k.param});
        auto m = loaded(s);
        Engine& e = m->e;
        // At speed 1 a tick is a whole row, so tick r of the loop below plays row r.
        e.speed = 1;
        start(e);
        for (int r = 0; r <= c.last_row; ++r) {
            tick(e);
            ASSERT_EQ(place(e), (Place{0, r})) << c.what;
        }
        tick(e);
        EXPECT_EQ(place(e), (Place{c.next_pattern, 0})) << c.what;
    }
}

TEST(Effects, VolumeSlide) {
    struct Case {
        int16_t volume;
        uint16_t param;
        std::vector<int16_t> after;
    };
    // The low digit slides down and wins over the high one, which slides up: 0x23 takes 40 to 37,
    // not 42. Results are held between 0 and 64, so 62 + 4 gives 64 and 10 - 15 gives 0.
    for (const Case& c :
         {Case{10, 0x0F, {0, 0}}, Case{62, 0x40, {64, 64}}, Case{40, 0x23, {37, 34}},
          Case{1, 0x01, {0, 0}}, Case{60, 0x10, {61, 62}}, Case{30, 0x00, {30}}}) {
        Channel t(engine::kVolumeSlide, c.param);
        t.ch.volume = c.volume;
        t.ch.base_volume = uint16_t(c.volume);
        for (int16_t v : c.after) {
            engine::tick_effects(t.e, t.ch);
            EXPECT_EQ(t.ch.volume, v) << "param " << std::hex << c.param;
        }
        EXPECT_EQ(t.ch.base_volume, uint16_t(c.volume)) << "the slide leaves the cell's volume";
    }
}

TEST(Effects, PitchSlides) {
    struct Case {
        const char* what;
        uint16_t effect;
        uint16_t param;
        uint16_t period;
        uint16_t target;
        std::vector<uint16_t> periods;
    };
    using engine::kPortamentoDown;
    using engine::kPortamentoUp;
    using engine::kTonePortamento;
    // A tick moves the period by ten times the parameter. The plain slides work modulo 65,536:
    // 2000 - 2550 gives 64,986, and 65,000 + 1000 gives 464. Tone portamento stops at its target
    // instead: from 4070 the next step would reach 3970, past 4003, so it stays at 4003.
    for (const Case& c : {
             Case{"up wraps around", kPortamentoUp, 255, 2000, 0, {64986, 62436}},
             Case{"down", kPortamentoDown, 10, 4270, 0, {4370, 4470}},
             Case{"down wraps around", kPortamentoDown, 100, 65000, 0, {464, 1464}},
             Case{"up below 551 holds still", kPortamentoUp, 0x10, 600, 0, {440}},
             Case{"tone portamento down to the target",
                  kTonePortamento,
                  10,
                  4270,
                  4003,
                  {4170, 4070, 4003, 4003}},
             Case{"tone portamento in one tick", kTonePortamento, 255, 1000, 600, {600, 600}},
             Case{"tone portamento up", kTonePortamento, 10, 600, 750, {700, 750, 750}},
             Case{"tone portamento from 0", kTonePortamento, 255, 0, 65000, {2550, 5100}},
         }) {
        Channel t(c.effect, c.param);
        t.ch.period = c.period;
        // Tone portamento takes its target from base_period; for the plain slides the value is
        // just 0.
        t.ch.base_period = c.target;
        EXPECT_EQ(t.periods(int(c.periods.size())), c.periods) << c.what;
    }
}

TEST(Effects, Vibrato) {
    Channel t(engine::kVibrato, 0x4F);
    t.ch.period = t.ch.base_period = 4270;
    // The high digit of 0x4F is the advance per tick, the low one the depth. The offset is the
    // sine entry times depth, divided by 64, times 10: at position 4, 97 * 15 / 64 is 22, so 4270
    // becomes 4490. The entry is read before the position advances, hence no offset on the first
    // tick.
    EXPECT_EQ(t.periods(6), (std::vector<uint16_t>{4270, 4490, 4690, 4820, 4860, 4820}));
    EXPECT_EQ(t.ch.vibrato_pos, 24);
    EXPECT_EQ(t.ch.base_period, 4270);
    // Negative entries round towards minus infinity: -24 gives -1, +24 gives 0, -97 -2.
    struct Case {
        uint16_t position;
        uint16_t param;
        uint16_t period;
        uint16_t next_position;
    };
    // Position 60 with an advance of 8 makes 68, which wraps in the table of 64 to 4. An advance
    // of 0 keeps the position.
    for (Case c : {Case{33, 0x01, 4260, 33}, Case{1, 0x01, 4270, 1}, Case{48, 0x0F, 3670, 48},
                   Case{60, 0x81, 4250, 4}}) {
        Channel n(engine::kVibrato, c.param);
        n.ch.base_period = 4270;
        n.ch.vibrato_pos = c.position;
        EXPECT_EQ(n.periods(1), std::vector<uint16_t>{c.period}) << "position " << c.position;
        EXPECT_EQ(n.ch.vibrato_pos, c.next_position);
    }
}

// Tremor counts every tick of consecutive rows with the effect, the row tick included.
TEST(Effects, Tremor) {
    struct Case {
        const char* what;
        uint16_t row0_effect;         // 0 resets the tremor on its ticks between rows
        std::vector<int16_t> volumes; // rows 1 and 2 at speed 5
    };
    // Parameter 0x21 means 2 + 1 ticks sounding and 1 + 1 silent. A reset leaves the count at 0
    // with the tone on, so the first tremor tick switches it off. The volume slide with parameter
    // 0 doesn't reset, so the engine's initial state survives row 0 and the sounding phase comes
    // first.
    for (const Case& c : {
             Case{"after a reset", 0, {0, 0, 40, 40, 40, 0, 0, 40, 40, 40}},
             Case{"from the initial state",
                  engine::kVolumeSlide,
                  {40, 40, 40, 0, 0, 40, 40, 40, 0, 0}},
         }) {
        SongBuilder s(1);
        s.sample(1, std::vector<int8_t>(64, 1));
        s.cell(0, 0, 0, {0x20, 1, 40, uint8_t(c.row0_effect), 0});
        s.cell(0, 1, 0, {engine::kNoNote, 0, 65, engine::kTremor, 0x21});
        s.cell(0, 2, 0, {engine::kNoNote, 0, 65, engine::kTremor, 0x21});
        auto m = loaded(s);
        Engine& e = m->e;
        start(e);
        // Plays out row 0, so that recording begins on the row tick of row 1.
        for (int t = 0; t < 5; ++t) tick(e);
        std::vector<int16_t> volumes;
        for (int t = 0; t < 10; ++t) {
            tick(e);
            volumes.push_back(e.channels[0].volume);
        }
        EXPECT_EQ(volumes, c.volumes) << c.what;
        // Silence is made in the channel's volume alone; the volume to return to has to survive in
        // base_volume.
        EXPECT_EQ(e.channels[0].base_volume, 40);
    }
}

TEST(Effects, ArpeggioNotes) {
    struct Case {
        uint16_t last_note;
        uint16_t param;
        uint16_t row_ticks_left; // after the decrease: 6 to 8 the note, 3 to 5 x, 0 to 2 y
        uint16_t note;           // whose period plays
    };
    // Notes hold the octave in the high digit and the semitone in the low one, so a sum of 12 or
    // more has to carry: 0x29 + 3 is semitone 12 of octave 2, which becomes 0x30. One octave at
    // most is carried, so 11 + 13 = 24 still leaves 12.
    for (Case c : {
             Case{0x29, 0x37, 4, 0x30}, Case{0x29, 0x37, 1, 0x34}, // A-2 carried into octave 3
             Case{0x2B, 0x30, 3, 0x32}, Case{0x28, 0x03, 0, 0x2B}, // B-2 carries, G#2 not
             Case{0x29, 0x37, 7, 0x29},                            // the note itself
             Case{0x29, 0x37, 9, 0x34},                            // q of 3 takes y
             Case{0x2B, 0x0D, 2, 0x3C}, // 24: semitone 12 of octave 3, no period
             Case{0x4B, 0x30, 5, 0x52}, // out of octave 4: no period either
         }) {
        Channel t(engine::kArpeggio, c.param);
        t.ch.last_note = c.last_note;
        // A value no case expects, so it shows whether the effect replaced both periods.
        t.ch.period = t.ch.base_period = 1234;
        t.e.row_ticks_left = c.row_ticks_left;
        // A note past the end of the table is expected to give period 0, as are table entries
        // without a period.
        uint16_t expected = c.note < PeriodTable.size() ? PeriodTable[c.note] : 0;
        EXPECT_EQ(t.periods(1), std::vector<uint16_t>{expected})
            << "note " << std::hex << c.last_note << " param " << c.param << " ticks left "
            << c.row_ticks_left;
        EXPECT_EQ(t.ch.base_period, expected);
    }
}

TEST(Effects, ArpeggioTickOrder) {
    struct Case {
        uint8_t speed_param;
        std::vector<int> offsets; // semitones above C-2, tick by tick
    };
    // The row tick plays the plain note, and later ticks choose by the ticks left divided by 3. At
    // speed 5 those are 3, 2, 1 and 0: one tick of x, then three of y. At speed 9 two more ticks,
    // with 7 and 6 left, stay on the note.
    for (const Case& c : {Case{0x5A, {0, 3, 7, 7, 7}}, Case{0x6A, {0, 3, 3, 7, 7, 7}},
                          Case{0x9A, {0, 0, 0, 3, 3, 3, 7, 7, 7}}}) {
        SongBuilder s(1);
        s.sample(1, std::vector<int8_t>(64, 1));
        s.cell(0, 0, 0, {0x20, 1, 65, engine::kArpeggio, 0x37});
        s.cell(0, 0, 1, {engine::kNoNote, 0, 65, engine::kSetSpeed, c.speed_param});
        auto m = loaded(s);
        start(m->e);
        std::vector<int> offsets;
        for (std::size_t t = 0; t < c.offsets.size(); ++t) {
            tick(m->e);
            uint16_t period = m->e.channels[0].period;
            // Stays -1 if the period belongs to no semitone of octave 2, which can't match an
            // expected offset.
            int found = -1;
            for (int k = 0; k < 12; ++k)
                if (PeriodTable[0x20 + k] == period) found = k;
            offsets.push_back(found);
        }
        EXPECT_EQ(offsets, c.offsets) << "speed " << (c.speed_param >> 4);
        EXPECT_EQ(m->e.channels[0].row_count, 1) << "one row";
    }
}

TEST(Effects, TremorAndVibratoResets) {
    struct Case {
        uint16_t effect;
        bool tremor_reset;
        bool vibrato_reset;
    };
    for (Case c : {Case{0, true, true}, Case{1, true, true}, Case{2, true, true},
                   Case{3, true, true}, Case{4, false, false}, Case{5, false, false},
                   Case{6, false, false}, Case{7, true, false}, Case{8, true, false},
                   Case{10, false, false}, Case{11, true, true}, Case{15, true, true}}) {
        Channel t(c.effect, 0);
        // All three start away from their reset values of 0, 1 and 0, so a reset that was left
        // out, or one too many, shows.
        t.ch.tremor_count = 3;
        t.ch.tremor_on = 0;
        t.ch.vibrato_pos = 17;
        t.ch.period = t.ch.base_period = 4270;
        // The arpeggio, effect 10, looks its period up from the last note, so it needs a real one.
        // Parameter 0 also keeps the vibrato's position from advancing by itself.
        t.ch.last_note = 0x20;
        engine::tick_effects(t.e, t.ch);
        EXPECT_EQ(t.ch.tremor_count, c.tremor_reset ? 0 : 3) << "effect " << c.effect;
        EXPECT_EQ(t.ch.tremor_on, c.tremor_reset ? 1 : 0) << "effect " << c.effect;
        EXPECT_EQ(t.ch.vibrato_pos, c.vibrato_reset ? 0 : 17) << "effect " << c.effect;
    }
}

} // namespace
