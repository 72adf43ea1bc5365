// showtool import over small modules written here (MOD, S3M, XM), over what libxmp
// refuses, and over the real modules of the corpus.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/devices.h"
#include "engine/loader.h"
#include "engine/song_file.h"
#include "import/import.h"
#include "import/xmp_read.h"
#include "render/render.h"
#include "showtool.h"
#include "support/module_bytes.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;
using namespace moduletest;
using showtool::import::ImportedSong;

using Output = ts::Ran;

Output import(const showtool::Args& args) {
    return ts::run_showtool("import", args);
}

ImportedSong import_bytes(const Bytes& module, showtool::import::ImportOptions o = {}) {
    return showtool::import::import_module(module, o);
}

engine::SampleRecord record(const Bytes& song, int number) {
    engine::SampleRecord r;
    std::memcpy(&r, &song[engine::kSampleRecordsOffset + std::size_t(number - 1) * 32], sizeof r);
    return r;
}

engine::PatternCell cell(const Bytes& song, int pattern, int row, int channel) {
    engine::PatternCell c;
    std::memcpy(&c, &song[engine::cell_offset(uint32_t(pattern), uint32_t(row), uint32_t(channel))],
                sizeof c);
    return c;
}

// The pitch of the show's sound over its first seconds: rising crossings of the DSP
// bytes' middle, a second.
double rendered_hz(const std::string& song, double seconds) {
    const showtool::SoundTake take = showtool::render_song(song, engine::kOutputSoundBlaster,
                                                           pc::clocks_from_seconds(seconds), false);
    EXPECT_EQ(take.result, engine::kLoadOk);
    const auto& b = take.dsp_bytes;
    double first = -1, last = 0;
    int crossings = 0;
    for (std::size_t i = b.size() / 10; i + 1 < b.size(); ++i)
        if (b[i] < 128 && b[i + 1] >= 128) {
            if (first < 0)
                first = double(i);
            else
                ++crossings;
            last = double(i);
        }
    return crossings / ((last - first) / engine::kActualSampleRate);
}

// A module with one looping sample of 10 cycles in 1000 bytes and one long note of
// key 60 (libxmp's C-5: MOD's C-2, S3M's and XM's C-4) in channel 0.
Module one_note() {
    Module m;
    Sample s{"tone", triangle_bytes(1000, 10)};
    s.volume = 48;
    s.loop_start = 0;
    s.loop_length = 1000;
    m.samples.push_back(s);
    m.pattern(0);
    return m;
}

struct FormatCase {
    const char* name;
    Bytes (*write)(const Module&);
    int key60;      // the tracker's note for libxmp's key 60
    double tone_hz; // what xmp plays: 100 bytes a cycle at 8287 (PAL) or 8363 Hz
};

const FormatCase kFormats[] = {
    {"MOD", mod_file, 12, 3546895.0 / 428 / 100},
    {"S3M", s3m_file, 48, 83.63},
    {"XM", xm_file, 48, 83.63},
};

