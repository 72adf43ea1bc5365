// showtool render SHOW --video: the show and its sound through ffmpeg into one file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "demo/demo.h"
#include "render/video.h"
#include "showtool.h"
#include "support/output_places.h"
#include "support/processes.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

// The starter kit packed into a show, in a scratch folder entered while the test runs.
struct VideoDir {
    ts::ScratchDir dir;
    fs::path was = fs::current_path();
    VideoDir() {
        ts::write_file(dir.file("player"), ts::Bytes(4000, 0x90));
        ts::write_file(dir.file("picture.gif"), showtool::demo_picture());
        ts::write_file(dir.file("demo.stm"), showtool::demo_song());
        fs::current_path(dir.path);
        EXPECT_EQ(
            ts::run_showtool("pack", {"--player", "player", "--picture", "picture.gif", "--text",
                                      showtool::demo_text(), "--song", "demo.stm", "-o", "show"})
                .status,
            0);
    }
    ~VideoDir() { fs::current_path(was); }
};

using Output = ts::Ran;

Output render(const showtool::Args& args) {
    return ts::run_showtool("render", args);
}

// What ffprobe says of a file's streams, one "codec_type,codec_name,width,height" line
// each, and its duration.
std::string probe(const std::string& path) {
    const std::string command = "ffprobe -v error -show_entries "
                                "stream=codec_type,codec_name,width,height:format=duration "
                                "-of csv=p=0 'file:" +
                                path + "' 2>&1";
    std::string out;
    if (std::FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p)) out += buffer;
        ::pclose(p);
    }
    return out;
}

TEST(Video, WithoutFfmpegTheMessageAndStatus2) {
    VideoDir d;
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    fs::create_directories(d.dir.file("empty"));
    ::setenv("PATH", d.dir.file("empty").c_str(), 1);
    const Output o = render({"show", "--seconds", "1", "--video", "show.mp4"});
    ::setenv("PATH", path.c_str(), 1);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("--video needs the ffmpeg program, which is not installed"),
              std::string::npos)
        << o.err;
    EXPECT_FALSE(fs::exists("show.mp4"));
}

TEST(Video, NamesThatTheRenderRefuses) {
    VideoDir d;
    struct Case {
        showtool::Args args;
        const char* says;
    };
    fs::copy_file("show", "show.mp4");
    const Case cases[] = {
        {{"show", "--video", "show.avi"}, "does not end in .mp4 or .webm"},
        {{"show.mp4", "--video", "./show.mp4"}, "will not write over the show"},
        {{"show", "--video", "a.mp4", "--wav", "a.mp4"}, "two outputs name the same file"},
        {{"show", "--fps", "30", "--wav", "a.wav"}, "--fps is the video's"},
        {{"show", "--video", "a.webm", "--fps", "71"}, "1 to 70"},
    };
    for (const Case& c : cases) {
        showtool::Args args = c.args;
        args.insert(args.end(), {"--seconds", "1"});
        const Output o = render(args);
        EXPECT_EQ(o.status, 2) << c.says;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    }
    EXPECT_EQ(ts::read_file("show.mp4"), ts::read_file("show")) << "the show is as it was";
}

