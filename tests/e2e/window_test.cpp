// musicshow as a file manager starts it: no terminal, standard input at its end, a
// window under Xvfb. The window shows the menu in text mode before any key, a key in
// the window starts the show, the picture is on screen, and a key ends it. The
// window's pixels are read back with ffmpeg's X11 grabber.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "pc/pc.h"
#include "pc/screen_picture.h"
#include "pc/text_screen.h"
#include "support/png_files.h"
#include "support/processes.h"
#include "support/show_files.h"

namespace {

using namespace std::chrono_literals;
using test_support::Child;
using test_support::find_in_path;
using test_support::kill_and_reap;
using test_support::run_output;
using test_support::wait_for;

const std::string kMusicshow = std::string(MUSICSHOW_BINARY_DIR) + "/musicshow";
constexpr const char* kMenu = "Music player (V1.03) by Velkor\n\n 1 - Sound Blaster\n 2 - "
                              "Tweter/beeper/Pc Speaker\n 3 - No sound(slow AT,less than 20mhz)\n";

std::string text_of(const std::string& path) {
    const test_support::Bytes bytes = test_support::read_file(path);
    return std::string(bytes.begin(), bytes.end());
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* at(int x, int y) const {
        return rgb.data() + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3;
    }
};

Image read_png(const std::string& path) {
    Image image;
    image.rgb = test_support::read_png_rgb(path, image.width, image.height);
    return image;
}

// The text screen that the menu makes, as RGB: what the window must show of it.
Image menu_picture() {
    struct Quiet : pc::Host {
        pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
        void on_poll(pc::Pc&, pc::Poll) override {}
        void wait_key(pc::Pc&) override {}
        void console_write(const char*, std::size_t) override {}
    } host;
    pc::Pc machine(host);
    machine.console_write(kMenu);
    Image image{pc::kTextPictureWidth, pc::kTextPictureHeight, {}};
    std::vector<uint8_t> pixels(std::size_t(image.width) * std::size_t(image.height));
    pc::text_screen_picture(machine.text_screen(), pixels.data());
    for (uint8_t p : pixels)
        for (int c = 0; c < 3; ++c)
            image.rgb.push_back(pc::dac_to_8bit(pc::TextColours[3 * p + c]));
    return image;
}

struct WindowFromFileManager : ::testing::Test {
    test_support::XServer x;
    std::string xdotool, ffmpeg, dir;

