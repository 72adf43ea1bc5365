// The real musicshow program: in a window under Xvfb with a pseudo-terminal as its
// console, and with keys from a pipe. Every wait is bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "support/processes.h"
#include "support/show_files.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs the built musicshow program as a child process and judges it from outside, by exit status,
// captured output and terminal settings. One group tries command lines with output sent to files,
// one answers the menu through a pseudo-terminal and ends the show under Xvfb in three ways, and
// one feeds keys through a pipe. Each test opens the descriptors, spawns the child, closes its own
// copies and waits with a limit. A child that outlasts the limit is killed and reaped before the
// assertion fails, since a failed ASSERT leaves the function at once.
const std::string kMusicshow = std::string(MUSICSHOW_BINARY_DIR) + "/musicshow";

using test_support::Child;
using test_support::executable;
using test_support::find_in_path;
using test_support::kill_and_reap;
using test_support::read_until;
using test_support::run_output;
using test_support::wait_for;

// Starts a program with the given descriptors as 0, 1 and 2 (-1 keeps the test's),
// extra environment, and optionally its own session with `terminal` as the
// controlling terminal.
Child spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, int in,
            int out, int err, const char* terminal = nullptr) {
    // A null terminal becomes an empty string, because a std::string cannot be built from a null
    // pointer.
    return test_support::spawn({argv, env, in, out, err, "", terminal ? terminal : ""});
}

// Returns the whole file, read in blocks of up to 512 bytes. A file that cannot be opened gives an
// empty string, just as an empty file does.
std::string read_file(const std::string& path) {
    std::string s;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[512];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) s.append(buffer, n);
        std::fclose(f);
    }
    return s;
}

// Owns a fresh directory for as long as the object lives. If it could not be made, path stays
// empty and the destructor removes nothing.
struct TempDir {
    std::string path;
    TempDir() {
        // Kept as a modifiable string, because mkdtemp writes the final name over the six X
        // characters in place.
        std::string name =
            (std::filesystem::temp_directory_path() / "musicshow-e2e-XXXXXX").string();
        if (::mkdtemp(name.data())) path = name;
    }
    ~TempDir() {
        if (!path.empty()) std::system(("rm -rf '" + path + "'").c_str());
    }
};

// A show to run: a copy of musicshow with a picture attached, as pack makes it. Its
// song does not exist, so the sound choices run silent.
std::string make_show(const std::string& dir) {
    using namespace test_support;
    // The show lies inside the caller's directory, so it is removed along with it. The file name
    // "show" is also the window title that wait_for_window searches for.
    return write_show(dir + "/show", kMusicshow, plain_show_block("nosong.stm"));
}

// The lines of a text, each with its newline.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        // Moves end one past the newline, or to the end of the text when the last line has none.
        // For "a\nb" the pieces are [0, 2) = "a\n" and [2, 3) = "b"; an empty text gives no lines.
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, end - at));
        at = end;
    }
    return lines;
}

// Compares the flag words and control characters field by field. A memcmp of the whole structure
// would also take in padding bytes, whose values mean nothing.
bool same_termios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// ---------------------------------------------------------------- options

struct OptionCase {
    // Must hold at least one argument: the test uses the first as its trace label and looks at the
    // last for --version.
    std::vector<std::string> arguments;
    int status;
    // An empty string here is a prefix of any output, so such a case makes no demand on standard
    // output.
    const char* out_starts; // standard output begins with this
    const char* err_has;    // standard error holds this ("": is empty)
};

