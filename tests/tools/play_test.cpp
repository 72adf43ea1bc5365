// The player's keys, its seek and its status, on the headless host: what the terminal's
// bytes ask of the player, where a seek puts the engine and the walk, and the text of
// the status for a scripted run.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../engine/song_builder.h"
#include "common/song_walk.h"
#include "engine/devices.h"
#include "engine/mixer.h"
#include "engine/player.h"
#include "host/console_terminal.h"
#include "host/headless.h"
#include "play/play_keys.h"
#include "play/play_session.h"
#include "play/play_source.h"
#include "play/play_status.h"

namespace {

using showtool::PlayAction;
using showtool::PlayKey;

// The keys that the player takes from these terminal bytes.
std::vector<PlayKey> keys_of(const std::string& bytes) {
    host::HeadlessHost h;
    pc::Pc pc{h};
    host::TerminalConsole c;
    host::console_decode(c, pc, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0);
    host::console_flush_escape(c, pc, 0, true);
    std::vector<PlayKey> keys;
    uint8_t character = 0, scan = 0;
    while (pc.keyboard_take(character, scan)) keys.push_back(showtool::play_key(character, scan));
    return keys;
}

TEST(PlayKeys, TerminalBytesToActions) {
    struct Case {
        const char* bytes;
        std::vector<PlayKey> keys;
    };
    const PlayKey right{PlayAction::SeekForward}, left{PlayAction::SeekBack},
        home{PlayAction::Restart}, none{};
    const Case cases[] = {
        {"\033[C\033[D", {right, left}}, // cursor keys, normal mode
        {"\033OC\033OD", {right, left}}, // application mode
        {"\033[H\033OH\033[1~\033[7~", {home, home, home, home}},
        {"\033[1;5C", {right}},         // with Ctrl: still the arrow
        {"\033", {{PlayAction::Stop}}}, // a lone Esc
        {"qQ ", {{PlayAction::Stop}, {PlayAction::Stop}, {PlayAction::Pause}}},
        {"nN>", {{PlayAction::Next}, {PlayAction::Next}, {PlayAction::Next}}},
        {"pP<", {{PlayAction::Previous}, {PlayAction::Previous}, {PlayAction::Previous}}},
        {"1234",
         {{PlayAction::Mute, 0},
          {PlayAction::Mute, 1},
          {PlayAction::Mute, 2},
          {PlayAction::Mute, 3}}},
        {"5 0", {none, {PlayAction::Pause}, none}}, // four channels only
        {"+=-_",
         {{PlayAction::VolumeUp},
          {PlayAction::VolumeUp},
          {PlayAction::VolumeDown},
          {PlayAction::VolumeDown}}},
        {"lLhH?",
         {{PlayAction::Loop},
          {PlayAction::Loop},
          {PlayAction::Help},
          {PlayAction::Help},
          {PlayAction::Help}}},
        {"x\033[A\033[B\033[24~", {none, none, none, none}}, // up, down, F12: nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.bytes)));
        const std::vector<PlayKey> got = keys_of(c.bytes);
        ASSERT_EQ(got.size(), c.keys.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(int(got[i].action), int(c.keys[i].action)) << i;
            EXPECT_EQ(got[i].channel, c.keys[i].channel) << i;
        }
    }
}

// Three patterns in the order list 0 1 2, each with its own note on each channel and
// effects that leave state behind (vibrato, a slide, speed 2 from pattern 1 on), so
// that a seek that forgot any of it would sound different.
std::string three_pattern_song() {
    songtest::SongBuilder song(3);
    std::vector<int8_t> wave(256);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t((i * 37) % 200 - 100);
    song.sample(1, wave, 64, 8448, 0, 256);
    song.sample(2, std::vector<int8_t>(300, 60), 48, 11025);
    song.orders({0, 1, 2});
    for (int p = 0; p < 3; ++p)
        for (int row = 0; row < 64; row += 16)
            for (int c = 0; c < 4; ++c)
                song.cell(p, row, c,
                          songtest::Cell{uint8_t(0x20 + p * 2 + c + (row >> 4)),
                                         uint8_t(1 + (c & 1)), uint8_t(30 + 8 * c), 0, 0});
    song.cell(0, 1, 0, songtest::Cell{engine::kNoNote, 0, 65, 8, 0x48}); // vibrato
    song.cell(0, 2, 1, songtest::Cell{engine::kNoNote, 0, 65, 5, 0x04}); // slide up
    song.cell(1, 0, 3, songtest::Cell{0x30, 1, 50, 1, 0x30});            // (0x30 - 10) >> 4
    for (int row = 30; row < 40; ++row) // vibrato running when the key comes
        song.cell(1, row, 0, songtest::Cell{engine::kNoNote, 0, 65, 8, 0x48});
    return songtest::write_file(song.bytes(), "three");
}

// The engine heard and its session, headless.
struct Heard {
    host::HeadlessHost host;
    std::unique_ptr<pc::Pc> machine = std::make_unique<pc::Pc>(host);
    std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>();
    showtool::SongWalk walk;
    showtool::PlaySession s;
    Heard(const std::string& song, uint16_t from) {
        host.capture_sound(*machine);
        e->order_next = from;
        EXPECT_EQ(engine::player_start(*e, *machine, engine::kOutputSoundBlaster, song.c_str()),
                  engine::kLoadOk);
        EXPECT_EQ(showtool::song_walk_start(walk, song, from), engine::kLoadOk);
        s.machine = machine.get();
        s.e = e.get();
        s.walk = &walk;
        showtool::session_survey(s, song);
        s.origin = machine->timer().ch0.started + engine::kSampleDivisor;
    }
    void run_to(pc::Clock t) {
        host.advance_to(*machine, t);
        showtool::session_follow(s, machine->clock());
    }
    const std::vector<uint8_t>& bytes() const { return host.capture.dsp_bytes; }
};

// A key sequence pressed in the middle of the song: where the engine and the walk stand, and the
// bytes that follow, against a start at that entry.
TEST(PlaySeek, ArrowsAndHomeGoWhereAStartThereGoes) {
    const std::string song = three_pattern_song();
    struct Case {
        const char* keys;
        uint16_t entry;
    };
    // Pressed 10.3 s in, a second into entry 1: speed 2 and vibrato left running.
    const Case cases[] = {
        {"\033[C", 2}, {"\033[C\033[C", 2}, // stays on the last
        {"\033[D", 0}, {"\033[D\033[C", 1}, {"\033[H", 0},
    };
    const pc::Clock pressed = host::seconds(10.3), after = host::seconds(1.6);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.keys)));
        Heard played(song, 0);
        played.run_to(pressed);
        ASSERT_EQ(played.walk.entry, 1u);
        for (const PlayKey& k : keys_of(c.keys)) {
            const bool last = played.walk.entry + 1 == played.s.orders;
            EXPECT_EQ(showtool::session_key(played.s, k),
                      last && k.action == PlayAction::SeekForward ? showtool::PlayStep::Stay
                                                                  : showtool::PlayStep::Seeked);
        }
        EXPECT_EQ(played.walk.entry, c.entry);
        const std::size_t at_seek = played.bytes().size();
        played.run_to(pressed + after);

        Heard fresh(song, c.entry);
        fresh.run_to(played.machine->clock() - played.s.origin + fresh.s.origin);
        const std::vector<uint8_t> heard(played.bytes().begin() + std::ptrdiff_t(at_seek),
                                         played.bytes().end());
        ASSERT_EQ(heard.size(), fresh.bytes().size());
        EXPECT_TRUE(heard == fresh.bytes()) << "the bytes after the seek differ";
        // The sequencer and the walk stand where the start's do.
        EXPECT_EQ(played.e->order_next, fresh.e->order_next);
        EXPECT_EQ(played.e->speed, fresh.e->speed);
        EXPECT_EQ(played.e->row_ticks_left, fresh.e->row_ticks_left);
        for (std::size_t ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(played.e->channels[ch].row_offset, fresh.e->channels[ch].row_offset);
            EXPECT_EQ(played.e->channels[ch].step, fresh.e->channels[ch].step);
        }
        EXPECT_EQ(played.walk.entry, fresh.walk.entry);
        EXPECT_EQ(played.walk.row, fresh.walk.row);
        EXPECT_EQ(played.walk.ticks, fresh.walk.ticks);
    }
}

