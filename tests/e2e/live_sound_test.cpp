// The live sound: what musicshow hands to the sound device (SDL's disk driver writes
// it to a file) is, after its leading silence, the headless host's sound of the same
// song; the device opens only for a sound choice; failures say one line each.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <termios.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/song_walk.h"
#include "engine/player.h"
#include "engine/song_builder.h"
#include "host/headless.h"
#include "import/import.h"
#include "showtool.h"
#include "support/module_bytes.h"
#include "support/processes.h"
#include "support/real_files.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

using namespace test_support;
namespace fs = std::filesystem;

const std::string kMusicshow = std::string(MUSICSHOW_BINARY_DIR) + "/musicshow";
const std::string kSong = test_support::real_song();

// ---------------------------------------------------------------- the sound

std::vector<int16_t> read_samples(const std::string& path) {
    Bytes b = read_file(path);
    std::vector<int16_t> s(b.size() / 2);
    std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

std::string text_of(const std::string& path) {
    Bytes b = read_file(path);
    return std::string(b.begin(), b.end());
}

std::size_t first_loud(const std::vector<int16_t>& s) {
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::abs(int(s[i])) > 200) return i;
    return s.size();
}

// The seconds from the first loud sample to the last.
double loud_seconds(const std::vector<int16_t>& s) {
    std::size_t first = first_loud(s), last = s.size();
    while (last > first && std::abs(int(s[last - 1])) <= 200) --last;
    return double(last - first) / pc::kSoundFrameHz;
}

// The headless host's sound of the song started at the machine's clock `start`.
std::vector<int16_t> headless_sound(const std::string& song, uint8_t mode, pc::Clock start,
                                    std::size_t frames) {
    host::HeadlessHost h;
    h.capture_mix = true;
    h.time_limit = ~pc::Clock(0) / 2;
    auto machine = std::make_unique<pc::Pc>(h);
    auto e = std::make_unique<engine::Engine>();
    h.advance_to(*machine, start);
    EXPECT_EQ(engine::player_start(*e, *machine, mode, song.c_str()), engine::kLoadOk);
    h.advance_to(*machine, start + (frames + 1) * pc::kTimerHz / pc::kSoundFrameHz);
    return std::move(h.mix);
}

struct Agreement {
    double correlation = 0;
    std::size_t stretches = 0; // of 10 ms
    std::size_t departing = 0;
};

// The live sound from its first loud sample, over `frames`, against the headless
// sound of the same start. The live start falls at any phase of the output's frames:
// the headless start that gives the same phase, and the lag of at most a frame that
// the first loud sample leaves, are searched for.
Agreement agreement(const std::vector<int16_t>& live, const std::string& song, uint8_t mode,
                    std::size_t frames) {
    Agreement best;
    const std::size_t a = first_loud(live);
    if (a + frames > live.size()) return best;
    const double live_energy = [&] {
        double e = 0;
        for (std::size_t i = 0; i < frames; ++i) e += double(live[a + i]) * live[a + i];
        return e;
    }();
    std::vector<int16_t> matched;
    // One frame is 24.86 timer clocks.
    for (pc::Clock start = 0; start < 25; ++start) {
        std::vector<int16_t> ref = headless_sound(song, mode, start, frames + 48000);
        const std::size_t b = first_loud(ref);
        for (int lag = -1; lag <= 1; ++lag) {
            if (b + lag + frames > ref.size() || int(b) + lag < 0) continue;
            const int16_t* r = ref.data() + b + lag;
            double xy = 0, yy = 0;
            for (std::size_t i = 0; i < frames; ++i) {
                xy += double(live[a + i]) * r[i];
                yy += double(r[i]) * r[i];
            }
            double c = xy / std::sqrt(live_energy * yy);
            if (c > best.correlation) {
                best.correlation = c;
                matched.assign(r, r + frames);
            }
        }
    }
    if (matched.empty()) return best;
    // A stretch departs when its difference holds more than 1 % of the energy of the
    // headless stretch (or, in a quiet one, of the mean stretch).
    constexpr std::size_t kStretch = pc::kSoundFrameHz / 100;
    const double mean_energy = live_energy / double(frames / kStretch);
    for (std::size_t at = 0; at + kStretch <= frames; at += kStretch) {
        double diff = 0, ref_energy = 0;
        for (std::size_t i = at; i < at + kStretch; ++i) {
            double d = double(live[a + i]) - matched[i];
            diff += d * d;
            ref_energy += double(matched[i]) * matched[i];
        }
        ++best.stretches;
        if (diff > 0.01 * std::max(ref_energy, mean_energy)) ++best.departing;
    }
    return best;
}