// --help and --version answer on standard output and end; --speaker-filter takes on
// or off; anything else is a usage error. None of them starts the show.
TEST(MusicshowOptions, HelpVersionAndUnknown) {
    if (!executable(kMusicshow)) GTEST_SKIP() << "musicshow not built (MUSICSHOW_SDL=OFF)";
    // The table below keeps pointers into this string, so it has to outlive the cases.
    const std::string version = std::string("musicshow ") + MUSICSHOW_VERSION + "\n";
    const OptionCase cases[] = {
        {{"--version"}, 0, version.c_str(), ""},
        {{"--help"}, 0, "Usage: musicshow [OPTION]... [SHOW]\n", ""},
        {{"-h"}, 0, "Usage: musicshow", ""},
        {{"--verbose"}, 2, "", "unknown argument '--verbose'"},
        {{"--speaker-filter=off", "--version"}, 0, version.c_str(), ""},
        {{"--speaker-filter", "on", "--version"}, 0, version.c_str(), ""},
        {{"--speaker-filter", "maybe"}, 2, "", "--speaker-filter is on or off, not 'maybe'"},
        {{"--speaker-filter="}, 2, "", "--speaker-filter is on or off, not ''"},
        {{"--speaker-filter"}, 2, "", "--speaker-filter needs a value"},
        {{"--scale=fit", "--fullscreen", "--version"}, 0, version.c_str(), ""},
        {{"--scale", "integer", "--version"}, 0, version.c_str(), ""},
        {{"--scale", "huge"}, 2, "", "--scale is integer or fit, not 'huge'"},
        {{"--scale"}, 2, "", "--scale needs a value: integer or fit"},
        {{"one", "two"}, 2, "", "one show at a time ('one' and 'two')"},
        {{"/nonexistent/show"}, 1, "", "musicshow: /nonexistent/show: No such file or directory"},
        {{"/tmp"}, 1, "", "musicshow: /tmp: not a show file"},
    };
    for (const OptionCase& c : cases) {
        // Names the case in failure messages, since all cases share the same assertions.
        SCOPED_TRACE(c.arguments[0]);
        TempDir dir;
        const std::string out_path = dir.path + "/stdout.txt", err_path = dir.path + "/stderr.txt";
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        std::vector<std::string> argv{kMusicshow};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        Child child = spawn(argv, {"DISPLAY", "SDL_VIDEODRIVER"}, null, out, err);
        ::close(out);
        ::close(err);
        ::close(null);
        // An empty result means that the five seconds passed with the child still running.
        std::optional<int> status = wait_for(child, 5000ms);
        if (!status) kill_and_reap(child);
        ASSERT_TRUE(status.has_value() && WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.status);
        const std::string got = read_file(out_path), errors = read_file(err_path);
        // rfind with position 0 can match at the very start and nowhere else, which makes it a
        // "starts with" test.
        EXPECT_EQ(got.rfind(c.out_starts, 0), 0u) << got;
        // The prefix test would let extra text through; for --version the whole output has to
        // match, even with other options before it.
        if (c.arguments.back() == "--version") {
            EXPECT_EQ(got, version);
        }
        if (*c.err_has) {
            EXPECT_NE(errors.find(c.err_has), std::string::npos) << errors;
        } else {
            EXPECT_EQ(errors, "");
        }
    }
}

// ---------------------------------------------------------------- in a window

struct WindowRun : ::testing::Test {
    std::string xvfb, xdotool;
    // TearDown takes a pid above 0 as the sign that a server was started.
    Child server;
    std::string display;
    TempDir dir;
    // -1 marks a descriptor that was not opened. TearDown also runs after SetUp has skipped or
    // failed part way, so it needs to tell the two apart.
    int master = -1;
    int slave = -1; // kept open so that its settings can be read after the end
    std::string slave_name;

    void SetUp() override {
        if (!executable(kMusicshow)) GTEST_SKIP() << "musicshow not built (MUSICSHOW_SDL=OFF)";
        xvfb = find_in_path("Xvfb");
        xdotool = find_in_path("xdotool");
        if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb or xdotool not installed";
        ASSERT_FALSE(dir.path.empty());

        // Xvfb picks a free display and tells its number once it is ready.
        int fds[2];
        // Both ends start as close-on-exec; the write end then has the flag cleared, so that its
        // number stays valid inside Xvfb, which gets it as the -displayfd argument.
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::fcntl(fds[1], F_SETFD, 0); // Xvfb writes to it
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        server = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24",
                        "-nolisten", "tcp"},
                       {}, null, null, null);
        ::close(null);
        ::close(fds[1]);
        // The test's own write end is closed by now. If Xvfb exits early, no writer is left and
        // the pipe reaches its end.
        std::string number = read_until(fds[0], "\n", 10000ms);
        ::close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start";
        // Drops the newline and adds the colon: "7\n" becomes display ":7".
        display = ":" + number.substr(0, number.find('\n'));

        // O_NOCTTY keeps the pseudo-terminal from becoming the test's own controlling terminal; it
        // is meant to be the show's.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        // The slave side can be opened once grantpt and unlockpt have both succeeded, so they come
        // before the open below.
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        slave_name = ::ptsname(master);
        slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(slave, 0);
    }

    void TearDown() override {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
        if (server.pid > 0) {
            ::kill(server.pid, SIGTERM);
            // SIGTERM gives Xvfb five seconds to end by itself before it is killed.
            if (!wait_for(server, 5000ms)) kill_and_reap(server);
        }
    }

    // Sound goes through SDL's disk driver into a file in the test's directory, so no sound device
    // is needed.
    std::vector<std::string> environment() const {
        return {"DISPLAY=" + display, "SDL_AUDIODRIVER=disk",
                "SDL_DISKAUDIOFILE=" + dir.path + "/sound.raw", "SDL_VIDEODRIVER"};
    }

    // The id of musicshow's visible window, once it is there.
    std::string wait_for_window() {
        std::vector<std::string> env = {"DISPLAY=" + display};
        auto deadline = Clock::now() + 10s;
        while (Clock::now() < deadline) {
            std::string id =
                run_output({xdotool, "search", "--onlyvisible", "--name", "^show$"}, env);
            // xdotool prints one id a line. The newline shows that a line is complete, and the
            // first id is taken if there are several.
            if (!id.empty() && id.find('\n') != std::string::npos)
                return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(50ms);
        }
        // An empty string tells the caller that the time ran out.
        return "";
    }
};