TEST(Import, SmallModulesOfEachFormatBecomeSongsThatPlayTheirNoteInTune) {
    const ts::ScratchDir scratch;
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.name);
        Module m = one_note();
        m.at(0, 0, 0) = {f.key60, 1, -1, 0, 0};
        // MOD has no volume column: its volume is effect C (0x14 is 20).
        const bool mod = f.write == mod_file;
        m.at(0, 32, 1) = {f.key60 + 7, 1, 20, mod ? 0xC : 0, mod ? 0x14 : 0};
        const ImportedSong got = import_bytes(f.write(m));
        const Bytes& s = got.song;
        EXPECT_EQ(s[engine::kPatternCountOffset], 1);
        EXPECT_EQ(std::memcmp(&s[engine::kTrackerMarkOffset], "!Scream!", 8), 0);
        const engine::SampleRecord r = record(s, 1);
        EXPECT_EQ(r.length, 1000);
        EXPECT_EQ(r.loop_start, 0);
        EXPECT_EQ(r.loop_end, 1000);
        EXPECT_EQ(r.default_volume, 48);
        EXPECT_EQ(record(s, 2).sample_pointer, 0);
        // Key 60 is the show's C-2 and the fifth above it G-2, with its cell volume.
        EXPECT_EQ(cell(s, 0, 0, 0).note, 0x20);
        EXPECT_EQ(cell(s, 0, 0, 0).sample(), 1);
        EXPECT_EQ(cell(s, 0, 32, 1).note, 0x27);
        EXPECT_EQ(cell(s, 0, 32, 1).volume(), 20);
        // The first row sets the show's speed; the last jumps back to the start.
        EXPECT_EQ(cell(s, 0, 0, 0).effect(), 1);
        EXPECT_EQ(cell(s, 0, 63, 0).effect(), 2);
        EXPECT_EQ(s[engine::kOrderListOffset], 0);
        EXPECT_EQ(s[engine::kOrderListOffset + 1], engine::kOrderEnd);
        EXPECT_EQ(got.report.channels, (std::vector<int>{0, 1, 2, 3}));

        const std::string path = scratch.file(std::string(f.name) + ".stm");
        ts::write_file(path, s);
        EXPECT_NEAR(rendered_hz(path, 3), f.tone_hz, f.tone_hz * 0.002);
        // A plain conversion plays as sharp as the engine: about 0.08 semitone.
        showtool::import::ImportOptions plain;
        plain.correct_pitch = false;
        ts::write_file(path, import_bytes(f.write(m), plain).song);
        EXPECT_NEAR(12 * std::log2(rendered_hz(path, 3) / f.tone_hz), 0.075, 0.02);
    }
}

TEST(Import, RowsASecondAreKeptAndTheLengthsSaid) {
    for (const FormatCase& f : kFormats) {
        SCOPED_TRACE(f.name);
        Module m = one_note();
        m.at(0, 0, 0) = {f.key60, 1, -1, 0, 0};
        // Speed 6 at 125 BPM is 0.12 s a row: 4 of the show's ticks (0.1155 s).
        const ImportedSong got = import_bytes(f.write(m));
        EXPECT_EQ(cell(got.song, 0, 0, 0).param, 4 * 16 + 10);
        EXPECT_NEAR(got.report.show_seconds, 64 * 4 * 261 / 9039.24, 0.01);
        EXPECT_NEAR(got.report.module_seconds, 64 * 0.12, 0.05);
        showtool::import::ImportOptions keep;
        keep.keep_speed = true;
        EXPECT_EQ(cell(import_bytes(f.write(m), keep).song, 0, 0, 0).param, 6 * 16 + 10);
    }
}

TEST(Import, LongPatternsSplitShortOnesBreakAndTheCourseFollowsJumps) {
    // XM patterns of 100 and 20 rows, the second breaking to row 5 of the first, which
    // then plays on to the end and comes round to the second again.
    Module m = one_note();
    m.patterns.clear();
    m.patterns.push_back({100, std::vector<Cell>(100 * 4)});
    m.patterns.push_back({20, std::vector<Cell>(20 * 4)});
    m.at(0, 0, 0) = {48, 1, -1, 0, 0};
    m.at(0, 70, 0) = {50, 1, -1, 0, 0};
    m.at(1, 19, 2) = {-1, 0, -1, 0x0D, 0x05};
    m.orders = {1, 0};
    const ImportedSong got = import_bytes(xm_file(m));
    const Bytes& s = got.song;
    // Entries: pattern 1 (rows 0-19), pattern 0 rows 5-68 and 69-99; then back to entry 0.
    EXPECT_EQ(got.report.entries, 3u);
    EXPECT_EQ(s[engine::kPatternCountOffset], 3);
    EXPECT_EQ(cell(s, 0, 19, 0).effect(), 3); // its break, at its 20th row
    EXPECT_EQ(cell(s, 2, 1, 0).note, 0x22);   // row 70 of the module's pattern 0
    EXPECT_EQ(cell(s, 2, 30, 0).effect(), 2); // the last row jumps back...
    EXPECT_EQ(cell(s, 2, 30, 0).param, 0);
    EXPECT_EQ(cell(s, 2, 30, 1).effect(), 3); // ...at once
    EXPECT_TRUE(got.report.loops);
}

