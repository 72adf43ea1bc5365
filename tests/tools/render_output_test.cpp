// Where render's files go: through links, into devices and FIFOs, never over a folder,
// a user's files beside, or a folder that cannot be written; and what a signal leaves.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/song_builder.h"
#include "showtool.h"
#include "support/output_places.h"
#include "support/processes.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ts::Bytes;

// A song that sounds from its first row on and plays for ever.
Bytes song_bytes() {
    // The wave flips between -90 at even places and 90 at odd ones, so the sample is loud from its
    // first byte and a render of this song is never mistaken for silence.
    songtest::SongBuilder song(1);
    std::vector<int8_t> wave(64);
    for (std::size_t i = 0; i < wave.size(); ++i) wave[i] = int8_t(i % 2 ? 90 : -90);
    song.sample(1, wave, 64, 8448, 0, 64);
    song.cell(0, 0, 0, songtest::Cell{0x20, 1, 64});
    return song.bytes();
}

using Said = ts::Ran;

Said render(const showtool::Args& args) {
    return ts::run_showtool("render", args);
}

// A directory iterator gives names in no set order, so they are sorted before being compared with
// a list. Names that begin with a dot are listed too, which is how a temporary file left behind
// would be found.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RenderOutput, ThroughALinkIntoADeviceOrAFifoAndNeverOverAFolder) {
    ts::ScratchDir dir;
    const std::string song = dir.file("song.stm");
    ts::write_file(song, song_bytes());
    // Each run differs only in the name given to --dsp, so what arrives at any destination can be
    // compared byte for byte with the plain file.
    auto args = [&](const std::string& dsp) {
        return showtool::Args{"--song", song, "--seconds", "1", "--dsp", dsp};
    };
    ASSERT_EQ(render(args(dir.file("plain.wav"))).status, 0);
    const Bytes plain = ts::read_file(dir.file("plain.wav"));
    // One second is 9039 sound bytes, 1193180 / 132 rounded down, and 44 of header: 9083 in all. A
    // render that wrote only the header would fail here, before plain is used as the measure.
    ASSERT_GT(plain.size(), 9000u);

    // A link not yet leading anywhere: the file it names is made, the link stays.
    fs::create_symlink("target.wav", dir.file("link.wav"));
    // The link's target is a relative name, resolved from the link's own folder, so target.wav
    // appears in dir.
    ASSERT_EQ(render(args(dir.file("link.wav"))).status, 0);
    EXPECT_TRUE(ts::is_link(dir.file("link.wav")));
    EXPECT_EQ(ts::read_file(dir.file("target.wav")), plain);

    // A user's files of names like the temporary's are left alone.
    ts::write_file(dir.file("x.wav.part"), Bytes{1});
    // The two files hold different bytes, 1 and 2, so one overwritten by the other would be
    // noticed as well.
    ts::write_file(dir.file(".x.wav.part"), Bytes{2});
    ASSERT_EQ(render(args(dir.file("x.wav"))).status, 0);
    EXPECT_EQ(ts::read_file(dir.file("x.wav.part")), Bytes{1});
    EXPECT_EQ(ts::read_file(dir.file(".x.wav.part")), Bytes{2});

    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    {
        // The reader has to be there before the render starts: opening a FIFO for writing waits
        // for a reader, or fails without one.
        ts::FifoReader reader(dir.file("fifo"));
        EXPECT_EQ(render(args(dir.file("fifo"))).status, 0);
        EXPECT_EQ(reader.wait(), plain); // the header first, though its sizes come last
    }
    // A render that renamed a finished file onto the name would leave a regular file here; this
    // shows that it wrote into the FIFO itself.
    EXPECT_TRUE(ts::is_fifo(dir.file("fifo")));
    // An empty name means that no null device could be had, and the device part is then passed
    // over.
    const std::string null = ts::null_device(dir);
    if (!null.empty()) {
        EXPECT_EQ(render(args(null)).status, 0);
        EXPECT_TRUE(ts::is_character_device(null));
    }

    fs::create_directory(dir.path / "folder");
    const Said said = render(args(dir.file("folder")));
    EXPECT_EQ(said.status, 1);
    EXPECT_EQ(said.err,
              "showtool render: cannot write '" + dir.file("folder") + "': Is a directory\n");
    EXPECT_TRUE(fs::is_empty(dir.path / "folder"));

    // The whole listing is compared, so a temporary file left by any of the renders above fails
    // the test under its own name.
    std::vector<std::string> names = {".x.wav.part", "fifo",      "folder",
                                      "link.wav",    "plain.wav", "song.stm",
                                      "target.wav",  "x.wav",     "x.wav.part"};
    // Finding the folder's path at position 0 means that the device was made inside dir, where it
    // adds a name to the listing; one that lies elsewhere does not.
    if (null.rfind(dir.path.string(), 0) == 0) names.push_back("null");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names_in(dir.path), names);
}

TEST(RenderOutput, AReadOnlyFolderIsToldAndLeftAsItWas) {
    // The callback puts the song and the old file in, as they have to be written while the folder
    // still takes files.
    ts::ReadOnlyFolder folder([](const fs::path& p) {
        ts::write_file((p / "song.stm").string(), song_bytes());
        ts::write_file((p / "old.wav").string(), Bytes(10, 5));
    });
    if (folder.path.empty()) GTEST_SKIP() << "root ignores modes, and no tmpfs can be mounted";
    // Both cases matter: old.wav is there to be replaced, and new.wav would have to be created.
    for (const char* name : {"old.wav", "new.wav"}) {
        const std::string out = (folder.path / name).string();
        const Said said =
            render({"--song", (folder.path / "song.stm").string(), "--seconds", "1", "--wav", out});
        EXPECT_EQ(said.status, 1);
        EXPECT_EQ(said.err, "showtool render: cannot write '" + out + "': " + folder.reason + "\n");
    }
    EXPECT_EQ(ts::read_file((folder.path / "old.wav").string()), Bytes(10, 5));
    EXPECT_EQ(names_in(folder.path), (std::vector<std::string>{"old.wav", "song.stm"}));
}