// The values index the name table in ending_name, so the two must keep the same order.
enum class Ending { WindowKey, CtrlC, Sigterm };

struct EndingCase {
    Ending ending;
    // The exit status that the program itself must return; being killed by a signal does not
    // count, as the test checks WIFEXITED first.
    int status;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter in place
// of raw bytes.
void PrintTo(const EndingCase& c, std::ostream* os) {
    *os << "ending " << int(c.ending);
}

class WindowEnding : public WindowRun, public ::testing::WithParamInterface<EndingCase> {};

// The menu is answered through the terminal, the window appears, and the show ends;
// in every case the terminal has its settings back.
TEST_P(WindowEnding, EndsWithStatusAndTerminalRestored) {
    // Taken before the show starts, as the reference for the comparison at the end.
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    std::string err_path = dir.path + "/stderr.txt";
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child show = spawn({make_show(dir.path)}, environment(), -1, -1, err, slave_name.c_str());
    ::close(err);

    // This text closes the menu's last line, so once it has arrived the whole menu has been
    // printed and a key can be sent.
    std::string console = read_until(master, "less than 20mhz)", 10000ms);
    ASSERT_NE(console.find("Music player (V1.03) by Velkor"), std::string::npos)
        << console << read_file(err_path);
    termios running{};
    ASSERT_EQ(::tcgetattr(slave, &running), 0);
    EXPECT_EQ(running.c_lflag & (ICANON | ECHO), 0u) << "raw, without echo, while it runs";
    ASSERT_EQ(::write(master, "3", 1), 1);

    std::string window = wait_for_window();
    if (window.empty()) kill_and_reap(show);
    ASSERT_FALSE(window.empty()) << "no window appeared\n" << read_file(err_path);

    switch (GetParam().ending) {
    // windowfocus --sync waits until the window has the focus, so the key cannot arrive too early;
    // timeout bounds that wait to ten seconds.
    case Ending::WindowKey: {
        std::vector<std::string> env = {"DISPLAY=" + display};
        run_output(
            {"/usr/bin/timeout", "10", xdotool, "windowfocus", "--sync", window, "key", "space"},
            env);
        break;
    }
    case Ending::CtrlC:
        // Byte 3 is what a terminal sends for Ctrl-C; written to the master, it arrives as if
        // typed.
        ASSERT_EQ(::write(master, "\x03", 1), 1);
        break;
    case Ending::Sigterm:
        ::kill(show.pid, SIGTERM);
        break;
    }

    std::optional<int> status = wait_for(show, 10000ms);
    if (!status) kill_and_reap(show);
    ASSERT_TRUE(status.has_value()) << "musicshow did not end\n" << read_file(err_path);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), GetParam().status) << read_file(err_path);
    termios after{};
    // Works after the show has gone because the fixture still holds the slave open.
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_TRUE(same_termios(before, after)) << "terminal settings not restored";
}

std::string ending_name(const ::testing::TestParamInfo<EndingCase>& info) {
    constexpr const char* names[] = {"KeyInWindow", "CtrlC", "Sigterm"};
    return names[int(info.param.ending)];
}