// Muting a channel silences it from the next tick, and unmuting brings it back; the
// master volume goes in steps of 8 between 0 and 64.
TEST(PlayKeysOnTheEngine, MuteAndVolume) {
    Heard played(three_pattern_song(), 0);
    played.run_to(host::seconds(0.2));
    for (const PlayKey& k : keys_of("24"))
        EXPECT_EQ(showtool::session_key(played.s, k), showtool::PlayStep::Stay);
    played.run_to(host::seconds(0.3));
    EXPECT_EQ(played.e->muted_channels, 0b1010);
    EXPECT_EQ(played.e->channels[1].mix_volume, 0);
    EXPECT_EQ(played.e->channels[3].mix_volume, 0);
    EXPECT_NE(played.e->channels[0].mix_volume, 0);
    showtool::session_key(played.s, keys_of("2")[0]);
    played.run_to(host::seconds(0.4));
    EXPECT_NE(played.e->channels[1].mix_volume, 0);
    struct Step {
        const char* keys;
        uint8_t volume;
    };
    for (const Step& s : {Step{"+", 64}, Step{"-", 56}, Step{"--------", 0}, Step{"++", 16}}) {
        for (const PlayKey& k : keys_of(s.keys)) showtool::session_key(played.s, k);
        EXPECT_EQ(played.e->master_volume, s.volume) << s.keys;
    }
}

