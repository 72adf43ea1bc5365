// The web page in a real browser: the system's chromium, headless, driven by
// browser.mjs over the site that scripts/web.sh builds. Skipped, with a message, where
// the site, node or chromium is missing.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "host/headless.h"
#include "presentation/driver.h"
#include "render/render.h"
#include "showtool.h"
#include "support/png_files.h"
#include "support/real_files.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
using host::seconds;

const fs::path kSite = MUSICSHOW_WEB_SITE;
const fs::path kCorpus = MUSICSHOW_CORPUS;

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    for (std::size_t at = 0; at <= dirs.size();) {
        std::size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        const fs::path candidate = fs::path(dirs.substr(at, end - at)) / program;
        if (::access(candidate.c_str(), X_OK) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Why the browser tests cannot run here, or empty.
std::string missing() {
    if (!fs::exists(kSite / "index.html") || !fs::exists(kSite / "musicshow-core.wasm"))
        return "no web site at " + kSite.string() + " (sh scripts/web.sh builds it)";
    if (!on_path("node")) return "no node on PATH";
    if (!on_path("chromium") && !std::getenv("CHROMIUM")) return "no chromium on PATH";
    return "";
}

// Runs the driver; its status, with what it said on standard error passed through.
int drive(const fs::path& root, const std::string& page, const std::string& steps, int width = 640,
          int height = 480) {
    const std::string w = std::to_string(width), h = std::to_string(height);
    std::vector<std::string> args = {
        "node", MUSICSHOW_WEB_DRIVER, "--root", root.string(), "--page", page, "--width",
        w,      "--height",           h,        "--steps",     steps};
    pid_t child = ::fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The driver's report of the page's console is for a reader of a failure only.
        std::freopen("/dev/null", "w", stdout);
        ::execvp("node", argv.data());
        std::_Exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string js(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

std::string wait_for(const std::string& condition) {
    return R"({"wait": )" + js(condition) + "}";
}

// A driver step that writes the page's expression into a file, as it is or from the
// base64 of its bytes (a typed array).
std::string eval_to(const std::string& expression, const std::string& file, bool bytes = false) {
    if (!bytes) return R"({"eval": )" + js(expression) + R"(, "to": )" + js(file) + "}";
    const std::string base64 =
        "((b) => { b = new Uint8Array(b.buffer, b.byteOffset, b.byteLength); let s = ''; "
        "for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode(...b.subarray(i, i + "
        "8192)); return btoa(s); })(" +
        expression + ")";
    return R"({"eval": )" + js(base64) + R"(, "to": )" + js(file) + R"(, "base64": true})";
}

using test_support::read_png_rgb;

// A folder served to the browser: the site, and the show's files beside it.
struct Served {
    test_support::ScratchDir dir;
    fs::path root = dir.path;
    Served() {
        for (const auto& entry : fs::directory_iterator(kSite))
            if (entry.is_regular_file())
                fs::copy_file(entry.path(), root / entry.path().filename());
    }
};

#define SKIP_WITHOUT_BROWSER()                                                                     \
    do {                                                                                           \
        const std::string why = missing();                                                         \
        if (!why.empty()) GTEST_SKIP() << why;                                                     \
    } while (0)

// A corpus picture packed without a text: nothing then changes its colours, so the
// page's picture must be the headless host's frame, pixel for pixel.
TEST(Browser, APackedShowAtChoice3ShowsTheHeadlessPicture) {
    SKIP_WITHOUT_BROWSER();
    const fs::path picture = test_support::real_picture();
    if (picture.empty()) GTEST_SKIP() << test_support::no_real_file("picture");
    Served site;
    const std::string show = (site.root / "astro").string();
    test_support::write_file((site.root / "stub").string(), {'M', 'Z'});
    const test_support::Ran packed =
        test_support::run_showtool({"pack", "--picture", picture.string(), "--song", "none.stm",
                                    "--player", (site.root / "stub").string(), "-o", show});
    ASSERT_EQ(packed.status, 0) << packed.err;

    host::HeadlessHost headless;
    headless.keys = {{0, '3', 0x04}, {seconds(1), 0x1B, 0x01}};
    headless.frame_times = {seconds(0.5)};
    {
        pc::Pc machine(headless);
        machine.set_arguments({show});
        presentation::Show s;
        auto e = std::make_unique<engine::Engine>();
        pc::run_program([&] { return presentation::main(s, *e, machine); });
    }
    ASSERT_EQ(headless.frames.size(), 1u);
    const std::vector<uint8_t>& want = headless.frames[0].rgb;

    const std::string canvas = site.dir.file("canvas.rgba"), shot = site.dir.file("shot.png");
    ASSERT_EQ(
        drive(
            site.root, "/index.html?show=astro&choice=3&embed=1",
            R"([{"wait": "musicshow.stats.pictures >= 1 && !document.getElementById('screen').hidden"},
                        {"sleep": 300}, )" +
                eval_to("document.getElementById('screen').getContext('2d').getImageData(0, 0, "
                        "320, 200).data",
                        canvas, true) +
                R"(, {"screenshot": )" + js(shot) + "}]"),
        0);
    const std::vector<uint8_t> rgba = test_support::read_file(canvas);
    ASSERT_EQ(rgba.size(), 320u * 200 * 4);
    std::size_t differ = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
        for (int c = 0; c < 3; ++c) differ += rgba[i * 4 + c] != want[i * 3 + c];
    EXPECT_EQ(differ, 0u) << "canvas components unlike the headless frame's";

    // On the screen: 640 x 480, each pixel 2 wide and 2.4 high, sharp; the middle of
    // every pixel has its colour, whose components are 6-bit values widened.
    int width = 0, height = 0;
    const std::vector<uint8_t> png = read_png_rgb(shot, width, height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    differ = 0;
    std::size_t not_6_bit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const int sx = x * 2 + 1, sy = int((y + 0.5) * 2.4);
            for (int c = 0; c < 3; ++c) {
                const uint8_t v = png[(std::size_t(sy) * 640 + sx) * 3 + c];
                differ += v != want[(std::size_t(y) * 320 + x) * 3 + c];
                const int six = (v * 63 + 127) / 255; // the DAC's value, widened as compose does
                not_6_bit += (six * 255 + 31) / 63 != v;
            }
        }
    EXPECT_EQ(not_6_bit, 0u) << "screenshot components that no 6-bit value gives";
    EXPECT_EQ(differ, 0u) << "screenshot unlike the headless frame";
}

// A show packed around a small picture, and its page's folder.
struct SmallShow : Served {
    std::string song_name = "tune.stm";
    SmallShow() {
        test_support::BlockFields fields;
        fields.picture = test_support::small_picture_gif(4);
        fields.name = song_name;
        fields.name_length = uint8_t(song_name.size());
        test_support::write_file(
            (root / "show").string(),
            test_support::attach_block({'M', 'Z'}, test_support::layout_block(fields)));
    }
};

// The menu as the program prints it, a click on its line, and a key that ends the show;
// then the show again, whose sound reaches the worklet as the first one's did.
TEST(Browser, TheMenuTakesAClickAndAKeyEndsTheShow) {
    SKIP_WITHOUT_BROWSER();
    SmallShow site;
    test_support::write_file((site.root / site.song_name).string(), showtool::demo_song());
    const std::string out = site.dir.file("console.txt"), silent = site.dir.file("silent.txt");
    const std::string shown =
        wait_for("!document.getElementById('screen').hidden && musicshow.stats.pictures >= 1");
    const std::string silence = "musicshow.stats.worklet.silent";
    const std::string steps =
        "[" + wait_for("musicshow.console.includes('3 - No sound')") + ", " +
        eval_to("musicshow.console", out) + ", {\"click\": \"#console .choice:nth-of-type(1)\"}, " +
        shown + ", {\"sleep\": 500}, {\"key\": \"Escape\"}, " +
        wait_for("musicshow.ended !== null") + ", {\"click\": \"#again\"}, " +
        wait_for("musicshow.ended === null && musicshow.console.includes('3 - No sound')") +
        ", {\"key\": \"1\"}, " + shown + ", {\"sleep\": 300}, " +
        eval_to("window.before = " + silence, site.dir.file("before.txt")) +
        ", {\"sleep\": 1500}, " + eval_to(silence + " - window.before", silent) + "]";
    ASSERT_EQ(drive(site.root, "/index.html?show=show", steps), 0);
    const std::vector<uint8_t> console = test_support::read_file(out);
    EXPECT_EQ(std::string(console.begin(), console.end()), presentation::kBannerAndMenu);
    const std::vector<uint8_t> s = test_support::read_file(silent);
    const long silent_frames = std::atol(std::string(s.begin(), s.end()).c_str());
    EXPECT_LT(silent_frames, 24000) << "the second show's sound did not reach the worklet";
}

// Words in the page where the show cannot be had, as the program would print them,
// and where the page could not fetch it, where it looked.
TEST(Browser, MissingShowOrSongIsSaidInThePage) {
    SKIP_WITHOUT_BROWSER();
    SmallShow site;
    test_support::write_file((site.root / "notes.txt").string(), {'h', 'i', '\n'});
    struct Case {
        std::string page, words;
    } cases[] = {
        {"/index.html", "no show attached"},
        {"/index.html?show=notes.txt&choice=3", "no show attached to"},
        {"/index.html?show=gone&choice=3", "cannot fetch the show"},
        {"/index.html?show=show&choice=1", "the song 'tune.stm' does not play: not found"},
        {"/index.html?show=show&choice=1&song=notes.txt",
         "the song 'tune.stm' does not play: not a song in this layout"},
    };
    for (const Case& c : cases) {
        const std::string out = site.dir.file("errors.txt");
        ASSERT_EQ(drive(site.root, c.page,
                        "[" + wait_for("musicshow.errors.includes(" + js(c.words) + ")") + ", " +
                            eval_to("musicshow.errors", out) + "]"),
                  0)
            << c.page;
        const std::vector<uint8_t> errors = test_support::read_file(out);
        const std::string text(errors.begin(), errors.end());
        if (c.words.ends_with("not found")) {
            EXPECT_NE(text.find("cannot fetch the song 'tune.stm'"), std::string::npos) << text;
            EXPECT_NE(text.find("404 Not Found"), std::string::npos) << text;
        }
    }
}

// The song played alone in the page: the frames handed to the worklet are the headless
// host's, on each output and with the speaker's cone on and off, and the worklet
// played them on the audio device's clock.
TEST(Browser, TheWorkletIsFedTheHeadlessFrames) {
    SKIP_WITHOUT_BROWSER();
    Served site;
    const fs::path corpus_song = kCorpus / "songs" / "axel_f.stm";
    const fs::path song = site.root / "song.stm";
    if (fs::exists(corpus_song))
        fs::copy_file(corpus_song, song);
    else
        test_support::write_file(song.string(), showtool::demo_song());
    struct Case {
        const char* query;
        uint8_t mode;
        bool speaker_filter;
    } cases[] = {
        {"", engine::kOutputSoundBlaster, true},
        {"&output=speaker", engine::kOutputSpeaker, true},
        {"&output=speaker&speaker-filter=off", engine::kOutputSpeaker, false},
    };
    for (const Case& c : cases) {
        const showtool::SoundTake want =
            showtool::render_song(song.string(), c.mode, seconds(2), true, c.speaker_filter);
        ASSERT_EQ(want.result, 0);
        const std::string frames = site.dir.file("frames.raw"), stats = site.dir.file("stats.txt");
        ASSERT_EQ(
            drive(site.root, std::string("/index.html?song=song.stm&play=2&test=1") + c.query,
                  "[" + wait_for("musicshow.ended !== null && musicshow.stats.worklet !== null") +
                      ", " +
                      eval_to("(() => { const s = musicshow.sound; const all = new "
                              "Int16Array(s.frames); let at = 0; for (const b of s.blocks) { "
                              "all.set(b.frames, at); at += b.frames.length; } return all; })()",
                              frames, true) +
                      ", " +
                      eval_to("[musicshow.sound.first, musicshow.stats.soundStarted, "
                              "musicshow.stats.worklet.played].join(' ')",
                              stats) +
                      "]"),
            0)
            << c.query;
        const std::vector<uint8_t> raw = test_support::read_file(frames);
        const std::vector<uint8_t> s = test_support::read_file(stats);
        const std::string facts(s.begin(), s.end());
        // From frame 0, and the worklet played.
        EXPECT_EQ(facts.substr(0, 7), "0 true ") << c.query << ": " << facts;
        EXPECT_GT(std::atol(facts.substr(7).c_str()), 0) << c.query << ": " << facts;
        ASSERT_GE(raw.size() / 2, want.mix.size() - 1) << c.query;
        std::size_t differ = 0;
        for (std::size_t i = 0; i + 1 < want.mix.size(); ++i)
            differ += int16_t(raw[2 * i] | raw[2 * i + 1] << 8) != want.mix[i];
        EXPECT_EQ(differ, 0u) << c.query;
    }
}

// The folder that 'showtool web' writes plays its show when opened as it is, with its
// song heard: a song beside the show, or one that the show carries.
TEST(Browser, ShowtoolWebsFolderPlaysItsShow) {
    SKIP_WITHOUT_BROWSER();
    for (const bool carried : {false, true}) {
        SCOPED_TRACE(carried ? "the song carried in the show" : "the song beside the show");
        SmallShow kit;
        const fs::path song = kit.root / kit.song_name;
        test_support::write_file(song.string(), showtool::demo_song());
        std::string show = (kit.root / "show").string();
        if (carried) {
            // Packed around the small show's picture, with nothing of the song beside it.
            const fs::path aside = kit.root / "aside";
            fs::create_directories(aside);
            fs::rename(song, aside / kit.song_name);
            test_support::write_file((aside / "picture.gif").string(),
                                     test_support::small_picture_gif(4));
            test_support::write_file((aside / "stub").string(), {'M', 'Z'});
            show = (kit.root / "carrier").string();
            const test_support::Ran packed =
                test_support::run_showtool({"pack", "--picture", (aside / "picture.gif").string(),
                                            "--embed-song", (aside / kit.song_name).string(),
                                            "--player", (aside / "stub").string(), "-o", show});
            ASSERT_EQ(packed.status, 0) << packed.err;
            fs::remove_all(aside);
        }
        const fs::path out = kit.root / "published";
        // The carried one offered for download too: the page links to its archive.
        showtool::Args args = {"web", show, "-o", out.string()};
        if (carried) args.push_back("--download");
        const test_support::Ran web = test_support::run_showtool(args);
        ASSERT_EQ(web.status, 0) << web.err;
        const std::string errors = kit.dir.file("errors.txt"),
                          loudest = kit.dir.file("loudest.txt"), link = kit.dir.file("link.txt");
        ASSERT_EQ(drive(out, "/?choice=1&test=1",
                        "[" +
                            wait_for("!document.getElementById('screen').hidden && "
                                     "musicshow.stats.pictures >= 1 && musicshow.sound.frames > "
                                     "96000") +
                            ", " + eval_to("musicshow.errors", errors) + ", " +
                            eval_to("(() => { let m = 0; for (const b of musicshow.sound.blocks) "
                                    "for (const v of b.frames) m = Math.max(m, Math.abs(v)); "
                                    "return m; })()",
                                    loudest) +
                            ", " +
                            eval_to("(() => { const a = document.getElementById('download'); "
                                    "return a.hidden ? 'hidden' : a.getAttribute('href'); })()",
                                    link) +
                            "]"),
                  0);
        const std::vector<uint8_t> href = test_support::read_file(link);
        EXPECT_EQ(std::string(href.begin(), href.end()), carried ? "carrier.tar.gz" : "hidden");
        EXPECT_EQ(test_support::read_file(errors).size(), 0u);
        const std::vector<uint8_t> l = test_support::read_file(loudest);
        EXPECT_GT(std::atoi(std::string(l.begin(), l.end()).c_str()), 1000) << "no song heard";
    }
}

// With a scroller the band moves between two screenshots, and nothing else does: the
// show without palette ranges changes no colour outside it once the bars are dark.
TEST(Browser, TheScrollerBandMovesBetweenScreenshots) {
    SKIP_WITHOUT_BROWSER();
    const fs::path picture = test_support::real_picture();
    if (picture.empty()) GTEST_SKIP() << test_support::no_real_file("picture");
    Served site;
    test_support::write_file((site.root / "stub").string(), {'M', 'Z'});
    const test_support::Ran packed = test_support::run_showtool(
        {"pack", "--picture", picture.string(), "--text",
         "THE BAND MOVES ALONG ITS WAVE WHILE THE PICTURE STAYS AS IT IS", "--player",
         (site.root / "stub").string(), "-o", (site.root / "scroller").string()});
    ASSERT_EQ(packed.status, 0) << packed.err;
    const std::string first = site.dir.file("first.png"), second = site.dir.file("second.png");
    ASSERT_EQ(drive(site.root, "/index.html?show=scroller&choice=3&embed=1",
                    "[" + wait_for("musicshow.stats.pictures >= 20") + R"(, {"screenshot": )" +
                        js(first) + R"(}, {"sleep": 400}, {"screenshot": )" + js(second) + "}]"),
              0);
    int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
    const std::vector<uint8_t> a = read_png_rgb(first, w1, h1), b = read_png_rgb(second, w2, h2);
    ASSERT_EQ(w1, 640);
    ASSERT_EQ(h1, 480);
    ASSERT_EQ(a.size(), b.size());
    // The band along its wave stays within rows 156 to 195 of the picture, 2.4 screen
    // rows each.
    const int band_top = int(156 * 2.4), band_bottom = int(196 * 2.4);
    std::size_t inside = 0, outside = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640 * 3; ++x) {
            const bool differs = a[std::size_t(y) * 640 * 3 + x] != b[std::size_t(y) * 640 * 3 + x];
            (y >= band_top && y < band_bottom ? inside : outside) += differs;
        }
    EXPECT_GT(inside, 1000u) << "the band did not move";
    EXPECT_EQ(outside, 0u) << "the picture changed outside the band";
}

// A show dropped onto the page asks for its song, and plays with it once that is
// dropped too: no word of a missing song when the sound is chosen.
TEST(Browser, ADroppedShowThenItsSongPlay) {
    SKIP_WITHOUT_BROWSER();
    SmallShow site;
    test_support::write_file((site.root / site.song_name).string(), showtool::demo_song());
    // Files made in the page from the served ones, dropped as a user's would be.
    const std::string drop =
        "(async (names) => { const dt = new DataTransfer(); for (const n of names) "
        "dt.items.add(new File([await (await fetch(n)).arrayBuffer()], n)); "
        "document.dispatchEvent(new DragEvent('drop', { dataTransfer: dt, cancelable: true })); "
        "return true; })";
    const std::string errors = site.dir.file("errors.txt");
    const std::string steps =
        "[" + wait_for("musicshow.errors.includes('no show attached')") + ", " + R"({"eval": )" +
        js(drop + "(['show'])") + "}, " +
        wait_for("document.getElementById('messages').textContent.includes(\"Now drop the song "
                 "'tune.stm'\")") +
        ", " + R"({"eval": )" + js(drop + "(['tune.stm'])") + "}, " +
        wait_for("musicshow.console.includes('3 - No sound')") + R"(, {"key": "1"}, )" +
        wait_for("!document.getElementById('screen').hidden && musicshow.stats.pictures >= 1") +
        R"(, {"sleep": 300}, )" + eval_to("musicshow.errors", errors) + "]";
    ASSERT_EQ(drive(site.root, "/index.html", steps), 0);
    const std::vector<uint8_t> said = test_support::read_file(errors);
    EXPECT_EQ(std::string(said.begin(), said.end()), "");
}

} // namespace