// ---------------------------------------------------------------- the show

// A copy of musicshow carrying a picture and the song name "song.stm", in folder.
std::string make_show(const std::string& folder) {
    return write_show(folder + "/show", kMusicshow, plain_show_block("song.stm"));
}

// Whether a file is opened while it is watched.
struct OpenWatch {
    int fd = -1;
    explicit OpenWatch(const std::string& path) {
        fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd >= 0) ::inotify_add_watch(fd, path.c_str(), IN_OPEN);
    }
    ~OpenWatch() {
        if (fd >= 0) ::close(fd);
    }
    bool opened() const {
        alignas(inotify_event) char buffer[4096];
        return ::read(fd, buffer, sizeof buffer) > 0;
    }
};

bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A show in a scratch folder, run in a window of a private X server with a
// pseudo-terminal as its console.
struct LiveShow : ::testing::Test {
    ScratchDir dir;
    XServer x;
    PseudoTerminal terminal;
    std::string show, song, sound, errors;

    void SetUp() override {
        if (!executable(kMusicshow)) GTEST_SKIP() << "musicshow not built (MUSICSHOW_SDL=OFF)";
        if (kSong.empty()) GTEST_SKIP() << test_support::no_real_file("song");
        if (find_in_path("xdotool").empty() || !x.start())
            GTEST_SKIP() << "Xvfb or xdotool not installed";
        ASSERT_TRUE(terminal.open());
        show = make_show(dir.path.string());
        song = dir.file("song.stm");
        sound = dir.file("sound.raw");
        errors = dir.file("stderr.txt");
    }

    void copy_song() { fs::copy_file(kSong, song); }

    Child start(const std::vector<std::string>& env) {
        int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        std::vector<std::string> all = {
            "DISPLAY=" + x.display,       "SDL_VIDEODRIVER", "SDL_AUDIODRIVER=disk",
            "SDL_DISKAUDIOFILE=" + sound, "AUDIODEV",        "MUSICSHOW_AUDIO_STATS"};
        all.insert(all.end(), env.begin(), env.end());
        Child c = spawn({{show}, all, -1, -1, err, dir.path.string(), terminal.slave_name});
        ::close(err);
        std::string console = read_until(terminal.master, "less than 20mhz)", 10000ms);
        EXPECT_NE(console.find("Music player (V1.03) by Velkor"), std::string::npos) << console;
        return c;
    }

    void press(const char* key) { ASSERT_EQ(::write(terminal.master, key, 1), 1); }

