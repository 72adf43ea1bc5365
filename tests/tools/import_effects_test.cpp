// The effects mapping, one tracker effect at a time: the show's effect and parameter
// that import writes for it, and what it counts as dropped or approximated.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/song_file.h"
#include "import/import.h"
#include "support/module_bytes.h"

namespace {

using namespace moduletest;

struct EffectCase {
    const char* what;
    Bytes (*write)(const Module&);
    Cell cell;      // at row 1 of channel 0, after a note at row 0
    int effect;     // the show's: 1 A ... 10 J, 0 none
    int param;      // -1: not checked
    int volume;     // the cell's, -1: none
    char tally;     // 'd' dropped, 'a' approximated, 0 neither
    const char* as; // the tally's name
};

// Speed 6 at 125 BPM: 5 ticks between rows in the tracker, 3 in the show (4 ticks a
// row). A pitch slide of p Amiga periods a tick is 5p * 10.21 show periods a row, and
// the show moves 10 a tick: p * 1.7 a tick (10.12 and p * 1.69 at ScreamTracker's
// 8363 Hz). A tone portamento's instrument sets its volume again, as in the tracker;
// its target, which the show takes without the sample's rate, is counted. The sample's
// volume is 40.
const EffectCase kCases[] = {
    {"MOD 0 arpeggio", mod_file, {-1, 0, -1, 0x0, 0x37}, 10, 0x37, -1, 0, ""},
    {"MOD 1 portamento up", mod_file, {-1, 0, -1, 0x1, 0x03}, 6, 5, -1, 0, ""},
    {"MOD 2 portamento down", mod_file, {-1, 0, -1, 0x2, 0x03}, 5, 5, -1, 0, ""},
    {"MOD 3 tone portamento",
     mod_file,
     {19, 1, -1, 0x3, 0x08},
     7,
     14,
     40,
     'a',
     "tone portamento targets"},
    {"MOD 4 vibrato", mod_file, {-1, 0, -1, 0x4, 0x48}, 8, 0x64, -1, 0, ""},
    {"MOD 5 tone portamento + slide",
     mod_file,
     {-1, 0, -1, 0x5, 0x02},
     0,
     -1,
     -1,
     'a',
     "tone portamento + volume slide"},
    {"MOD 7 tremolo", mod_file, {-1, 0, -1, 0x7, 0x44}, 0, -1, -1, 'd', "tremolo"},
    {"MOD 9 sample offset", mod_file, {-1, 0, -1, 0x9, 0x10}, 0, -1, -1, 'd', "sample offset"},
    {"MOD A volume slide up", mod_file, {-1, 0, -1, 0xA, 0x20}, 4, 0x30, -1, 0, ""},
    {"MOD A volume slide down", mod_file, {-1, 0, -1, 0xA, 0x02}, 4, 0x03, -1, 0, ""},
    {"MOD C volume", mod_file, {-1, 0, -1, 0xC, 0x20}, 0, -1, 32, 0, ""},
    {"MOD E1 fine portamento up",
     mod_file,
     {-1, 0, -1, 0xE, 0x13},
     6,
     1,
     -1,
     'a',
     "fine portamento up"},
    {"MOD EA fine volume up", mod_file, {-1, 0, -1, 0xE, 0xA4}, 0, -1, 44, 0, ""},
    {"MOD EB fine volume down", mod_file, {-1, 0, -1, 0xE, 0xB4}, 0, -1, 36, 0, ""},
    {"MOD EC note cut at once", mod_file, {-1, 0, -1, 0xE, 0xC0}, 0, -1, -1, 0, ""},
    {"MOD E9 retrigger", mod_file, {-1, 0, -1, 0xE, 0x93}, 0, -1, -1, 'd', "retrigger"},
    {"MOD F speed 3", mod_file, {-1, 0, -1, 0xF, 0x03}, 1, 2 * 16 + 10, -1, 0, ""},
    {"MOD F 250 BPM", mod_file, {-1, 0, -1, 0xF, 0xFA}, 1, 2 * 16 + 10, -1, 0, ""},
    {"MOD 8 panning", mod_file, {-1, 0, -1, 0xE, 0x83}, 0, -1, -1, 'd', "panning"},
    {"S3M A speed 3", s3m_file, {-1, 0, -1, 1, 0x03}, 1, 2 * 16 + 10, -1, 0, ""},
    {"S3M D volume slide down", s3m_file, {-1, 0, -1, 4, 0x03}, 4, 0x05, -1, 0, ""},
    {"S3M DF3 fine slide down", s3m_file, {-1, 0, -1, 4, 0xF3}, 0, -1, 37, 0, ""},
    {"S3M E portamento down", s3m_file, {-1, 0, -1, 5, 0x03}, 5, 5, -1, 0, ""},
    {"S3M EF3 fine portamento",
     s3m_file,
     {-1, 0, -1, 5, 0xF3},
     5,
     1,
     -1,
     'a',
     "fine portamento down"},
    {"S3M F portamento up", s3m_file, {-1, 0, -1, 6, 0x05}, 6, 8, -1, 0, ""},
    {"S3M G tone portamento",
     s3m_file,
     {55, 1, -1, 7, 0x08},
     7,
     13,
     40,
     'a',
     "tone portamento targets"},
    {"S3M H vibrato", s3m_file, {-1, 0, -1, 8, 0x48}, 8, 0x64, -1, 0, ""},
    {"S3M I tremor", s3m_file, {-1, 0, -1, 9, 0x21}, 9, 0x10, -1, 0, ""},
    {"S3M J arpeggio", s3m_file, {-1, 0, -1, 10, 0x37}, 10, 0x37, -1, 0, ""},
    {"S3M O sample offset", s3m_file, {-1, 0, -1, 15, 0x10}, 0, -1, -1, 'd', "sample offset"},
    {"S3M Q retrigger", s3m_file, {-1, 0, -1, 17, 0x03}, 0, -1, -1, 'd', "retrigger"},
    {"S3M R tremolo", s3m_file, {-1, 0, -1, 18, 0x44}, 0, -1, -1, 'd', "tremolo"},
    {"S3M V global volume", s3m_file, {-1, 0, -1, 22, 0x20}, 0, -1, -1, 'd', "global volume"},
    {"S3M volume column", s3m_file, {-1, 0, 12, 0, 0}, 0, -1, 12, 0, ""},
    // XM slides are linear: 5 ticks of p/16 semitone a row against C-2's period.
    {"XM 1 portamento up", xm_file, {-1, 0, -1, 0x1, 0x03}, 6, 8, -1, 0, ""},
    {"XM A volume slide", xm_file, {-1, 0, -1, 0xA, 0x20}, 4, 0x30, -1, 0, ""},
    {"XM T tremor", xm_file, {-1, 0, -1, 29, 0x21}, 9, 0x10, -1, 0, ""},
    {"XM R retrigger", xm_file, {-1, 0, -1, 27, 0x03}, 0, -1, -1, 'd', "retrigger"},
    {"XM volume column set", xm_file, {-1, 0, 50, 0, 0}, 0, -1, 50, 0, ""},
    {"XM volume column slide down", xm_file, {-1, 0, 0x63 - 0x10, 0, 0}, 4, 0x05, -1, 0, ""},
    {"XM volume column panning", xm_file, {-1, 0, 0xC3 - 0x10, 0, 0}, 0, -1, -1, 'd', "panning"},
    {"XM K key off", xm_file, {-1, 0, -1, 20, 0x00}, 0, -1, -1, 'a', "key off"},
};

bool counted(const std::map<std::string, unsigned>& t, const std::string& name) {
    for (const auto& [k, n] : t)
        if (k.find(name) != std::string::npos && n > 0) return true;
    return false;
}

TEST(ImportEffects, EachTrackerEffectBecomesItsNearestOrIsCounted) {
    for (const EffectCase& c : kCases) {
        SCOPED_TRACE(c.what);
        Module m;
        Sample s{"tone", triangle_bytes(1000, 10)};
        s.volume = 40;
        s.loop_length = 1000;
        m.samples.push_back(s);
        const bool mod = c.write == mod_file;
        m.at(0, 0, 0) = {mod ? 12 : 48, 1, -1, 0, 0};
        m.at(0, 1, 0) = c.cell;
        const auto got = showtool::import::import_module(c.write(m), {});
        engine::PatternCell cell;
        std::memcpy(&cell, &got.song[engine::cell_offset(0, 1, 0)], sizeof cell);
        EXPECT_EQ(cell.effect(), c.effect);
        if (c.param >= 0) {
            EXPECT_EQ(cell.param, c.param);
        }
        EXPECT_EQ(cell.volume(), c.volume < 0 ? engine::kNoVolume : c.volume);
        const auto& t = got.report.tally;
        if (c.tally == 'd') {
            EXPECT_TRUE(counted(t.dropped, c.as));
        }
        if (c.tally == 'a') {
            EXPECT_TRUE(counted(t.approximated, c.as));
        }
        if (c.tally == 0) {
            EXPECT_TRUE(t.dropped.empty());
            EXPECT_TRUE(t.approximated.empty());
        }
    }
}

TEST(ImportEffects, ANoteCutAtOnceAndAKeyOffCutTheNote) {
    using Writer = Bytes (*)(const Module&);
    for (auto [write, c] : {std::pair<Writer, Cell>{mod_file, Cell{-1, 0, -1, 0xE, 0xC0}},
                            std::pair<Writer, Cell>{xm_file, Cell{96, 0, -1, 0, 0}}}) {
        Module m;
        m.samples.push_back({"tone", triangle_bytes(1000, 10)});
        m.at(0, 0, 0) = {write == mod_file ? 12 : 48, 1, -1, 0, 0};
        m.at(0, 1, 0) = c; // XM's note 97 is its key off
        const auto got = showtool::import::import_module(write(m), {});
        EXPECT_EQ(got.song[engine::cell_offset(0, 1, 0)], engine::kNoteCut);
    }
}

TEST(ImportEffects, ASlideWithoutItsParameterRepeatsTheLastWhereTheTrackerDoes) {
    Module m;
    m.samples.push_back({"tone", triangle_bytes(1000, 10)});
    m.at(0, 0, 0) = {48, 1, -1, 0, 0};
    m.at(0, 1, 0) = {-1, 0, -1, 6, 0x05}; // F05
    m.at(0, 2, 0) = {-1, 0, -1, 6, 0x00}; // F00: F05 again in ScreamTracker
    for (Bytes (*write)(const Module&) : {s3m_file, mod_file}) {
        if (write == mod_file) {
            m.at(0, 0, 0).note = 12;
            m.at(0, 1, 0).effect = m.at(0, 2, 0).effect = 0x1; // 1xx, which 100 stops
        }
        const auto got = showtool::import::import_module(write(m), {});
        engine::PatternCell one, two;
        std::memcpy(&one, &got.song[engine::cell_offset(0, 1, 0)], 4);
        std::memcpy(&two, &got.song[engine::cell_offset(0, 2, 0)], 4);
        EXPECT_EQ(one.effect(), 6);
        EXPECT_EQ(two.effect(), write == s3m_file ? 6 : 0);
        if (write == s3m_file) {
            EXPECT_EQ(two.param, one.param);
        }
    }
}

} // namespace