TEST(Import, TheBusiestChannelsAreKeptUnlessChosen) {
    Module m = one_note();
    m.channels = 6;
    m.patterns.clear();
    for (int r = 0; r < 64; ++r)
        for (int c : {1, 2, 4, 5})
            if (r % (c + 1) == 0) m.at(0, r, c) = {12 + c, 1, -1, 0, 0};
    m.at(0, 3, 0) = {12, 1, -1, 0, 0};
    EXPECT_EQ(import_bytes(mod_file(m)).report.channels, (std::vector<int>{1, 2, 4, 5}));
    showtool::import::ImportOptions o;
    o.channels = {3, 0};
    const ImportedSong got = import_bytes(mod_file(m), o);
    EXPECT_EQ(got.report.channels, (std::vector<int>{0, 3}));
    EXPECT_EQ(cell(got.song, 0, 3, 0).note, 0x20);

    const ts::ScratchDir scratch;
    const std::string module = scratch.file("six.mod");
    ts::write_file(module, mod_file(m));
    const Output bad = import({module, "--channels", "1,7", "-o", scratch.file("x.stm")});
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("the module has 6 channels, not 7"), std::string::npos) << bad.err;
    for (const char* list : {"1,,2", "1,2,3,4,5", "2,2", "x"}) {
        const Output o = import({module, "--channels", list});
        EXPECT_EQ(o.status, 2) << list;
    }
    const Output ok = import({module, "--channels", "2,3,5,6", "-o", scratch.file("x.stm")});
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_NE(ok.err.find("channels kept: 2 (32 notes), 3 (22 notes), 5 (13 notes), 6 (11 notes); "
                          "left out: 1 (1 notes), 4 (0 notes)"),
              std::string::npos)
        << ok.err;
    EXPECT_NE(ok.err.find("length 0:07.4 in the show, 0:07.7 in the module"), std::string::npos)
        << ok.err;
}

TEST(Import, SamplesTooLongOrTooFineAreResampledSixteenBitsFolded) {
    Module m = one_note();
    // 100,000 frames of 16-bit sound: too long for the layout's 65,535 bytes.
    Sample s{"long"};
    s.sixteen_bits = true;
    for (int i = 0; i < 100000; ++i) {
        const int16_t v = int16_t(i % 200 < 100 ? 20000 : -20000);
        s.data.push_back(int8_t(v & 0xFF));
        s.data.push_back(int8_t(v >> 8));
    }
    m.samples = {s};
    m.at(0, 0, 0) = {48, 1, -1, 0, 0};
    const ImportedSong got = import_bytes(xm_file(m));
    const engine::SampleRecord r = record(got.song, 1);
    EXPECT_LE(r.length, 65535);
    EXPECT_GT(r.length, 60000);
    EXPECT_EQ(got.report.resampled, 1u);
    // The rate falls with the length, so that the note keeps its pitch.
    EXPECT_NEAR(r.c2_rate, 8363 / 1.00436 * r.length / 100000, 40);
    const std::size_t base = engine::sample_base(1);
    int peak = 0;
    for (std::size_t i = base; i < base + r.length; ++i)
        peak = std::max(peak, std::abs(int(int8_t(got.song[i]))));
    EXPECT_NEAR(peak, 20000 / 256, 20); // the filter's ripple on a square wave
}