    void SetUp() override {
        if (!test_support::executable(kMusicshow)) GTEST_SKIP() << "musicshow not built";
        xdotool = find_in_path("xdotool");
        ffmpeg = find_in_path("ffmpeg");
        if (xdotool.empty() || ffmpeg.empty() || !x.start())
            GTEST_SKIP() << "Xvfb, xdotool or ffmpeg not installed";
        char name[] = "/tmp/musicshow-window-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override {
        if (!dir.empty()) std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::vector<std::string> env() const { return {"DISPLAY=" + x.display}; }

    std::string visible_window(const std::string& title, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            std::string id = run_output(
                {xdotool, "search", "--onlyvisible", "--name", "^" + title + "$"}, env());
            if (id.find('\n') != std::string::npos) return id.substr(0, id.find('\n'));
            std::this_thread::sleep_for(20ms);
        }
        return "";
    }
    // The window's pixels (720 x 540 at its place on the screen).
    Image grab(const std::string& window, const std::string& name) {
        const std::string geometry =
            run_output({xdotool, "getwindowgeometry", "--shell", window}, env());
        int x0 = 0, y0 = 0;
        std::sscanf(geometry.c_str(), "WINDOW=%*d\nX=%d\nY=%d", &x0, &y0);
        const std::string path = dir + "/" + name + ".png";
        int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        Child c =
            test_support::spawn({{ffmpeg, "-loglevel", "error", "-y", "-f", "x11grab",
                                  "-draw_mouse", "0", "-video_size", "720x540", "-i",
                                  x.display + "+" + std::to_string(x0) + "," + std::to_string(y0),
                                  "-frames:v", "1", path},
                                 env(),
                                 null,
                                 null,
                                 null,
                                 "",
                                 ""});
        ::close(null);
        if (!wait_for(c, 10000ms)) kill_and_reap(c);
        return read_png(path);
    }
    void key(const std::string& window, const std::string& name) {
        run_output(
            {"/usr/bin/timeout", "10", xdotool, "windowfocus", "--sync", window, "key", name},
            env());
    }
};

TEST_F(WindowFromFileManager, ShowsTheMenuPlaysAndEnds) {
    const std::string show = test_support::write_show(dir + "/party", kMusicshow,
                                                      test_support::plain_show_block("nosong.stm"));
    const std::string out = dir + "/stdout.txt", err = dir + "/stderr.txt";
    int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child child =
        test_support::spawn({{show},
                             {"DISPLAY=" + x.display, "SDL_AUDIODRIVER=disk",
                              "SDL_DISKAUDIOFILE=" + dir + "/sound.raw", "SDL_VIDEODRIVER"},
                             null,
                             out_fd,
                             err_fd,
                             "",
                             ""});
    ::close(null);
    ::close(out_fd);
    ::close(err_fd);

    // Mapped before any key, named for the show, and still there with standard input
    // at its end.
    const std::string window = visible_window("party", 10000ms);
    if (window.empty()) kill_and_reap(child);
    ASSERT_FALSE(window.empty()) << text_of(err);
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(wait_for(child, 0ms).has_value()) << "ended at the end of standard input";

    // The menu's text screen, pixel for pixel: at 720 x 540, one window pixel a pixel
    // of the screen, centred.
    // A loaded machine may grab the window before it is drawn: look again a few times.
    const Image want = menu_picture();
    int differ = -1, lit = 0;
    for (int attempt = 0; attempt < 20 && differ != 0; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(250ms);
        const Image menu = grab(window, "menu");
        ASSERT_EQ(menu.width, 720) << "no grab of the window";
        differ = lit = 0;
        for (int y = 0; y < want.height; ++y)
            for (int x = 0; x < want.width; ++x) {
                differ += std::memcmp(menu.at(x, y + 70), want.at(x, y), 3) != 0;
                lit += want.at(x, y)[0] != 0;
            }
    }
    EXPECT_GT(lit, 1000);
    EXPECT_EQ(differ, 0) << "of " << want.width * want.height << " pixels";

    // A key in the window chooses; the picture comes.
    key(window, "3");
    std::this_thread::sleep_for(700ms);
    // The screenshot key gives the screen's 320 x 200; the window shows it at 2 x 2
    // across 640 x 400 (the parts that do not move between the two are the same).
    key(window, "F12");
    const std::string shot_path = dir + "/party-1.png";
    for (int i = 0; i < 100 && ::access(shot_path.c_str(), R_OK) != 0; ++i)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(100ms);
    const Image shot = read_png(shot_path);
    ASSERT_EQ(shot.width, 320) << text_of(err);
    ASSERT_EQ(shot.height, 200);
    int same = 0, black = 0;
    for (int attempt = 0; attempt < 20 && same <= 320 * 200 / 2; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(250ms);
        const Image picture = grab(window, "picture");
        ASSERT_EQ(picture.width, 720);
        same = black = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                same += std::memcmp(picture.at(40 + 2 * x, 70 + 2 * y), shot.at(x, y), 3) == 0;
                black += shot.at(x, y)[0] == 0 && shot.at(x, y)[1] == 0 && shot.at(x, y)[2] == 0;
            }
    }
    EXPECT_GT(same, 320 * 200 / 2) << "the window does not show the screen's picture";
    EXPECT_LT(black, 320 * 200 / 2) << "the picture is black";

    // F11 is the host's: the show goes on. Then any key ends it, with status 0.
    key(window, "F11");
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(wait_for(child, 0ms).has_value()) << "F11 ended the show";
    // A burst of changes of full screen, which no window manager answers here, holds
    // up neither the show nor the key that ends it (each change that SDL carries out
    // waits 0.1 s for an answer: 40 of them would take 4 s).
    const auto burst = std::chrono::steady_clock::now();
    std::vector<std::string> toggles = {"/usr/bin/timeout", "10",   xdotool, "windowfocus",
                                        "--sync",           window, "key"};
    toggles.insert(toggles.end(), 40, "alt+Return");
    run_output(toggles, env());
    key(window, "space");
    std::optional<int> status = wait_for(child, 10000ms);
    if (!status) kill_and_reap(child);
    ASSERT_TRUE(status.has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - burst, 3000ms) << "full screen held up the end";
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << text_of(err);
    // The console's bytes as ever, and one line for the screenshot.
    EXPECT_EQ(text_of(out), kMenu);
    EXPECT_NE(text_of(err).find("musicshow: screenshot " + shot_path + " (320 x 200)\n"),
              std::string::npos)
        << text_of(err);
}

// A window that another client kills ends the show in its own words, with status 1.
TEST_F(WindowFromFileManager, AWindowKilledByAnotherClientIsSaidSo) {
    const std::string show = test_support::write_show(dir + "/party", kMusicshow,
                                                      test_support::plain_show_block("nosong.stm"));
    const std::string err = dir + "/stderr.txt";
    int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Child child = test_support::spawn(
        {{show}, {"DISPLAY=" + x.display, "SDL_AUDIODRIVER=dummy"}, null, null, err_fd, "", ""});
    ::close(null);
    ::close(err_fd);
    const std::string window = visible_window("party", 10000ms);
    if (window.empty()) kill_and_reap(child);
    ASSERT_FALSE(window.empty()) << text_of(err);
    key(window, "3");
    run_output({"/usr/bin/timeout", "10", xdotool, "windowkill", window}, env());
    std::optional<int> status = wait_for(child, 10000ms);
    if (!status) kill_and_reap(child);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    EXPECT_EQ(text_of(err), "musicshow: the window's display went away (another program closed "
                            "the window, or the X server ended)\n");
}

} // namespace