TEST(RenderOutput, AFullDiskIsToldAndLeavesNoFile) {
    // Ten seconds of 16-bit sound at 48000 Hz take 960,000 bytes, nearly fifteen times this 64 KiB
    // disk, so the space runs out in the middle of writing.
    ts::SmallDisk disk("size=64k");
    if (!disk.mounted) GTEST_SKIP() << "no file system of the test's own (it needs root)";
    // The song is kept off the small disk, so that the disk must be quite empty again at the end.
    ts::ScratchDir dir;
    ts::write_file(dir.file("song.stm"), song_bytes());
    const std::string out = disk.dir.file("x.wav");
    const Said said = render({"--song", dir.file("song.stm"), "--seconds", "10", "--wav", out});
    EXPECT_EQ(said.status, 1);
    EXPECT_EQ(said.err, "showtool render: cannot write '" + out + "': No space left on device\n");
    EXPECT_TRUE(fs::is_empty(disk.dir.path));
}

// The real showtool, ended by a signal while it writes: the signal ends it as it would
// have (status and all), and no temporary file stays, for a song's sound and for a
// show's frames written on threads of their own.
TEST(RenderOutput, ASignalThatEndsTheRenderLeavesNoTemporaryFile) {
    const std::string showtool = std::string(MUSICSHOW_BINARY_DIR) + "/showtool";
    if (!ts::executable(showtool)) GTEST_SKIP() << "no showtool built at " << showtool;
    // Resource limits are inherited, so setting this in the test process covers every showtool
    // started below.
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core); // SIGQUIT's and SIGXCPU's cores
    ts::ScratchDir dir;
    ts::write_file(dir.file("song.stm"), song_bytes());
    {
        ts::write_file(dir.file("player"), Bytes(3000, 0x90));
        ts::write_file(dir.file("picture.gif"), ts::small_picture_gif());
        ASSERT_EQ(ts::run_showtool("pack", {"--player", dir.file("player"), "--picture",
                                            dir.file("picture.gif"), "--song", "song.stm", "--text",
                                            std::string(40, 'A'), "-o", dir.file("show")})
                      .status,
                  0);
    }
    // With show set, the case renders the packed show with frames and sound; without it, the song
    // alone.
    struct Case {
        int signal;
        bool show;
    };
    // Each of these signals ends a process by default, so the status must name the very signal
    // that was sent.
    const Case cases[] = {
        {SIGTERM, false}, {SIGINT, false},  {SIGHUP, false},       {SIGQUIT, false},
        {SIGPIPE, false}, {SIGUSR1, false}, {SIGUSR2, false},      {SIGALRM, false},
        {SIGXCPU, false}, {SIGTERM, true},  {SIGRTMIN + 3, false}, {SIGINT, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.show ? " (show)" : " (song)"));
        const std::string out = dir.file("out");
        fs::create_directory(out);
        std::vector<std::string> argv = {showtool, "render"};
        if (c.show)
            argv.insert(argv.end(), {dir.file("show"), "--frames", out + "/frames"});
        else
            argv.insert(argv.end(), {"--song", dir.file("song.stm")});
        // An hour of mix is about 345 MB, far more than is written before the signal comes, so the
        // render cannot finish first.
        argv.insert(argv.end(), {"--seconds", "3600", "--wav", out + "/x.wav"});
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        ts::Child child = ts::spawn({argv, {}, null, null, null, dir.path.string(), ""});
        ::close(null);
        // Kill it once its sound has begun to go into the temporary file.
        const auto deadline = ts::SteadyClock::now() + 20s;
        bool writing = false;
        // A temporary file that exists but is still empty does not count: the signal is to arrive
        // when there is something to clean up.
        while (!writing && ts::SteadyClock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(out, ec))
                if (e.path().filename().string().rfind(".x.wav.", 0) == 0 &&
                    fs::file_size(e.path(), ec) > 0)
                    writing = true;
        }
        // A failure here does not leave the test, so the child is still sent its signal and waited
        // for.
        EXPECT_TRUE(writing) << "no temporary file was written";
        if (c.show) {
            EXPECT_FALSE(fs::is_empty(out + "/frames")) << "no frame was written";
        }
        ::kill(child.pid, c.signal);
        const std::optional<int> status = ts::wait_for(child, 20000ms);
        // The assertion that follows returns from the test, so a child that outlived the signal
        // has to be killed and reaped before it.
        if (!status) ts::kill_and_reap(child);
        ASSERT_TRUE(status.has_value()) << "the signal did not end it";
        // A program that caught the signal and then exited with a number would not pass, as
        // WIFSIGNALED is false for a normal exit.
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal) << *status;
        // The search goes into the frames folder too, since frames can leave temporary files of
        // their own.
        for (const auto& e : fs::recursive_directory_iterator(out))
            EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
        EXPECT_FALSE(fs::exists(out + "/x.wav"));
        // The next case creates this folder anew and must not take an earlier file for its own.
        fs::remove_all(out);
    }
    EXPECT_EQ(names_in(dir.path),
              (std::vector<std::string>{"picture.gif", "player", "show", "song.stm"}));
}

} // namespace
