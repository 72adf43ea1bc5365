// The sample interrupt's run (a stretch of samples at once, where nothing watches the
// ports) held against the sample interrupt one at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/devices.h"
#include "engine/mixer.h"
#include "engine/player.h"
#include "song_builder.h"

namespace {

namespace fs = std::filesystem;
using engine::ChannelState;
using engine::Engine;
using songtest::Cell;
using songtest::SongBuilder;

struct ChannelCase {
    uint32_t position, step;
    uint16_t loop_start, sample_end;
    uint8_t volume;
};

void set(ChannelState& ch, const ChannelCase& c, const int8_t* data) {
    ch.sample_data = data;
    ch.position = c.position;
    ch.step = c.step;
    ch.loop_start = c.loop_start;
    ch.sample_end = c.sample_end;
    ch.mix_volume = c.volume;
}

TEST(MixRun, SameSumsAndPositionsAsSampleBySample) {
    std::vector<int8_t> data(65536 + 16);
    std::mt19937 random(15);
    for (int8_t& b : data) b = int8_t(random());
    std::vector<ChannelCase> cases = {
        {0x0000'0000, 0x1'0000, engine::kNoLoop, 4, 64},      // ends inside the run
        {0x0002'4000, 0x1'8000, 1, 4, 64},                    // loops every few samples
        {0x0003'0000, 0x1'0000, 4, 4, 64},                    // loop start at the end
        {0x0003'0000, 0x1'0000, 900, 4, 33},                  // loop start past it
        {0x0002'8000, 0, engine::kNoLoop, 4, 64},             // step 0
        {0xFFFE'8000, 0x1'8000, engine::kNoLoop, 0xFFFF, 64}, // wraps below the end
        {0xFFF0'0000, 0x7'FFFF, 0, 0xFFFE, 64},               // jumps the end, wraps
        {0xFFFF'0000, 0, engine::kNoLoop, 0, 64},             // the initial state
        {0x0010'0000, 0x0'4321, 0x20, 0x400, 0},              // volume 0
        {0x1234'5678, 0x3'0001, 0x1000, 0x1300, 17},          // long loop, odd step
        {0x0000'0000, 0x7'FFFF, 0, 0xFFFF, 64},               // the fastest step
    };
    // And a few hundred drawn at random, loops and ends near each other and not.
    for (int i = 0; i < 400; ++i) {
        ChannelCase c;
        c.sample_end = uint16_t(random() % 3 == 0 ? random() % 64 : random());
        c.loop_start =
            uint16_t(random() % 4 == 0 ? engine::kNoLoop : random() % (c.sample_end + 40));
        c.position =
            random() % 2 ? uint32_t(random()) : uint32_t(random() % (c.sample_end + 8)) << 16;
        c.step = uint32_t(random()) % 0x8'0000u;
        c.volume = uint8_t(random() % 65);
        cases.push_back(c);
    }
    for (uint32_t n : {1u, 2u, 7u, 261u, engine::kRunSamples}) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << ", " << n << " samples");
            auto one = std::make_unique<Engine>(), run = std::make_unique<Engine>();
            for (int k = 0; k < 4; ++k) {
                const ChannelCase& c = cases[(i + std::size_t(k) * 97) % cases.size()];
                set(one->channels[k], c, data.data());
                set(run->channels[k], c, data.data());
            }
            std::vector<uint8_t> expected(n), sums(n);
            for (uint32_t s = 0; s < n; ++s)
                expected[s] = uint8_t(engine::mix_channels(*one) + 0x80);
            engine::mix_run(*run, sums.data(), n);
            ASSERT_EQ(sums, expected);
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(run->channels[k].position, one->channels[k].position) << "channel " << k;
        }
    }
}

// A song that keeps the mixer busy: looped and one-shot samples, slides that move the
// step and the volume on every tick, note starts every few rows.
SongBuilder busy_song() {
    SongBuilder song(2);
    song.orders({0, 1, 0});
    std::vector<int8_t> wave(700), hit(300);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t((i * 37) % 251 - 125);
    for (std::size_t i = 0; i < hit.size(); ++i) hit[i] = int8_t(i % 3 ? 90 - int(i) / 4 : -100);
    song.sample(1, wave, 64, 8448, 100, 700);
    song.sample(2, hit, 50, 9000);
    song.sample(3, wave, 40, 12000, 650, 700);
    for (int p = 0; p < 2; ++p)
        for (int row = 0; row + 2 < 64; row += 3) {
            song.cell(p, row, row % 4, Cell{uint8_t(0x20 + row % 12 + p * 0x10), 1, 64});
            song.cell(p, row, (row + 1) % 4, Cell{0x31, 2, 65, 8, 0x48});      // vibrato
            song.cell(p, row + 1, (row + 2) % 4, Cell{0x44, 3, 50, 5, 0x31});  // pitch slide
            song.cell(p, row + 2, (row + 3) % 4, Cell{0x25, 1, 65, 4, 0x0F});  // volume slide
            song.cell(p, row + 2, (row + 1) % 4, Cell{0x30, 3, 60, 10, 0x37}); // arpeggio
        }
    return song;
}