// Where the sound is told to end: after the pass from the start or a seek, and after
// the pass that is playing when l turns looping off again; the walk ends there too.
TEST(PlaySession, ThePassEndFollowsSeeksAndTheLoopKey) {
    const std::string song = three_pattern_song();
    const uint64_t whole = showtool::song_length(song).ticks; // 320 + 2 * 128
    const pc::Clock tick = showtool::ticks_to_clocks(1);
    Heard played(song, 0);
    EXPECT_EQ(showtool::session_pass_end(played.s, song), whole);
    played.run_to(host::seconds(10.3)); // in entry 1
    showtool::session_key(played.s, keys_of("\033[C")[0]);
    // Entry 2 alone, at the speed of a start there: 64 rows of 5 ticks.
    EXPECT_EQ(showtool::session_pass_end(played.s, song), 320u);
    showtool::session_key(played.s, keys_of("\033[H")[0]);
    showtool::session_key(played.s, keys_of("l")[0]);
    EXPECT_TRUE(played.s.loop);
    played.host.advance_to(*played.machine, played.s.origin + (whole + 100) * tick);
    EXPECT_TRUE(showtool::session_follow(played.s, played.machine->clock()));
    EXPECT_EQ(played.s.passes, 1u);
    showtool::session_key(played.s, keys_of("l")[0]);
    // The second pass goes on at the first's last speed: it ends where the walk does.
    const uint64_t end = showtool::session_pass_end(played.s, song);
    EXPECT_GT(end, whole + 100);
    EXPECT_LT(end, 2 * whole);
    played.host.advance_to(*played.machine, played.s.origin + end * tick);
    EXPECT_TRUE(showtool::session_follow(played.s, played.machine->clock()));
    played.host.advance_to(*played.machine, played.s.origin + (end + 1) * tick);
    EXPECT_FALSE(showtool::session_follow(played.s, played.machine->clock()));
}

// The status of a scripted run: after a second, a seek, a mute, a volume step and a pause.
TEST(PlayStatus, TextOfAScriptedRun) {
    const std::string song = three_pattern_song();
    Heard played(song, 0);
    auto view = [&] {
        showtool::StatusView v = showtool::session_view(played.s);
        v.file = 2;
        v.files = 3;
        showtool::shown_title(played.walk.e->header.bytes, engine::kTitleBytes, v.title);
        v.length = showtool::ticks_to_clocks(showtool::song_length(song).ticks);
        return v;
    };
    // A row is 5 ticks in pattern 0, 2 from pattern 1 on: 320 + 2 * 128 ticks of
    // 28.9 ms, 16.6 s.
    const pc::Clock tick = showtool::ticks_to_clocks(1);
    played.run_to(played.s.origin + 5 * 20 * tick); // rows 0 to 19 read, 2.89 s in
    showtool::StatusView v = view();
    EXPECT_EQ(showtool::status_position(v).view(),
              "[2/3] test song  order 0/3  pattern 0  row 19  speed 5  0:02 / 0:16");
    EXPECT_EQ(v.levels[0], played.e->channels[0].channel_level.load());
    for (const PlayKey& k : keys_of("\033[C3- ")) showtool::session_key(played.s, k);
    // Rows 0 to 5 of pattern 1, which began 320 ticks (9.2 s) into the song.
    played.run_to(played.s.origin + 2 * 6 * tick);
    v = view();
    EXPECT_EQ(showtool::status_position(v).view(),
              "[2/3] test song  order 1/3  pattern 1  row  5  speed 2  0:09 / 0:16");
    const std::string meters(showtool::status_meters(v).view());
    EXPECT_EQ(meters.substr(meters.find("3 ")),
              "3 [ muted  ] 4 " + meters.substr(meters.find("4 ") + 2, 10) + " vol 56  (paused)");
}

TEST(PlayStatus, MetersTitleAndTime) {
    showtool::StatusView v;
    v.levels = {0, 1, 16, 40};
    v.muted = 0b0100;
    v.loop = true;
    EXPECT_EQ(showtool::status_meters(v).view(),
              "1 [        ] 2 [#       ] 3 [ muted  ] 4 [########] vol 64  loop");
    v.length = 0;
    v.position = pc::clocks_from_seconds(61.9);
    EXPECT_EQ(showtool::status_position(v).view(),
              "[0/1] (untitled)  order 0/0  pattern 0  row  0  speed 0  1:01 / endless");
    const uint8_t title[] = {'a', 0x07, 'b', ' ', ' ', 0, 'c'};
    EXPECT_EQ(showtool::shown_title(title, sizeof title), "a?b");
}

TEST(PlayOrder, AsGivenOrShuffledOnce) {
    EXPECT_EQ(showtool::play_order(4, false, 1), (std::vector<std::size_t>{0, 1, 2, 3}));
    std::vector<std::size_t> shuffled = showtool::play_order(50, true, 7);
    EXPECT_NE(shuffled, showtool::play_order(50, false, 7));
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, showtool::play_order(50, false, 7)); // each once
}

} // namespace