    std::string window() {
        auto deadline = SteadyClock::now() + 10s;
        while (SteadyClock::now() < deadline) {
            std::string id =
                run_output({find_in_path("xdotool"), "search", "--onlyvisible", "--name", "^show$"},
                           {"DISPLAY=" + x.display});
            if (id.find('\n') != std::string::npos) return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        return "";
    }

    // The exit status of a normal end, or -1.
    int end(Child& c) {
        std::optional<int> status = wait_for(c, 15000ms);
        if (!status) kill_and_reap(c);
        if (!status || !WIFEXITED(*status)) return -1;
        return WEXITSTATUS(*status);
    }
};

TEST_F(LiveShow, ChoiceOneHandsTheDeviceTheHeadlessSound) {
    copy_song();
    OpenWatch watch(song);
    termios before{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
    Child c = start({});
    press("1");
    std::string id = window();
    ASSERT_FALSE(id.empty()) << "no window\n" << text_of(errors);
    // Three seconds of sound, then the key in the window.
    const std::size_t wanted = 3 * pc::kSoundFrameHz * 2;
    for (auto deadline = SteadyClock::now() + 20s;
         SteadyClock::now() < deadline && (!fs::exists(sound) || fs::file_size(sound) < wanted);)
        std::this_thread::sleep_for(50ms);
    run_output({"/usr/bin/timeout", "10", find_in_path("xdotool"), "windowfocus", "--sync", id,
                "key", "space"},
               {"DISPLAY=" + x.display});
    EXPECT_EQ(end(c), 0);
    termios after{};
    ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
    EXPECT_TRUE(same_termios(before, after)) << "terminal settings not restored";
    EXPECT_TRUE(watch.opened());

    std::vector<int16_t> live = read_samples(sound);
    ASSERT_GE(live.size(), wanted / 2);
    Agreement a = agreement(live, song, 1, pc::kSoundFrameHz * 5 / 2);
    EXPECT_GE(a.correlation, 0.995);
    EXPECT_EQ(a.stretches, 250u);
    EXPECT_EQ(a.departing, 0u);
}

TEST_F(LiveShow, ChoiceThreeOpensNeitherTheSongNorTheDevice) {
    copy_song();
    OpenWatch watch(song);
    Child c = start({});
    press("3");
    ASSERT_FALSE(window().empty());
    std::this_thread::sleep_for(500ms);
    press("x");
    EXPECT_EQ(end(c), 0);
    EXPECT_FALSE(fs::exists(sound)) << "the sound device was opened";
    EXPECT_FALSE(watch.opened()) << "the song was opened";
}

// Without the song, or without a sound device, the show runs to its key and ends
// normally; each failure is one line of standard error, and the audio library's own
// reports stay off it.
TEST_F(LiveShow, FailuresSayOneLineEach) {
    struct Case {
        const char* what;
        bool song;
        std::vector<std::string> env;
        std::string errors; // "..." ends a line that may go on
    };
    const Case cases[] = {
        {"no song",
         false,
         {"SDL_AUDIODRIVER=dummy"},
         "musicshow: no sound device (SDL's dummy audio driver); the show runs without sound\n"
         "musicshow: the song 'song.stm' does not play: not found\n"},
        {"no card",
         true,
         {"SDL_AUDIODRIVER=alsa", "AUDIODEV=musicshow-no-such-card"},
         "musicshow: no sound device (..."},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        if (k.song && !fs::exists(song)) copy_song();
        if (!k.song) fs::remove(song);
        Child c = start(k.env);
        press("1");
        ASSERT_FALSE(window().empty());
        std::this_thread::sleep_for(500ms);
        press("x");
        EXPECT_EQ(end(c), 0);
        const std::string text = text_of(errors);
        std::size_t open = k.errors.find("...");
        if (open == std::string::npos) {
            EXPECT_EQ(text, k.errors);
        } else {
            EXPECT_EQ(text.rfind(k.errors.substr(0, open), 0), 0u) << text;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            EXPECT_NE(text.find("the show runs without sound\n"), std::string::npos) << text;
        }
    }
}

// ---------------------------------------------------------------- showtool play

const std::string kShowtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";

struct Played {
    int status = -1; // -1: did not end in time
    std::string errors;
    std::vector<int16_t> sound;
};

// showtool play with these arguments, its sound through the disk driver, standard
// input /dev/null unless a terminal is given.
Played play(const ScratchDir& dir, const std::vector<std::string>& args,
            std::chrono::milliseconds limit = 20000ms) {
    Played p;
    const std::string sound = dir.file("play.raw"), errors = dir.file("play-stderr.txt");
    std::remove(sound.c_str());
    int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    std::vector<std::string> argv = {kShowtool, "play"};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c = spawn({argv,
                     {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + sound, "AUDIODEV",
                      "MUSICSHOW_AUDIO_STATS"},
                     null,
                     null,
                     err,
                     "",
                     ""});
    ::close(err);
    ::close(null);
    std::optional<int> status = wait_for(c, limit);
    if (!status) kill_and_reap(c);
    if (status && WIFEXITED(*status)) p.status = WEXITSTATUS(*status);
    p.errors = text_of(errors);
    if (fs::exists(sound)) p.sound = read_samples(sound);
    return p;
}

bool play_built() {
    if (!executable(kShowtool)) return false;
    return run_output({kShowtool, "play", "--help"}, {}).rfind("usage: showtool play", 0) == 0;
}

TEST(ShowtoolPlay, SecondsEndsItWithTheHeadlessSound) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    if (kSong.empty()) GTEST_SKIP() << test_support::no_real_file("song");
    ScratchDir dir;
    Played p = play(dir, {kSong, "--seconds", "2"});
    ASSERT_EQ(p.status, 0) << p.errors;
    // Two seconds of sound behind a leading silence of the start, and silence after.
    EXPECT_NEAR(loud_seconds(p.sound), 2.0, 0.01);
    Agreement a = agreement(p.sound, kSong, 1, pc::kSoundFrameHz * 3 / 2);
    EXPECT_GE(a.correlation, 0.995);
    EXPECT_EQ(a.departing, 0u);
    // Not a terminal: one line for the file, its place in the list and its title.
    EXPECT_EQ(p.errors.rfind("[1/1] " + kSong + "  ", 0), 0u) << p.errors;
}

// Each file in turn; one that does not load is told in one line and skipped, and the
// status says that one failed.
TEST(ShowtoolPlay, SeveralFilesOneBroken) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    ScratchDir dir;
    const std::string song = dir.file("song.stm"), broken = dir.file("broken.stm");
    write_file(song, songtest::one_note_song(90).bytes());
    write_file(broken, Bytes(47, 0x20));
    Played p = play(dir, {song, broken, song, "--seconds", "0.5"});
    EXPECT_EQ(p.status, 1) << p.errors;
    // Without SDL's own lines about its disk driver.
    std::string said;
    for (std::size_t at = 0, end; at < p.errors.size(); at = end + 1) {
        end = std::min(p.errors.find('\n', at), p.errors.size());
        if (p.errors.compare(at, 9, "CRITICAL:") != 0) said += p.errors.substr(at, end + 1 - at);
    }
    EXPECT_EQ(said, "[1/3] " + song + "  test song\n" + "showtool play: cannot play '" + broken +
                        "': not a song in this layout: it is 47 bytes long, shorter than the "
                        "header, the sample records and the order list\n" +
                        "[3/3] " + song + "  test song\n");
    // The disk driver's file holds the last device's sound: the third file's.
    EXPECT_NEAR(loud_seconds(p.sound), 0.5, 0.01);
}

