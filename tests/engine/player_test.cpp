/*
 * Runs the player as a whole, from player_start to player_stop, with a headless host that advances
 * the machine's clock and captures what reaches the Sound Blaster and the speaker. Built songs
 * check the start codes, the choice of devices and the timing of the first row; real songs, where
 * the corpus folder has them, check that rendering is repeatable and stays in range. Time counts
 * in timer clocks, 132 to a sample, so the number of captured bytes follows directly from the time
 * advanced. Capture has to be switched on before the start, and player_stop gives the timer
 * interrupt back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices.h"
#include "engine/mixer.h"
#include "engine/player.h"
#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using songtest::Cell;
using songtest::SongBuilder;

// What vector 8, the timer interrupt, holds before a start, after a failed start and after a stop.
const pc::Vector kSystemHandler{pc::system_timer_handler, nullptr};

// Row 0: a C-2 on channel 0 with sample 1 at volume 40; the sample a loud loop.
struct Player {
    // The machine is built on the host, so the host is declared first and destroyed last. Capture
    // is turned on in the constructor, before a start can send anything.
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>();
    Player() { host.capture_sound(*pc); }
    uint16_t start(uint8_t mode, const std::string& path) {
        return engine::player_start(*e, *pc, mode, path.c_str());
    }
};

// Each outcome is run with each device. A failed load must leave the timer vector and divisor
// alone, though the devices have been set up by then, and player_stop must work after a failed
// start as well as after a good one.
TEST(PlayerStart, ResultCodesAndWhatAFailedStartLeaves) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file; // empty: no file at all
        std::size_t pool_limit;
        uint16_t result;
    };
    SongBuilder counted_128(0x80);
    const Case cases[] = {
        {"a song", songtest::one_note_song(100).bytes(), 560 * 1024, engine::kLoadOk},
        {"shorter than 48 bytes", std::vector<uint8_t>(47, 0x20), 560 * 1024,
         engine::kLoadShortRead},
        {"no memory", songtest::one_note_song(100).bytes(), 512, engine::kLoadNoMemory},
        {"no file", {}, 560 * 1024, engine::kLoadOpenFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (uint8_t mode : {1, 2}) {
            Player r;
            // Has to come before the start, which loads the song: a limit of 512 bytes is what
            // brings about the no-memory result.
            r.pc->set_dos_pool_limit(c.pool_limit);
            std::string path = c.file.empty() ? ::testing::TempDir() + "no such song.stm"
                                              : songtest::write_file(c.file, c.name);
            EXPECT_EQ(r.start(mode, path), c.result);
            // The devices are set up before the load, whatever it gives.
            if (mode == 2) {
                // On a PC, bit 0 of this port gates timer channel 2 and bit 1 lets its output
                // through to the speaker, so both are needed for sound.
                EXPECT_EQ(r.pc->speaker_gate().value & 3, 3);
            } else {
                EXPECT_FALSE(r.pc->dsp().read_ready); // reset, its input byte read
            }
            pc::Vector expected =
                c.result == engine::kLoadOk
                    ? pc::Vector{engine::sample_interrupt, r.e.get(), engine::sample_interrupt_run}
                    : kSystemHandler;
            EXPECT_EQ(r.pc->get_vector(8), expected);
            // A divisor of 132 gives about 9,039 interrupts a second from the PC timer's 1.193
            // MHz. 65536 is the divisor before any start, and a failed load must not have changed
            // it.
            EXPECT_EQ(r.pc->timer().ch0.divisor, c.result == engine::kLoadOk ? 132u : 65536u);
            r.host.advance_to(*r.pc, host::seconds(0.5));
            bool plays = c.result == engine::kLoadOk;
            // Half a second is about 596,591 clocks, and 596,591 / 132 = 4519 whole samples. A
            // failed start must send nothing, and a good one must feed only the device its mode
            // names.
            EXPECT_EQ(r.host.capture.dsp_bytes.size(), plays && mode == 1 ? 4519u : 0u);
            EXPECT_EQ(r.host.capture.speaker_counts.size(), plays && mode == 2 ? 4519u : 0u);
            engine::player_stop(*r.e, *r.pc);
            EXPECT_EQ(r.pc->get_vector(8), kSystemHandler);
            // The stop programs 65535, not the 65536 seen before, and does so after a failed start
            // too.
            EXPECT_EQ(r.pc->timer().ch0.divisor, 65535u);
        }
    }
}

// The mode is a set of bits: 1 for the Sound Blaster, 2 for the speaker, 3 for both. Mode 0 sends
// nothing, yet the song runs on, so levels and positions still have to move.
TEST(PlayerStart, EachModeFeedsItsDevices) {
    std::string path = songtest::write_file(songtest::one_note_song(100).bytes());
    struct Case {
        uint8_t mode;
        bool dsp, speaker;
    };
    for (Case c :
         {Case{0, false, false}, Case{1, true, false}, Case{2, false, true}, Case{3, true, true}}) {
        SCOPED_TRACE(int(c.mode));
        Player r;
        ASSERT_EQ(r.start(c.mode, path), engine::kLoadOk);
        // Mode 0 too mixes and moves the levels: set to 20 at the first sample, 13 decays
        // by 0.3 s.
        r.host.advance_to(*r.pc, host::seconds(0.3));
        const auto& ch = r.e->channels[0];
        // A channel starts out with 0xFFFF as the whole part of its position, so another value
        // shows that a note was started.
        EXPECT_NE(ch.position >> 16, 0xFFFFu);
        // 0.3 s is about 2,711 samples; 2,711 / 201 gives 13 whole decays, and 20 - 13 = 7.
        EXPECT_EQ(ch.channel_level.load(), 7);
        r.host.advance_to(*r.pc, host::seconds(1));
        const auto& cap = r.host.capture;
        EXPECT_EQ(cap.dsp_bytes.size(), c.dsp ? 9039u : 0u);
        EXPECT_EQ(cap.speaker_counts.size(), c.speaker ? 9039u : 0u);
        EXPECT_EQ(r.pc->dsp().speaker_on, c.dsp);
        if (c.dsp && c.speaker) {
            // Both devices are fed from the same mix, so each speaker count must be the table
            // entry of the byte sent to the Sound Blaster at the same sample.
            for (std::size_t i = 0; i < cap.dsp_bytes.size(); ++i)
                ASSERT_EQ(cap.speaker_counts[i], engine::SpeakerTable[cap.dsp_bytes[i]]) << i;
        }
        EXPECT_EQ(r.pc->dsp().lost_bytes, 0u);
    }
}

// player_start only leaves a request. The first interrupt takes it and sends its byte, and the
// tick that follows reads row 0, so the note is first heard in the second byte.
TEST(PlayerStart, FirstRowAtTheFirstTickHeardAtTheNext) {
    Player r;
    ASSERT_EQ(r.start(1, songtest::write_file(songtest::one_note_song(100).bytes())), engine::kLoadOk);
    EXPECT_EQ(r.e->start_request.load(), engine::kStartRequest);
    EXPECT_EQ(r.e->channels[0].channel_level.load(), 0);
    r.host.advance_to(*r.pc, engine::kSampleDivisor); // the first sample interrupt, and its tick
    EXPECT_EQ(r.e->playing, 1);
    EXPECT_EQ(r.e->start_request.load(), 0);
    EXPECT_EQ(r.e->channels[0].last_note, 0x20);
    // A note start sets the level to half the volume, 40 / 2 = 20, and the tick copies the volume
    // itself to mix_volume.
    EXPECT_EQ(r.e->channels[0].channel_level.load(), 20);
    EXPECT_EQ(r.e->channels[0].mix_volume, 40);
    // Two sample periods of 132 clocks, so exactly two bytes have been sent.
    r.host.advance_to(*r.pc, 264);
    const auto& bytes = r.host.capture.dsp_bytes;
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 0x80) << "mixed before the tick set the volume";
    EXPECT_NE(bytes[1], 0x80);
}

// ---------------------------------------------------------------- real songs

std::vector<fs::path> corpus_songs() {
    std::vector<fs::path> found;
    for (const char* folder : {"songs", "songs-converted"}) {
        std::error_code ec;
        // The error code keeps a missing folder from throwing: the iteration is then empty, and
        // the tests skip themselves when too few songs are found.
        for (const auto& entry : fs::directory_iterator(fs::path(MUSICSHOW_CORPUS) / folder, ec))
            if (entry.is_regular_file() && entry.path().extension() == ".stm")
                found.push_back(entry.path());
    }
    // Directory order is unspecified, so without the sort the first and last song could differ
    // from machine to machine.
    std::sort(found.begin(), found.end());
    return found;
}

struct Rendered {
    uint16_t result;
    std::vector<uint8_t> dsp, counts;
    std::vector<int16_t> mix;
};

// Plays one song from a fresh machine and engine, so two renders share no state. It does not check
// the load itself: callers must look at result before they use the captures, which are empty after
// a failed start. Mode 3 feeds both devices in one run.
Rendered render(const fs::path& song, double seconds, bool mix) {
    Player r;
    r.host.capture_mix = mix;
    Rendered out;
    out.result = r.start(3, song.string());
    r.host.advance_to(*r.pc, host::seconds(seconds));
    engine::player_stop(*r.e, *r.pc);
    out.dsp = std::move(r.host.capture.dsp_bytes);
    out.counts = std::move(r.host.capture.speaker_counts);
    out.mix = std::move(r.host.mix);
    return out;
}

TEST(CorpusRender, SameBytesRunToRunAndNotSilent) {
    std::vector<fs::path> songs = corpus_songs();
    // Two songs are needed for the first and the last to be different ones.
    if (songs.size() < 2) GTEST_SKIP() << "no songs in " << MUSICSHOW_CORPUS;
    for (const fs::path& song : {songs.front(), songs.back()}) {
        SCOPED_TRACE(song.filename().string());
        Rendered a = render(song, 20, true), b = render(song, 20, true);
        ASSERT_EQ(a.result, engine::kLoadOk);
        EXPECT_EQ(a.dsp, b.dsp);
        EXPECT_EQ(a.counts, b.counts);
        EXPECT_EQ(a.mix, b.mix);
        std::size_t sounding =
            std::count_if(a.dsp.begin(), a.dsp.end(), [](uint8_t u) { return u != 0x80; });
        // Guards against two renders that agree only because nothing plays: over a quarter of the
        // bytes must differ from the silent 0x80, and the mix must swing by more than 2000.
        EXPECT_GT(sounding, a.dsp.size() / 4);
        auto [lo, hi] = std::minmax_element(a.mix.begin(), a.mix.end());
        EXPECT_GT(*hi - *lo, 2000);
    }
}

// Mostly for the sanitizer build: a minute of every song, through both devices and the
// mix, with the output in the table's range.
TEST(CorpusRender, EverySongAMinute) {
    std::vector<fs::path> songs = corpus_songs();
    if (songs.empty()) GTEST_SKIP() << "no songs in " << MUSICSHOW_CORPUS;
    for (const fs::path& song : songs) {
        SCOPED_TRACE(song.filename().string());
        Rendered a = render(song, 60, true);
        ASSERT_EQ(a.result, engine::kLoadOk);
        // Whole samples in 60 seconds: the clocks are multiplied out before the division, so only
        // the last partial sample is dropped.
        EXPECT_EQ(a.dsp.size(), 60u * pc::kTimerHz / 132);
        EXPECT_EQ(a.counts.size(), a.dsp.size());
        // Four channels at their loudest give 4 x 31 + 0x80 = 0xFC, so a higher byte would mean
        // the sum had overflowed.
        EXPECT_LE(*std::max_element(a.dsp.begin(), a.dsp.end()), 0xFC);
        EXPECT_EQ(a.mix.size(), 60u * 48000);
    }
}

} // namespace
