#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/sample_wav.h"
#include "compose_support.h"
#include "engine/loader.h"
#include "engine/song_builder.h"
#include "info/song_print.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

using namespace composetest;
namespace fs = std::filesystem;

// The song printed as a source and composed again, its sound files kept in memory.
Bytes round_trip(const Bytes& song, std::string* text = nullptr) {
    const showtool::PrintedSource printed = showtool::print_song_source(song, "odd", "odd.stm");
    std::map<std::string, showtool::SampleSound> files;
    for (const auto& f : printed.files) files[f.name] = showtool::decode_sound(f.bytes, f.name);
    if (text) *text = printed.text;
    return compose(printed.text, sounds(files)).song;
}

std::vector<int8_t> ramp(std::size_t n, int from = 1) {
    std::vector<int8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = int8_t(from + int(i) * 7);
    return v;
}

// Songs with what a tracker would not show: each comes back the same, byte for byte,
// and so plays the same.
TEST(SongSource, OddSongsComeBackByteForByte) {
    std::vector<std::pair<std::string, Bytes>> songs;
    {
        // Records sharing and overlapping data, a record inside another's data, garbage
        // pointers before the data, past it and at its very end, a loop of no length
        // that plays the bytes at its pointer.
        songtest::SongBuilder s(1);
        s.sample(1, ramp(100), 64, 8448, 10, 90);
        s.sample(4, ramp(40, -50));
        const uint16_t p1 = uint16_t(s.base() / 16);
        s.record_fields(2, p1, 50, 0, engine::kNoLoop, 40, 9000);
        s.record_fields(3, uint16_t(p1 + 2), 300, 0, engine::kNoLoop, 64, 0);
        s.record_fields(5, 3, 0, 0, 0, 0, 8448);
        s.record_fields(6, 60000, 0, 0, 0, 0, 8448);
        s.record_fields(7, uint16_t(p1 + 7), 0, 0, 0, 64, 8448);
        s.record_fields(8, uint16_t((s.base() + s.sample_data.size()) / 16), 0, 0, 0, 64, 8448);
        for (int r = 0; r < 8; ++r) s.cell(0, r * 4, r % 4, {0x20, uint8_t(r + 1), 65});
        songs.push_back({"shared", s.bytes()});
    }
    {
        // Bytes ahead of the first sample, between samples, behind the last; a region
        // that ends off a paragraph; a sample that runs past the end of the file; a
        // loop past its length, a loop that starts behind its end.
        songtest::SongBuilder s(1);
        s.sample_data = {9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5};
        s.sample(1, ramp(33), 64, 8448, 0, 40);
        s.sample_data.insert(s.sample_data.end(), {1, 2, 3});
        s.sample(2, ramp(20), 64, 8448, 15, 10);
        s.sample_data.insert(s.sample_data.end(), 40, 0x55);
        s.sample(3, ramp(70));
        s.record_fields(3, uint16_t((s.base() + s.sample_data.size() - 70) / 16), 5000, 0,
                        engine::kNoLoop, 64, 8448);
        s.sample_data.push_back(1);
        s.cell(0, 0, 0, {0x20, 1, 64});
        s.cell(0, 0, 1, {0x20, 2, 64});
        s.cell(0, 0, 2, {0x20, 3, 64});
        songs.push_back({"gaps", s.bytes()});
    }
    {
        // Fields outside the tables, odd header and record bytes, the order list's
        // markers and entries naming patterns that are not stored.
        songtest::SongBuilder s(2);
        std::memcpy(&s.head[0], "\"quote\\ and \x01\xFFtwenty", 20);
        std::memcpy(&s.head[20], "PCSTV1.0", 8);
        s.head[engine::kVersionMinorOffset] = 0;
        for (int i = 35; i < 48; ++i) s.head[std::size_t(i)] = 'X';
        s.head[engine::kInitialTempoOffset] = 0x1D;
        s.head[engine::kGlobalVolumeOffset] = 0;
        s.sample(1, ramp(64), 100, 0, 0, 64);
        s.head[songtest::SongBuilder::record(1) + 12] = 0x80;
        s.head[songtest::SongBuilder::record(1) + 30] = 0x7F;
        std::memcpy(&s.head[songtest::SongBuilder::record(9)],
                    "no\0"
                    "data"
                    "\x01",
                    8);
        s.record_fields(9, 0, 12, 5, 10, 0, 4000);
        s.orders({0, 70, 98, 1, 255, 5, 99, 0, 3});
        s.cell(0, 0, 0, {0x20, 1, 100});
        s.cell(0, 1, 1, {0x5C, 1, 127, 12, 0x34});
        s.cell(0, 2, 2, {0xFD, 31, 0, 0, 0x05});
        s.cell(1, 63, 3, {0x00, 0, 0, 15, 0xFF});
        songs.push_back({"fields", s.bytes()});
    }
    {
        // No patterns, no samples: the file ends at the sample base.
        songtest::SongBuilder s(0);
        s.orders({0, 1});
        songs.push_back({"empty", s.bytes()});
    }
    test_support::ScratchDir dir;
    for (const auto& [name, song] : songs) {
        std::string text;
        const Bytes back = round_trip(song, &text);
        EXPECT_EQ(back, song) << name << "\n" << text;
        EXPECT_EQ(dsp_bytes(back, dir.file(name + ".stm"), 20),
                  dsp_bytes(song, dir.file(name + "-0.stm"), 20))
            << name;
        // Printed again, the source is the same text.
        std::string again;
        round_trip(back, &again);
        EXPECT_EQ(again, text) << name;
    }
}

