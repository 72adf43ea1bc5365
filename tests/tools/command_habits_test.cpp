// The habits that every subcommand keeps: - for standard output and input, one line of
// success on standard error (none with -q, more with -v), the old option names that
// still work and say their new ones, and a song rendered to its end by default.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/song_builder.h"
#include "support/processes.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using showtool::Args;
using ts::Bytes;

// Standard input read from a file while it lives.
struct StdinFrom {
    int saved = ::dup(STDIN_FILENO);
    explicit StdinFrom(const std::string& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
    }
    ~StdinFrom() {
        ::dup2(saved, STDIN_FILENO);
        ::close(saved);
    }
};

// A folder with a song of one note (320 ticks: 9.24 s in the show), its compose
// source, and a show of the default picture.
struct Kit {
    ts::ScratchDir dir;
    std::string song = dir.file("tune.stm"), source = dir.file("tune.txt");
    Kit() {
        const std::string text = "title \"t\"\norders 0 99\npattern 0\n";
        ts::write_file(source, Bytes(text.begin(), text.end()));
        songtest::SongBuilder s(1);
        s.orders({0, 99});
        std::vector<int8_t> wave(64);
        for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t(i % 2 ? 90 : -90);
        s.sample(1, wave, 64, 8448, 0, 64);
        s.cell(0, 0, 0, songtest::Cell{0x20, 1, 40});
        ts::write_file(song, s.bytes());
    }
    // ARGS with "@" replaced by `to`.
    static Args with(Args args, const std::string& to) {
        for (std::string& a : args)
            if (a == "@") a = to;
        return args;
    }
};

std::string string_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Each output that a stream serves, written to a file and then to "-": the same bytes
// come out on standard output, and the one line of success names it.
TEST(CommandHabits, DashIsStandardOutputForEveryStreamOutput) {
    Kit k;
    struct Case {
        const char* what;
        Args args; // "@": the output
    };
    const Case cases[] = {
        {"a composed song", {"compose", k.source, "-o", "@"}},
        {"the sound as heard", {"render", "--song", k.song, "--seconds", "1", "--wav", "@"}},
        {"the same by -o", {"render", "--song", k.song, "--seconds", "1", "-o", "@"}},
        {"the Sound Blaster's bytes", {"render", "--song", k.song, "--seconds", "1", "--dsp", "@"}},
        {"the speaker's counts",
         {"render", "--song", k.song, "--seconds", "1", "--device", "speaker", "--speaker-counts",
          "@"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = k.dir.file("out");
        const ts::Ran to_file = ts::run_showtool(Kit::with(c.args, file));
        ASSERT_EQ(to_file.status, 0) << to_file.err;
        const ts::Ran to_stdout = ts::run_showtool(Kit::with(c.args, "-"));
        ASSERT_EQ(to_stdout.status, 0) << to_stdout.err;
        EXPECT_EQ(to_stdout.out, string_of(ts::read_file(file)));
        EXPECT_FALSE(fs::exists("-"));
        std::string said = to_file.err;
        said.replace(said.find(file), file.size(), "standard output");
        EXPECT_EQ(to_stdout.err, said);
        fs::remove(file);
    }
    // A song's source, where the song has no samples to put beside it.
    const ts::Ran composed =
        ts::run_showtool({"compose", "-q", k.source, "-o", k.dir.file("s.stm")});
    ASSERT_EQ(composed.status, 0);
    const ts::Ran source =
        ts::run_showtool({"info", k.dir.file("s.stm"), "--source", "-q", "-o", "-"});
    ASSERT_EQ(source.status, 0) << source.err;
    EXPECT_NE(source.out.find("\ntitle \"t\"\n"), std::string::npos) << source.out;
    EXPECT_EQ(source.err, "");
    const ts::Ran samples = ts::run_showtool({"info", k.song, "--source", "-o", "-"});
    EXPECT_EQ(samples.status, 1);
    EXPECT_NE(samples.err.find("samples go into files beside its source: name a folder with -o"),
              std::string::npos)
        << samples.err;
    // Two outputs cannot both be standard output.
    const ts::Ran twice = ts::run_showtool(
        {"render", "--song", k.song, "--seconds", "1", "--wav", "-", "--dsp", "-"});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("two outputs name the same file, standard output"), std::string::npos)
        << twice.err;
}

// Bytes for a file are not sent to a terminal: with standard output one, "-" is refused.
TEST(CommandHabits, NoSongShowOrSoundIntoATerminal) {
    Kit k;
    ts::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.open());
    const Args commands[] = {
        {"compose", k.source, "-o", "-"},
        {"compose", "-"},
        {"render", "--song", k.song, "--seconds", "1", "-o", "-"},
        {"render", "--song", k.song, "--seconds", "1", "--dsp", "-"},
        {"pack", "--picture", k.song, "-o", "-"},
    };
    for (const Args& args : commands) {
        SCOPED_TRACE(args[0] + " " + args.back());
        testing::internal::CaptureStderr();
        std::fflush(stdout);
        const int saved = ::dup(STDOUT_FILENO);
        ::dup2(terminal.slave, STDOUT_FILENO);
        const int status = showtool::run(args);
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_NE(said.find("to a terminal; name a file with -o"), std::string::npos) << said;
    }
}