// Names that ffmpeg would take for options or protocols are files all the same.
TEST(Video, Mp4AndWebmWithTheirSoundUnderAnyName) {
    if (showtool::find_on_path("ffmpeg").empty() || showtool::find_on_path("ffprobe").empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    VideoDir d;
    struct Case {
        std::string name;
        std::vector<std::string> more;
        const char* streams;
    };
    const Case cases[] = {
        {"-y.mp4", {}, "h264,video,960,720\naac,audio\n"},
        {"pipe:1.webm", {"--fps", "25"}, "vp9,video,960,720\nopus,audio\n"},
    };
    for (const Case& c : cases) {
        showtool::Args args = {"show", "--seconds", "1.5", "--video", c.name};
        args.insert(args.end(), c.more.begin(), c.more.end());
        const Output o = render(args);
        ASSERT_EQ(o.status, 0) << o.err;
        // Done, it says so in one line.
        EXPECT_EQ(o.err, "showtool render: wrote " + c.name + " (1.5 s of video with its sound)\n");
        const std::string said = probe(d.dir.file(c.name));
        EXPECT_EQ(said.substr(0, std::string(c.streams).size()), c.streams) << said;
        const double seconds = std::atof(said.substr(std::string(c.streams).size()).c_str());
        EXPECT_NEAR(seconds, 1.5, 0.1) << said;
    }
    // Nothing left behind but the videos.
    for (const auto& e : fs::directory_iterator(d.dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// A link's target is written and the link stays; a folder is refused before ffmpeg
// starts; a device is written into.
TEST(Video, ThroughALinkIntoADeviceAndNeverOverAFolder) {
    if (showtool::find_on_path("ffmpeg").empty() || showtool::find_on_path("ffprobe").empty())
        GTEST_SKIP() << "ffmpeg is not installed";
    VideoDir d;
    fs::create_symlink("target.mp4", "link.mp4");
    Output o = render({"show", "--seconds", "0.5", "--video", "link.mp4"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_TRUE(fs::is_symlink("link.mp4"));
    EXPECT_EQ(probe(d.dir.file("target.mp4")).substr(0, 19), "h264,video,960,720\n");

    fs::create_directory("folder.mp4");
    o = render({"show", "--seconds", "0.5", "--video", "folder.mp4"});
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "showtool render: cannot write 'folder.mp4': Is a directory\n");
    EXPECT_TRUE(fs::is_empty("folder.mp4"));

    // A device under a name that says the format.
    const std::string null = ts::null_device(d.dir);
    if (!null.empty()) {
        fs::create_symlink(null, "null.mp4");
        o = render({"show", "--seconds", "0.5", "--video", "null.mp4"});
        EXPECT_EQ(o.status, 0) << o.err;
        EXPECT_TRUE(ts::is_character_device(null));
    }
    for (const auto& e : fs::directory_iterator(d.dir.path))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
}

// The child that showtool started, once it runs; 0 where none came in time.
pid_t child_of(pid_t parent) {
    const std::string list =
        "/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children";
    const auto deadline = ts::SteadyClock::now() + std::chrono::seconds(20);
    while (ts::SteadyClock::now() < deadline) {
        if (std::FILE* f = std::fopen(list.c_str(), "r")) {
            int pid = 0;
            const bool got = std::fscanf(f, "%d", &pid) == 1;
            std::fclose(f);
            if (got) return pid_t(pid);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 0;
}

// Whether a process has ended (gone, or a zombie that nobody has reaped yet).
bool ended(pid_t pid, std::chrono::milliseconds within) {
    const auto deadline = ts::SteadyClock::now() + within;
    for (;;) {
        char state = 'Z';
        if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
            if (std::fscanf(f, "%*d (%*[^)]) %c", &state) != 1) state = 'Z';
            std::fclose(f);
        }
        if (state == 'Z' || state == 'X') return true;
        if (ts::SteadyClock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A render ended by a signal leaves no file beside its video and no ffmpeg running on:
// one that it can catch ends ffmpeg too; SIGKILL, which it cannot, leaves ffmpeg to
// finish a file that has no name, which goes with it.
TEST(Video, AKilledRenderLeavesNoFileAndNoFfmpeg) {
    const std::string showtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";
    if (!ts::executable(showtool)) GTEST_SKIP() << "no showtool built at " << showtool;
    if (showtool::find_on_path("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed";
    VideoDir d;
    for (const int signal : {SIGTERM, SIGINT, SIGKILL}) {
        SCOPED_TRACE(strsignal(signal));
        fs::create_directory("out");
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ts::Child render =
            ts::spawn({{showtool, "render", "show", "--seconds", "3600", "--video", "out/x.mp4"},
                       {},
                       null,
                       null,
                       null,
                       d.dir.path.string(),
                       ""});
        ::close(null);
        const pid_t ffmpeg = child_of(render.pid);
        ASSERT_NE(ffmpeg, 0) << "ffmpeg did not start";
        std::this_thread::sleep_for(std::chrono::milliseconds(700)); // some video written
        ::kill(render.pid, signal);
        const std::optional<int> status = ts::wait_for(render, std::chrono::milliseconds(20000));
        if (!status) ts::kill_and_reap(render);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == signal) << *status;
        // Ended with it, or at SIGKILL once its input ended (a loaded machine's ffmpeg
        // may take its time to end either way).
        EXPECT_TRUE(ended(ffmpeg, std::chrono::milliseconds(20000)));
        EXPECT_TRUE(fs::is_empty("out")) << fs::directory_iterator("out")->path();
        fs::remove_all("out");
    }
}

} // namespace