// A show plays its song: the one beside it, else the one it carries, written out for
// the engine and removed again.
TEST(ShowtoolPlay, AShowsSongBesideItOrCarried) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    ScratchDir dir;
    const std::string song = dir.file("carried.stm");
    write_file(song, songtest::one_note_song(90).bytes());
    ASSERT_EQ(test_support::pack_small_show(dir, dir.file("beside"), {"--song", "tune.stm"}).status,
              0);
    ASSERT_EQ(
        test_support::pack_small_show(dir, dir.file("carrier"), {"--embed-song", song}).status, 0);
    std::remove(song.c_str());
    write_file(dir.file("tune.stm"), songtest::one_note_song(90).bytes());
    for (const char* show : {"beside", "carrier"}) {
        SCOPED_TRACE(show);
        Played p = play(dir, {dir.file(show), "--seconds", "0.5", "-v"});
        EXPECT_EQ(p.status, 0) << p.errors;
        EXPECT_NE(p.errors.find(std::string(show) == "beside" ? "beside it" : "carries"),
                  std::string::npos)
            << p.errors;
        EXPECT_NEAR(loud_seconds(p.sound), 0.5, 0.01);
    }
    // Nothing of the carried song is left behind in the temporary folder.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_EQ(entry.path().filename().string().rfind(".carried.stm.", 0), std::string::npos)
            << entry.path();
}