struct Played {
    std::vector<uint8_t> dsp, counts;
    std::vector<int16_t> mix;
    std::vector<uint32_t> positions;
    std::vector<uint16_t> levels;
    uint16_t tick_countdown, level_decay_counter;
    pc::Clock clock, next_due;
    uint8_t dac;
    pc::Clock speaker_low_until;
    bool operator==(const Played&) const = default;
};

// Plays the song for `seconds` in `mode`: one interrupt at a time where `traced` (a
// port trace watches every access), else in runs. `before` may change the machine
// after the start.
template <class Before>
Played play(const std::string& song, uint8_t mode, double seconds, bool traced, Before before) {
    host::HeadlessHost host;
    host.capture_mix = true;
    auto pc = std::make_unique<pc::Pc>(host);
    auto e = std::make_unique<Engine>();
    pc::Pc::PortTrace trace;
    if (traced) pc->set_port_trace(&trace);
    host.capture_sound(*pc);
    EXPECT_EQ(engine::player_start(*e, *pc, mode, song.c_str()), engine::kLoadOk);
    before(*pc);
    host.advance_to(*pc, host::seconds(seconds));
    Played p{host.capture.dsp_bytes,
             host.capture.speaker_counts,
             host.mix,
             {},
             {},
             e->tick_countdown,
             e->level_decay_counter,
             pc->clock(),
             pc->timer().ch0.next_due,
             pc->dsp().dac,
             pc->timer().ch2.low_until};
    for (const ChannelState& c : e->channels) {
        p.positions.push_back(c.position);
        p.levels.push_back(c.channel_level);
    }
    EXPECT_EQ(trace.empty(), !traced);
    return p;
}

TEST(SampleInterruptRun, SameAsOneInterruptAtATime) {
    const std::string built = songtest::write_file(busy_song().bytes());
    std::vector<std::string> songs = {built};
    const fs::path real = fs::path(MUSICSHOW_CORPUS) / "songs" / "axel_f.stm";
    if (fs::exists(real)) songs.push_back(real.string());
    auto nothing = [](pc::Pc&) {};
    for (const std::string& song : songs)
        for (uint8_t mode : {0, 1, 2, 3}) {
            SCOPED_TRACE(song + ", mode " + std::to_string(mode));
            const Played one = play(song, mode, 12, true, nothing);
            const Played run = play(song, mode, 12, false, nothing);
            EXPECT_EQ(run.dsp.size(), mode & 1 ? 12u * pc::kTimerHz / 132 : 0u);
            EXPECT_TRUE(run == one);
            EXPECT_EQ(run.dsp, one.dsp);
            EXPECT_EQ(run.counts, one.counts);
            EXPECT_EQ(run.mix, one.mix);
        }
}

// Where the DSP does not take a sample plainly (slow, absent) the run falls back to one
// interrupt at a time; interrupts held off for a while come late either way.
TEST(SampleInterruptRun, SlowDspAbsentDspAndHeldInterrupts) {
    const std::string song = songtest::write_file(busy_song().bytes());
    struct Case {
        const char* name;
        void (*before)(pc::Pc&);
    };
    const Case cases[] = {
        {"a slow DSP", [](pc::Pc& pc) { pc.configure_dsp(true, 3); }},
        {"an absent DSP", [](pc::Pc& pc) { pc.configure_dsp(false, 0); }},
        {"interrupts held for 3 ms",
         [](pc::Pc& pc) {
             pc.run_until(pc.clock() + 5000);
             pc.disable_interrupts();
             pc.run_until(pc.clock() + 3580);
             pc.enable_interrupts();
         }},
    };
    for (const Case& c : cases)
        for (uint8_t mode : {1, 3}) {
            SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode));
            const Played one = play(song, mode, 3, true, c.before);
            const Played run = play(song, mode, 3, false, c.before);
            EXPECT_TRUE(run == one);
            EXPECT_EQ(run.dsp, one.dsp);
        }
}

} // namespace