// Each input that a stream serves, read from a file and then from "-": the same result.
TEST(CommandHabits, DashIsStandardInputWhereAStreamServes) {
    Kit k;
    struct Case {
        const char* what;
        Args args; // "@": the input
        std::string input;
        std::string output; // compared; empty: standard output
    };
    const std::string out = k.dir.file("out");
    const Case cases[] = {
        {"compose's source", {"compose", "-q", "@", "-o", out}, k.source, out},
        {"info's song", {"info", "@"}, k.song, ""},
        {"render's song",
         {"render", "-q", "--song", "@", "--seconds", "1", "--wav", out},
         k.song,
         out},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ts::Ran named = ts::run_showtool(Kit::with(c.args, c.input));
        ASSERT_EQ(named.status, 0) << named.err;
        const std::string from_file = c.output.empty() ? named.out : string_of(ts::read_file(out));
        fs::remove(out);
        ts::Ran piped;
        {
            StdinFrom in(c.input);
            piped = ts::run_showtool(Kit::with(c.args, "-"));
        }
        ASSERT_EQ(piped.status, 0) << piped.err;
        std::string from_stdin = c.output.empty() ? piped.out : string_of(ts::read_file(out));
        if (c.output.empty()) // the report names its input
            from_stdin.replace(from_stdin.find("standard input"), 14, c.input);
        EXPECT_EQ(from_stdin, from_file);
        fs::remove(out);
    }
    // pack: its text, or its picture, from standard input; its show to standard output.
    const std::string text = k.dir.file("text.txt");
    const std::string words = "A TEXT OF MORE THAN THIRTY CHARACTERS FOR THE SCROLLER";
    ts::write_file(text, Bytes(words.begin(), words.end()));
    ASSERT_EQ(ts::pack_small_show(k.dir, k.dir.file("a"), {"-q", "--text-file", text}).status, 0);
    ts::Ran packed;
    {
        StdinFrom in(text);
        packed = ts::pack_small_show(k.dir, k.dir.file("b"), {"-q", "--text-file", "-"});
    }
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(ts::read_file(k.dir.file("b")), ts::read_file(k.dir.file("a")));
    {
        StdinFrom in(k.dir.file("picture.gif"));
        packed = ts::run_showtool({"pack", "--player", k.dir.file("player"), "--picture", "-",
                                   "--text-file", text, "-o", "-"});
    }
    ASSERT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.out, string_of(ts::read_file(k.dir.file("a"))));
    EXPECT_NE(packed.err.find("showtool pack: wrote standard output ("), std::string::npos)
        << packed.err;
    const ts::Ran twice =
        ts::run_showtool({"pack", "--player", "-", "--picture", "-", "-o", k.dir.file("c")});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.err.find("standard input (-) serves one input, not 2"), std::string::npos)
        << twice.err;

    // compose from standard input writes standard output unless told otherwise.
    ts::Ran composed;
    {
        StdinFrom in(k.source);
        composed = ts::run_showtool({"compose", "-"});
    }
    ASSERT_EQ(composed.status, 0) << composed.err;
    EXPECT_EQ(composed.out.size(), 2192u);
    EXPECT_EQ(composed.err, "showtool compose: wrote standard output (2192 bytes, 1 patterns)\n");
}