// One pattern at speed 1: 64 ticks, 1.85 s. It ends there by itself unless it loops.
TEST(ShowtoolPlay, EndsWhereTheSongWrapsBackUnlessItLoops) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    ScratchDir dir;
    songtest::SongBuilder song(1);
    std::vector<int8_t> bytes(64);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(i % 2 ? 90 : -90);
    song.sample(1, bytes, 64, 8448, 0, 64);
    song.cell(0, 0, 0, songtest::Cell{0x20, 1, 40, 1, 0x10});
    const std::string path = dir.file("short.stm");
    write_file(path, song.bytes());
    struct Case {
        std::vector<std::string> args;
        double seconds;
    };
    const double pass = 64.0 * 261 * 132 / pc::kTimerHz;
    for (const Case& c : {Case{{path}, pass}, Case{{path, "--loop", "--seconds", "3"}, 3.0}}) {
        SCOPED_TRACE(c.args.size());
        std::vector<std::string> args = c.args;
        Played p = play(dir, args);
        ASSERT_EQ(p.status, 0) << p.errors;
        // Nothing of the song's second pass is heard.
        EXPECT_NEAR(loud_seconds(p.sound), c.seconds, 0.01);
    }
}

TEST(ShowtoolPlay, RefusesWhatItCannotPlay) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    const std::string missing = dir.file("missing.stm");
    write_file(dir.file("short.stm"), Bytes(47, 0x20));
    // A show made by pack, given for a song.
    ASSERT_EQ(test_support::pack_small_show(dir, dir.file("show")).status, 0);
    const std::string show_said =
        "showtool play: cannot play '" + dir.file("show") + "': its song '";
    const Case cases[] = {
        {{dir.file("show")}, 1, show_said.c_str()},
        {{missing}, 1, "showtool play: cannot open '"},
        {{dir.file("short.stm")},
         1,
         "': not a song in this layout: it is 47 bytes long, shorter than the header"},
        {{}, 2, "no song given"},
        {{missing, missing}, 1, "showtool play: cannot open '"},
        {{missing, "--output", "beeper"}, 2, "--output is sb, speaker or both, not 'beeper'"},
        {{missing, "--from", "128"}, 2, "--from: 128 is outside 0 to 127"},
        {{missing, "--seconds", "0"}, 2, "--seconds wants a number above 0"},
        {{missing, "--lop"}, 2, "unknown option '--lop'"},
        {{missing, "--speaker-filter", "maybe"}, 2, "--speaker-filter is on or off, not 'maybe'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        Played p = play(dir, c.args);
        EXPECT_EQ(p.status, c.status);
        EXPECT_NE(p.errors.find(c.says), std::string::npos) << p.errors;
        EXPECT_TRUE(p.sound.empty()) << "the sound device was opened";
    }
}

// A module of another format plays as its imported song; one that libxmp takes for a
// module but cannot load is said in one line, before any device opens.
TEST(ShowtoolPlay, AModuleOfAnotherFormatPlaysImported) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    ScratchDir dir;
    moduletest::Module m;
    moduletest::Sample tone{"tone", moduletest::triangle_bytes(1000, 10)};
    tone.loop_length = 1000;
    m.samples.push_back(tone);
    m.at(0, 0, 0) = {48, 1, -1, 0, 0};
    const Bytes module = moduletest::s3m_file(m);
    write_file(dir.file("tune.s3m"), module);
    write_file(dir.file("tune.stm"), showtool::import::import_module(module, {}).song);
    Played p = play(dir, {dir.file("tune.s3m"), "--seconds", "2"});
    ASSERT_EQ(p.status, 0) << p.errors;
    EXPECT_NE(p.errors.find("showtool play: " + dir.file("tune.s3m") +
                            ": imported as a song in the show's layout\n"),
              std::string::npos)
        << p.errors;
    EXPECT_NEAR(loud_seconds(p.sound), 2.0, 0.01);
    const Agreement a = agreement(p.sound, dir.file("tune.stm"), 1, pc::kSoundFrameHz * 3 / 2);
    EXPECT_GE(a.correlation, 0.995);

    Bytes cut = moduletest::xm_file(m);
    cut.resize(100);
    write_file(dir.file("cut.xm"), cut);
    Played refused = play(dir, {dir.file("cut.xm")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.errors, "showtool play: cannot import '" + dir.file("cut.xm") +
                                  "': libxmp takes it for Fast Tracker II but cannot load it: "
                                  "damaged or cut short\n");
    EXPECT_TRUE(refused.sound.empty()) << "the sound device was opened";
}