// 130 is 128 + 2 (SIGINT) and 143 is 128 + 15 (SIGTERM), the shell's convention for a program
// ended by a signal. Here they are ordinary exit statuses.
INSTANTIATE_TEST_SUITE_P(Musicshow, WindowEnding,
                         ::testing::Values(EndingCase{Ending::WindowKey, 0},
                                           EndingCase{Ending::CtrlC, 130},
                                           EndingCase{Ending::Sigterm, 143}),
                         ending_name);

// ---------------------------------------------------------------- keys from a pipe

struct PipeCase {
    const char* input;
    int status;
    // Whether the line about standard input having ended must appear on standard error; when
    // false, it must be absent.
    bool message;
    std::vector<std::string> options;
};

void PrintTo(const PipeCase& c, std::ostream* os) {
    *os << "input \"" << c.input << "\"";
}

class PipeInput : public ::testing::TestWithParam<PipeCase> {};

// Without a display: "3x" chooses and ends the show; input that ends at the menu,
// where no key can come any more, ends the program with a message.
TEST_P(PipeInput, AnswersOrEndsAtEndOfInput) {
    if (!executable(kMusicshow)) GTEST_SKIP() << "musicshow not built (MUSICSHOW_SDL=OFF)";
    TempDir dir;
    int in[2];
    // Close-on-exec keeps the write end out of the child. If the child held a copy, its input
    // would never reach its end.
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    std::string err_path = dir.path + "/stderr.txt";
    std::string out_path = dir.path + "/stdout.txt";
    int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> argv{make_show(dir.path)};
    argv.insert(argv.end(), GetParam().options.begin(), GetParam().options.end());
    Child show = spawn(argv,
                       {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR", "SDL_VIDEODRIVER",
                        "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + dir.path + "/sound.raw"},
                       in[0], out, err);
    ::close(in[0]);
    ::close(err);
    ::close(out);
    std::string input = GetParam().input;
    // The few bytes fit in the pipe's buffer, so the write does not wait for the child to read.
    // For the empty case 0 equals 0.
    ASSERT_EQ(::write(in[1], input.data(), input.size()), ssize_t(input.size()));
    ::close(in[1]);
    std::optional<int> status = wait_for(show, 10000ms);
    if (!status) kill_and_reap(show);
    ASSERT_TRUE(status.has_value()) << "musicshow did not end";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), GetParam().status);
    EXPECT_EQ(read_file(out_path).rfind("Music player (V1.03) by Velkor\n", 0), 0u);
    const std::string errors = read_file(err_path);
    // Ends with a newline because lines_of keeps them, and the search below compares whole lines.
    const std::string ended = "musicshow: standard input ended while waiting for a key, and no "
                              "window is open to give one\n";
    const std::vector<std::string> lines = lines_of(errors);
    const bool message = std::find(lines.begin(), lines.end(), ended) != lines.end();
    EXPECT_EQ(message, GetParam().message) << errors;
    // Only the program's own lines: nothing of the libraries under SDL. (SDL's disk
    // audio driver, which the test asks for, announces itself with CRITICAL lines.)
    for (const std::string& line : lines) {
        if (line.rfind("CRITICAL: ", 0) == 0) continue;
        EXPECT_EQ(line.rfind("musicshow: ", 0), 0u) << line;
    }
}

std::string pipe_case_name(const ::testing::TestParamInfo<PipeCase>& info) {
    constexpr const char* names[] = {"ChoiceAndKey",      "Empty",         "NoChoiceThenEnd",
                                     "SpeakerUnfiltered", "ChoiceThenEnd", "SoundChoiceThenEnd",
                                     "ExtendedKeyThenEnd"};
    // Names go by position, so this table must follow the order of the PipeCase values below; a
    // new case needs a name at the same place.
    return names[info.index];
}

// Input that ends after the menu key leaves the show waiting for a key that cannot
// come: it ends as at the menu.
INSTANTIATE_TEST_SUITE_P(Musicshow, PipeInput,
                         ::testing::Values(PipeCase{"3x", 0, false}, PipeCase{"", 1, true},
                                           PipeCase{"qz\n", 1, true},
                                           PipeCase{"2x", 0, false, {"--speaker-filter=off"}},
                                           PipeCase{"3", 1, true}, PipeCase{"1", 1, true},
                                           PipeCase{"\x1b[A3", 1, true}),
                         pipe_case_name);

} // namespace
