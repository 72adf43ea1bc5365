// showtool render SHOW: a packed show run from its menu, its frames and its sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/song_builder.h"
#include "host/headless.h"
#include "pc/screen_picture.h"
#include "presentation/driver.h"
#include "presentation/text_key.h"
#include "showtool.h"
#include "support/png_files.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace fs = std::filesystem;
namespace ts = test_support;

using Output = ts::Ran;

// A folder with a show whose song is beside it, entered while the test runs, as a user
// runs render where the show's song lies.
struct ShowDir {
    // The order counts: was is set before the constructor's body changes folder, and the
    // destructor's body goes back before dir is destroyed, so the process never stands in a folder
    // being removed.
    ts::ScratchDir dir;
    fs::path was = fs::current_path();
    ShowDir() {
        ts::BlockFields fields;
        const std::string text = "A SCROLLER TEXT THAT IS LONG ENOUGH TO WRAP";
        // The block holds its text combined with text_key by exclusive or; applying the same key
        // once more gives the plain letters back.
        for (char c : text) fields.text.push_back(uint8_t(c ^ presentation::text_key));
        // The count is a field of its own and has to agree with the number of entries in ranges.
        fields.range_count = 1;
        fields.ranges = {{212, 236}};
        fields.name = "song.stm";
        fields.name_length = uint8_t(fields.name.size());
        ts::GifDesign gif;
        // Red equals the index, so no two of the 256 entries are alike and a pixel drawn with a
        // wrong index has a different colour in the picture.
        for (int i = 0; i < 256; ++i) gif.global_colours.push_back({uint8_t(i), uint8_t(i / 2), 9});
        ts::Bytes pixels(320 * 200);
        // The values run from 200 to 239, so none overflows a byte. As 320 is a multiple of 40,
        // every row is the same and the picture is made of upright stripes.
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(200 + i % 40);
        gif.images.push_back({0, 0, 320, 200, false, {}, pixels});
        fields.picture = ts::make_gif(gif);
        // A show here is 64 bytes of program with the block attached, and the block names the song
        // without containing it.
        ts::write_file(dir.file("show"),
                       ts::attach_block(ts::Bytes(64, 0x90), ts::layout_block(fields)));
        songtest::SongBuilder song(1);
        std::vector<int8_t> bytes(64);
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(i % 2 ? 90 : -90);
        song.sample(1, bytes, 64, 8448, 0, 64);
        song.cell(0, 0, 0, songtest::Cell{0x20, 1, 64});
        ts::write_file(dir.file("song.stm"), song.bytes());
        // The working folder belongs to the whole process. It is changed last, once the files are
        // written, and from then on plain names such as show and song.stm lead into dir.
        fs::current_path(dir.path);
    }
    ~ShowDir() { fs::current_path(was); }
    // The names carry the time with leading zeros, as in frame-0000.250000.png, so sorting them as
    // text also puts them in order of time.
    std::vector<std::string> frames(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path / folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

Output render(const showtool::Args& args) {
    return ts::run_showtool("render", args);
}

using test_support::read_png_rgb;

TEST(RenderShow, TheSameShowTwiceGivesTheSameFramesAndSound) {
    ShowDir d;
    // Both runs share one folder and one show; only the names of their outputs differ, so that
    // neither replaces what the other wrote.
    for (const char* run : {"a", "b"}) {
        Output o =
            render({"show", "--seconds", "1.5", "--frames", std::string("frames-") + run, "--wav",
                    std::string(run) + ".wav", "--dsp", std::string(run) + "-dsp.wav"});
        ASSERT_EQ(o.status, 0) << o.err;
    }
    const std::vector<std::string> a = d.frames("frames-a");
    // Equal lists mean equal frame times. This has to hold before the loop below looks for each
    // name of the first run in the second.
    ASSERT_EQ(a, d.frames("frames-b"));
    // A frame a retrace, 70.086 a second, from the one at time 0.
    EXPECT_EQ(a.size(), std::size_t(pc::display_frame_at(host::seconds(1.5))) + 1);
    for (const std::string& name : a)
        ASSERT_EQ(ts::read_file(d.dir.file("frames-a/" + name)),
                  ts::read_file(d.dir.file("frames-b/" + name)))
            << name;
    EXPECT_EQ(ts::read_file(d.dir.file("a.wav")), ts::read_file(d.dir.file("b.wav")));
    EXPECT_EQ(ts::read_file(d.dir.file("a-dsp.wav")), ts::read_file(d.dir.file("b-dsp.wav")));
    // The sound runs until the show has ended: the key, read before the next pass of
    // its loop, at most a frame after it is pressed.
    const std::size_t wav = ts::read_file(d.dir.file("a.wav")).size();
    // The least is 1.5 s at 48000 samples a second, two bytes each, after a 44-byte header:
    // 144,044 bytes. The most allows 685 samples for one frame and one for rounding: 145,416
    // bytes.
    EXPECT_GE(wav, 44 + 2 * 72'000u);
    EXPECT_LE(wav, 44 + 2 * (72'000u + 48'000 / 70 + 1));
}

TEST(RenderShow, FramesShowWhatTheDisplayShowsAtTheirTimes) {
    ShowDir d;
    // The times are given out of order on purpose; each picture must still belong to the time in
    // its name.
    Output o = render({"show", "--seconds", "1", "--frames", "at", "--frame-at", "0.75",
                       "--frame-at", "0.25", "--frame-at", "0", "--choice", "3"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> names = d.frames("at");
    ASSERT_EQ(names, (std::vector<std::string>{"frame-0000.000000.png", "frame-0000.250000.png",
                                               "frame-0000.750000.png"}));
    // The same show on the headless host: the monitor's picture at those times.
    host::HeadlessHost host;
    // These keys stand for the options above: 3 at the start is --choice 3, and the space at one
    // second is the end of --seconds 1. Each has its time, its character and its keyboard scan
    // code.
    host.keys = {{0, '3', 0x04}, {host::seconds(1), ' ', 0x39}};
    host.frame_times = {0, host::seconds(0.25), host::seconds(0.75)};
    pc::Pc pc{host};
    pc.set_arguments({d.dir.file("show")});
    auto show = std::make_unique<presentation::Show>();
    auto engine = std::make_unique<engine::Engine>();
    // The show runs to its end inside this call, so the host has its pictures by the time they are
    // counted.
    pc::run_program([&] { return presentation::main(*show, *engine, pc); });
    ASSERT_EQ(host.frames.size(), 3u);
    // The sorted names and the host's frame_times both run from 0 to 0.75 s, so the same index
    // means the same moment on both sides.
    for (std::size_t i = 0; i < 3; ++i) {
        int w = 0, h = 0;
        const std::vector<uint8_t> rgb = read_png_rgb(d.dir.file("at/" + names[i]), w, h);
        EXPECT_EQ(w, 320);
        EXPECT_EQ(h, 200);
        EXPECT_EQ(rgb, host.frames[i].rgb) << names[i];
    }
    // The scroller has moved on between the two later ones.
    EXPECT_NE(host.frames[1].rgb, host.frames[2].rgb);
}

TEST(RenderShow, EveryNthRetraceAndAnEarlyKey) {
    ShowDir d;
    Output o = render({"show", "--seconds", "1", "--every", "10", "--frames", "ten", "--key-at",
                       "0.5", "--wav", "s.wav"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::vector<std::string> names = d.frames("ten");
    ASSERT_EQ(names.size(), 8u); // retraces 0, 10, ..., 70 end within the second
    // After the key the show is over: text mode, black.
    int w = 0, h = 0;
    // The last frame, retrace 70, comes at about 0.999 s, half a second after the key.
    const std::vector<uint8_t> last = read_png_rgb(d.dir.file("ten/" + names.back()), w, h);
    // The size is checked first because all_of is true of an empty range, so a picture without
    // pixels would otherwise count as black.
    ASSERT_EQ(last.size(), 320u * 200 * 3);
    EXPECT_TRUE(std::all_of(last.begin(), last.end(), [](uint8_t v) { return v == 0; }));
    // This is retrace 10, at about 0.14 s and so well before the key at 0.5 s: the show must still
    // have something on the screen.
    const std::vector<uint8_t> first = read_png_rgb(d.dir.file("ten/" + names[1]), w, h);
    EXPECT_FALSE(std::all_of(first.begin(), first.end(), [](uint8_t v) { return v == 0; }));
    // The machine runs on to the end all the same.
    EXPECT_EQ(ts::read_file(d.dir.file("s.wav")).size(), 44 + 2 * 48'000u);
}

TEST(RenderShow, RefusesWhatItCannotDo) {
    ShowDir d;
    ts::write_file(d.dir.file("empty"), {});
    // A status of 2 is for a command line that is turned down, 1 for one that is accepted but then
    // fails on a file or in the show. The text in says need only occur somewhere in the message.
    struct Case {
        showtool::Args args;
        int status;
        std::string says;
    };
    // The song is named once as ./song.stm and once by its full path, so the guard against
    // replacing it must recognise the file however it is spelled. Times are judged against
    // --seconds: a key at 2 and a frame at 1.5 both lie beyond 1.
    const Case cases[] = {
        {{"show", "--seconds", "1"}, 2, "nothing to write"},
        {{"show", "--frames", "f"}, 2, "no length"},
        {{"show", "--seconds", "1", "--choice", "4", "--wav", "x.wav"}, 2, "--choice is 1"},
        {{"show", "--seconds", "1", "--choice", "3", "--dsp", "x.wav"}, 2, "--choice 1"},
        {{"show", "--seconds", "1", "--speaker-counts", "x.raw"}, 2, "--choice 2"},
        {{"show", "--seconds", "1", "--key-at", "2", "--wav", "x.wav"}, 2, "after the end"},
        {{"show", "--seconds", "1", "--frame-at", "1.5", "--frames", "f"}, 2, "after the end"},
        {{"show", "--seconds", "1", "--every", "2"}, 2, "need --frames"},
        {{"show", "--seconds", "1", "--every", "0", "--frames", "f"}, 2, "--every"},
        {{"show", "--seconds", "1", "--wav", "x.wav", "--speaker-filter", "no"},
         2,
         "--speaker-filter is on or off"},
        {{"show", "--seconds", "1", "--song", "song.stm", "--wav", "x.wav"}, 2, "own song"},
        {{"show", "other", "--seconds", "1", "--wav", "x.wav"}, 2, "one show at a time"},
        {{"show", "--seconds", "1", "--wav", "show"}, 2, "write over the show"},
        // The song that the show reads as it starts, which a render would replace.
        {{"show", "--seconds", "1", "--wav", "./song.stm"},
         2,
         "will not write over 'song.stm', where the show looks for its song"},
        {{"show", "--seconds", "1", "--dsp", d.dir.file("song.stm")}, 2, "for its song"},
        {{"--song", "song.stm", "--seconds", "1", "--frames", "f"}, 2, "for a show"},
        {{"missing", "--seconds", "1", "--wav", "x.wav"}, 1, "cannot open 'missing'"},
        {{"show", "--seconds", "1", "--frames", "show"}, 1, "folder 'show'"},
        // A file that carries no show: the show's own message, and its status.
        {{"empty", "--seconds", "1", "--wav", "x.wav"}, 1, "the show ended with status 2"},
    };
    // Copies are taken before the loop, since several cases name the show or its song as an
    // output.
    const ts::Bytes show = ts::read_file(d.dir.file("show")),
                    song = ts::read_file(d.dir.file("song.stm"));
    for (const Case& c : cases) {
        Output o = render(c.args);
        EXPECT_EQ(o.status, c.status) << c.says << ": " << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // The frames folder f must not be created by a command that is refused. Looking after
        // every case ties a stray folder to the arguments that made it.
        EXPECT_FALSE(fs::exists(d.dir.file("f")));
    }
    EXPECT_EQ(ts::read_file(d.dir.file("show")), show);
    EXPECT_EQ(ts::read_file(d.dir.file("song.stm")), song);
}

} // namespace