// `showtool play FILES` with the terminal as its standard streams, sound to a file in dir.
Child play_in_terminal(const std::vector<std::string>& files, const ScratchDir& dir,
                       const PseudoTerminal& terminal) {
    std::vector<std::string> args = {kShowtool, "play"};
    args.insert(args.end(), files.begin(), files.end());
    return spawn({args,
                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.file("play.raw")},
                  -1,
                  -1,
                  -1,
                  "",
                  terminal.slave_name});
}

// In a terminal, n and p go to the next file and back, h lists the keys over the
// status block, and a file that does not load is passed over in either direction.
TEST(ShowtoolPlay, NextAndPreviousInTheTerminal) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    if (kSong.empty()) GTEST_SKIP() << test_support::no_real_file("song");
    ScratchDir dir;
    write_file(dir.file("broken.stm"), Bytes(47, 0x20));
    PseudoTerminal terminal;
    ASSERT_TRUE(terminal.open());
    Child c = play_in_terminal({kSong, dir.file("broken.stm"), kSong}, dir, terminal);
    std::string seen = read_until(terminal.master, "[1/3] ", 10000ms);
    ASSERT_EQ(::write(terminal.master, "n", 1), 1);
    seen += read_until(terminal.master, "[3/3] ", 10000ms);
    EXPECT_NE(seen.find("broken.stm': not a song in this layout"), std::string::npos) << seen;
    ASSERT_EQ(::write(terminal.master, "h", 1), 1);
    seen += read_until(terminal.master, "q or Esc", 5000ms);
    ASSERT_EQ(::write(terminal.master, "p", 1), 1);
    const std::string back = read_until(terminal.master, "[1/3] ", 10000ms);
    EXPECT_NE(back.find("[1/3] "), std::string::npos) << back;
    ASSERT_EQ(::write(terminal.master, "q", 1), 1);
    std::optional<int> status = wait_for(c, 10000ms);
    if (!status) kill_and_reap(c);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1); // one file did not play
}

// In a terminal: the status line is rewritten in place, space pauses, q ends with 0
// and Ctrl-C with 130, and the terminal has its settings back either way.
TEST(ShowtoolPlay, KeysInTheTerminal) {
    if (!play_built()) GTEST_SKIP() << "showtool built without the SDL host";
    if (kSong.empty()) GTEST_SKIP() << test_support::no_real_file("song");
    for (const char* end : {"q", "\x03"}) {
        SCOPED_TRACE(int(end[0]));
        ScratchDir dir;
        PseudoTerminal terminal;
        ASSERT_TRUE(terminal.open());
        termios before{};
        ASSERT_EQ(::tcgetattr(terminal.slave, &before), 0);
        Child c = play_in_terminal({kSong}, dir, terminal);
        std::string seen = read_until(terminal.master, "row  2", 10000ms);
        ASSERT_EQ(::write(terminal.master, " ", 1), 1);
        seen += read_until(terminal.master, "(paused)", 5000ms);
        EXPECT_NE(seen.find("(paused)\033[K"), std::string::npos) << seen;
        EXPECT_NE(seen.find("  order 0/"), std::string::npos) << seen;
        ASSERT_EQ(::write(terminal.master, end, 1), 1);
        std::optional<int> status = wait_for(c, 10000ms);
        if (!status) kill_and_reap(c);
        ASSERT_TRUE(status && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), end[0] == 'q' ? 0 : 130);
        termios after{};
        ASSERT_EQ(::tcgetattr(terminal.slave, &after), 0);
        EXPECT_TRUE(same_termios(before, after)) << "terminal settings not restored";
    }
}

} // namespace