TEST(SongSource, AComposedSongComesBackByteForByte) {
    const showtool::ComposedSong song = compose(docs_example());
    std::string text;
    EXPECT_EQ(round_trip(song.song, &text), song.song) << text;
    // What compose writes by default, the printed source leaves unsaid.
    EXPECT_EQ(text.find("tail"), std::string::npos) << text;
    EXPECT_EQ(text.find("header"), std::string::npos) << text;
    EXPECT_NE(text.find("sample 4 \"hat\"\n    file odd-04.wav\n    volume 28\n    rate 8448\n"),
              std::string::npos)
        << text;
}

using test_support::Ran;

Ran run(int (*main)(const showtool::Args&), const showtool::Args& args) {
    return test_support::run_captured([&] { return main(args); });
}

// Every song of the corpus that the player loads, through info --source and compose
// as a user runs them, plays the same DSP bytes; the others are refused.
TEST(SongSource, CorpusSongsPlayTheSameAfterTheRoundTrip) {
    const fs::path corpus = MUSICSHOW_CORPUS;
    std::vector<fs::path> songs;
    for (const char* folder : {"songs", "songs/odd", "songs-converted"}) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(corpus / folder, ec))
            if (entry.path().extension() == ".stm") songs.push_back(entry.path());
    }
    if (songs.empty()) GTEST_SKIP() << "no corpus songs in " << corpus;
    std::sort(songs.begin(), songs.end());
    test_support::ScratchDir dir;
    int played = 0;
    for (const fs::path& path : songs) {
        const std::string stem = path.stem().string();
        songtest::Machine m;
        const bool loads = engine::load_song(m.e, m.pc, path.c_str()) == engine::kLoadOk;
        const std::string out = dir.file(stem);
        Ran r = run(showtool::info_main, {path.string(), "--source", "-o", out});
        if (!loads) {
            EXPECT_EQ(r.status, 1) << path;
            EXPECT_NE(r.err.find("the player does not load it"), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << path << ": " << r.err;
        const std::string again = dir.file(stem + ".stm");
        r = run(showtool::compose_main, {out + "/" + stem + ".txt", "-o", again});
        ASSERT_EQ(r.status, 0) << path << ": " << r.err;
        const Bytes original = test_support::read_file(path.string());
        EXPECT_EQ(test_support::read_file(again), original) << path;
        const auto take = [](const std::string& song) {
            return showtool::render_song(song, engine::kOutputSoundBlaster, host::seconds(45),
                                         false)
                .dsp_bytes;
        };
        EXPECT_EQ(take(again), take(path.string())) << path;
        ++played;
    }
    EXPECT_GE(played, 1);
}

TEST(SongSource, InfoSourceKeepsTheUsersFiles) {
    test_support::ScratchDir dir;
    songtest::SongBuilder s(1);
    s.sample(1, ramp(32));
    // A song whose name is that of the source it would write.
    const std::string song = dir.file("a.txt");
    test_support::write_file(song, s.bytes());
    Ran r = run(showtool::info_main, {song, "--source", "-o", dir.path.string(), "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("will not write over the song"), std::string::npos) << r.err;
    EXPECT_EQ(test_support::read_file(song), s.bytes());

    const std::string out = dir.file("out");
    ASSERT_EQ(run(showtool::info_main, {song, "--source", "-o", out}).status, 0);
    test_support::write_file(out + "/a-01.wav", Bytes{'m', 'i', 'n', 'e'});
    r = run(showtool::info_main, {song, "--source", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already holds a.txt, a-01.wav; give --force"), std::string::npos)
        << r.err;
    EXPECT_EQ(test_support::read_file(out + "/a-01.wav"), (Bytes{'m', 'i', 'n', 'e'}));
    EXPECT_EQ(run(showtool::info_main, {song, "--source", "-o", out, "--force"}).status, 0);
    EXPECT_GT(test_support::read_file(out + "/a-01.wav").size(), 44u);

    const std::string cut = dir.file("cut.stm");
    const Bytes whole = s.bytes();
    test_support::write_file(cut, Bytes(whole.begin(), whole.begin() + 1500));
    r = run(showtool::info_main, {cut, "--source", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the player does not load it: it ends inside its 1 patterns"),
              std::string::npos)
        << r.err;
    // Without the tracker mark or a song's name, it is taken for a show.
    const std::string show = dir.file("show");
    test_support::write_file(show, Bytes(4000, 0));
    r = run(showtool::info_main, {show, "--source", "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("it looks like a show, not a song"), std::string::npos) << r.err;
    EXPECT_EQ(run(showtool::info_main, {song, "--source"}).status, 2);
    EXPECT_EQ(run(showtool::info_main, {song, "-o", out}).status, 2);
    EXPECT_EQ(run(showtool::info_main, {song, "--source", "-o", out, "--pattern", "0"}).status, 2);
}

} // namespace

namespace {

// Long pieces of raw bytes before the first sample and behind the last, through the two
// commands as a user runs them: info --source writes them as sound files, and compose
// takes them back whatever their length, where a sample's own stays within 65,535.
TEST(SongSource, LongPiecesComeBackThroughTheCommands) {
    test_support::ScratchDir dir;
    for (const std::size_t n : {std::size_t(65535), std::size_t(65536), std::size_t(200000)}) {
        for (const bool before : {true, false}) {
            songtest::SongBuilder s(1);
            std::vector<uint8_t> piece(n);
            for (std::size_t i = 0; i < n; ++i) piece[i] = uint8_t(i * 13 + i / 251);
            if (before) s.sample_data = piece;
            s.sample(1, ramp(300), 64, 8448, 0, 300);
            if (!before) s.sample_data.insert(s.sample_data.end(), piece.begin(), piece.end());
            s.cell(0, 0, 0, {0x20, 1, 64});
            const std::string name = std::to_string(n) + (before ? "a" : "b");
            const std::string song = dir.file(name + ".stm"), out = dir.file(name);
            test_support::write_file(song, s.bytes());
            Ran r = run(showtool::info_main, {song, "--source", "--out", out});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string back = dir.file(name + "-back.stm");
            r = run(showtool::compose_main, {out + "/" + name + ".txt", "-o", back});
            ASSERT_EQ(r.status, 0) << name << ": " << r.err;
            EXPECT_EQ(test_support::read_file(back), s.bytes()) << name;
        }
    }
    // A sample of 65,536 frames is still refused, in words.
    test_support::write_file(dir.file("long.wav"),
                             showtool::encode_sound(std::vector<int8_t>(65536, 3), 8000));
    const std::string source = "sample 1\n    file long.wav\norders 0\npattern 0\n";
    test_support::write_file(dir.file("long.txt"), Bytes(source.begin(), source.end()));
    const Ran r = run(showtool::compose_main, {dir.file("long.txt"), "-o", dir.file("l.stm")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("holds 65536 frames; a sample holds at most 65535 bytes"),
              std::string::npos)
        << r.err;
}

} // namespace