// Quiet, a subcommand says nothing of its success; by default one line, "wrote FILE
// (...)"; verbose, more. Warnings are said either way.
TEST(CommandHabits, OneLineOfSuccessNoneQuietMoreVerbose) {
    Kit k;
    const std::string out = k.dir.file("out");
    struct Case {
        Args args;
        std::string wrote; // what the line names
    };
    const Case cases[] = {
        {{"compose", k.source, "-o", out}, out},
        {{"render", "--song", k.song, "--seconds", "1", "--wav", out}, out},
        {{"info", k.song, "--source", "--force", "-o", k.dir.file("src")}, k.dir.file("src")},
        {{"demo", "--force", "-o", k.dir.file("kit")}, k.dir.file("kit")},
        {{"demo", "--force", k.dir.file("kit2")}, k.dir.file("kit2")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " " + c.args[1]);
        Args quiet = c.args, verbose = c.args;
        quiet.push_back("-q");
        verbose.push_back("--verbose");
        const ts::Ran plain = ts::run_showtool(c.args);
        ASSERT_EQ(plain.status, 0) << plain.err;
        EXPECT_EQ(plain.out, "");
        EXPECT_EQ(plain.err.rfind("showtool " + c.args[0] + ": wrote " + c.wrote + " (", 0), 0u)
            << plain.err;
        EXPECT_EQ(std::count(plain.err.begin(), plain.err.end(), '\n'), 1) << plain.err;
        const ts::Ran q = ts::run_showtool(quiet);
        EXPECT_EQ(q.status, 0);
        EXPECT_EQ(q.err, "");
        const ts::Ran v = ts::run_showtool(verbose);
        EXPECT_EQ(v.status, 0);
        EXPECT_NE(v.err.find(plain.err), std::string::npos) << v.err;
        EXPECT_GT(v.err.size(), plain.err.size()) << v.err;
    }
}

// The names that went keep working for a release, each saying its new name once.
TEST(CommandHabits, OldOptionNamesWorkAndSayTheNewOnes) {
    Kit k;
    const ts::Ran now =
        ts::run_showtool({"render", "-q", "--song", k.song, "--seconds", "1", "--device", "speaker",
                          "--speaker-counts", k.dir.file("now")});
    ASSERT_EQ(now.status, 0) << now.err;
    const ts::Ran old =
        ts::run_showtool({"render", "-q", "--song", k.song, "--seconds", "1", "--output=speaker",
                          "--speaker-counts", k.dir.file("old")});
    ASSERT_EQ(old.status, 0) << old.err;
    EXPECT_EQ(ts::read_file(k.dir.file("old")), ts::read_file(k.dir.file("now")));
    EXPECT_EQ(old.err, "showtool render: warning: --output speaker is now --device speaker; the "
                       "old spelling goes in a later release\n");
    // A show's device is its menu's, in either spelling, whatever -o names.
    for (const char* device : {"--device=sb", "--output=sb"}) {
        const ts::Ran r = ts::run_showtool({"render", "show", "--seconds", "1", device, "-o", "x"});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("a show's sound device is the menu's: --choice 1, 2 or 3"),
                  std::string::npos)
            << r.err;
    }

    const ts::Ran info = ts::run_showtool({"info", k.song, "--source", "--out", k.dir.file("src")});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.err.rfind("showtool info: warning: --out is now -o/--output; the old name goes "
                             "in a later release\nshowtool info: wrote " +
                                 k.dir.file("src") + " (",
                             0),
              0u)
        << info.err;
    EXPECT_TRUE(fs::is_regular_file(k.dir.file("src/tune.txt")));
}

// Without --seconds a song plays once through its order list, as long as info says:
// 320 ticks of 261 samples.
TEST(CommandHabits, RenderPlaysASongToItsEndByDefault) {
    Kit k;
    const std::string dsp = k.dir.file("dsp.wav"), counts = k.dir.file("counts");
    const ts::Ran r = ts::run_showtool(
        {"render", "--song", k.song, "--device", "both", "--dsp", dsp, "--speaker-counts", counts});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ts::read_file(dsp).size(), 44u + 320 * 261);
    EXPECT_EQ(ts::read_file(counts).size(), 320u * 261);
    const ts::Ran info = ts::run_showtool({"info", k.song});
    EXPECT_NE(info.out.find("length:    0:09.2 in the show"), std::string::npos) << info.out;
}

} // namespace