// A sample that would need less than libsamplerate's 1/256 of its rate (a fuzzed XM
// once ended the import with libsamplerate's error): resampled at 1/256 and counted.
TEST(Import, ASampleBeyondTheLowestRatioIsHeldToItAndCounted) {
    for (const bool loops : {false, true}) {
        SCOPED_TRACE(loops);
        Module m = one_note();
        Sample& s = m.samples[0];
        s.relative_note = 95;
        s.finetune = 127;
        s.loop_length = loops ? 1000 : 0;
        m.at(0, 0, 0) = {95, 1, -1, 0, 0};
        const ImportedSong got = import_bytes(xm_file(m));
        const auto& approximated = got.report.tally.approximated;
        EXPECT_EQ(
            approximated.count("samples beyond a 256th of their rate (cut or played too low)"), 1u);
        const engine::SampleRecord r = record(got.song, 1);
        EXPECT_GE(r.length, 1000 / 256);
        EXPECT_LE(r.length, 1000 / 256 + 1);
        if (loops) {
            EXPECT_EQ(r.loop_end - r.loop_start, r.length);
        }
    }
}

TEST(Import, WhatLibxmpRefusesIsSaidInOneLineWithStatus1) {
    const ts::ScratchDir scratch;
    Bytes cut = mod_file(one_note());
    cut.resize(1084 + 100); // its pattern cut short
    struct Case {
        const char* name;
        Bytes bytes;
    };
    for (const Case& c : {Case{"text.mod", Bytes(3000, 'x')}, Case{"cut.xm", [] {
                                                                       Bytes b =
                                                                           xm_file(one_note());
                                                                       b.resize(60);
                                                                       return b;
                                                                   }()}}) {
        SCOPED_TRACE(c.name);
        const std::string path = scratch.file(c.name);
        ts::write_file(path, c.bytes);
        const Output o = import({path, "-o", scratch.file("out.stm")});
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(std::count(o.err.begin(), o.err.end(), '\n'), 1) << o.err;
        EXPECT_NE(o.err.find("showtool import: " + path + ": libxmp"), std::string::npos) << o.err;
        EXPECT_FALSE(fs::exists(scratch.file("out.stm")));
    }
    const Output self = import({scratch.file("text.mod"), "-o", scratch.file("text.mod")});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("will not write over"), std::string::npos) << self.err;
    EXPECT_EQ(import({"--help"}).status, 0);
    EXPECT_EQ(import({}).status, 2);
}

TEST(Import, RealModulesImportLoadAndPlay) {
    const fs::path dir = fs::path(MUSICSHOW_CORPUS) / "modules";
    if (!fs::is_directory(dir)) GTEST_SKIP() << "no module corpus at " << dir;
    const ts::ScratchDir scratch;
    int imported = 0;
    for (const auto& f : fs::directory_iterator(dir)) {
        if (f.path().extension() == ".md") continue;
        SCOPED_TRACE(f.path().filename().string());
        const Bytes bytes = ts::read_file(f.path().string());
        ImportedSong got;
        const mode_t umask_before = ::umask(0);
        ::umask(umask_before);
        try {
            got = import_bytes(bytes);
        } catch (const showtool::import::ModuleError& e) {
            EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
            continue; // the manifest names those that libxmp does not recognise
        }
        ++imported;
        // libxmp's loaders of packed formats (kitchen.mod) change it.
        const mode_t umask_after = ::umask(0);
        ::umask(umask_after);
        EXPECT_EQ(umask_after, umask_before);
        EXPECT_GE(got.report.entries, 1u);
        EXPECT_LE(got.song[engine::kPatternCountOffset], 64);
        EXPECT_LE(got.song.size() - engine::sample_base(got.song[engine::kPatternCountOffset]),
                  560u * 1024);
        const std::string path = scratch.file("song.stm");
        ts::write_file(path, got.song);
        const showtool::SoundTake take =
            showtool::render_song(path, engine::kOutputSoundBlaster, 20 * pc::kTimerHz, false);
        ASSERT_EQ(take.result, engine::kLoadOk);
        std::size_t loud = 0;
        for (uint8_t b : take.dsp_bytes) loud += std::abs(int(b) - 128) > 8;
        EXPECT_GT(loud, take.dsp_bytes.size() / 20) << "hardly a sound in 20 seconds";
    }
    EXPECT_GE(imported, 3);
}

} // namespace
