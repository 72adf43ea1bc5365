// The browser host's logic, run natively over a page of the test's own: a clock that
// moves only when the host gives the page its turn, as an audio device's would.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "display/display.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "host/headless.h"
#include "host/web_host.h"
#include "host/web_page.h"
#include "pc/compose.h"
#include "presentation/driver.h"
#include "render/render.h"
#include "support/show_files.h"

namespace {

// The page: its sound clock advances by the time of each turn, at 48 kHz.
struct FakePage {
    double played = 0;
    double wall = 0;
    int turns = 0;
    std::vector<int16_t> frames; // all that the host handed over, from frame `first`
    uint64_t first = 0;
    bool contiguous = true;
    uint64_t most_ahead = 0; // the furthest the frames ran past what was played
    int pictures = 0;
    // What a page shows that copies only the rows handed as changed, from a canvas of
    // transparent black; and the rows of the last picture.
    std::vector<uint8_t> picture = std::vector<uint8_t>(320 * 200 * 4, 0);
    int first_row = 0, end_row = 0;
    std::string console, errors;
    pc::Pc* attached = nullptr;
    // Called at every turn, after the clock moved: a test's keys and stalls.
    std::function<void(FakePage&)> on_turn;
};

FakePage* page = nullptr; // the page of the test that runs

struct PageScope {
    FakePage fake;
    PageScope() { page = &fake; }
    ~PageScope() { page = nullptr; }
};

} // namespace

namespace host::web_page {

void attach(pc::Pc* machine) {
    page->attached = machine;
}
double played_frames() {
    return page->played;
}
double wall_ms() {
    return page->wall;
}
void yield_ms(int ms) {
    // A turn takes at least a millisecond, as a browser's timer does.
    const double step = std::max(ms, 1);
    page->wall += step;
    page->played += step * 48;
    ++page->turns;
    if (page->on_turn) page->on_turn(*page);
}
void sound(const int16_t* frames, std::size_t count, uint64_t first) {
    if (page->frames.empty() && page->first == 0) page->first = first;
    if (first != page->first + page->frames.size()) page->contiguous = false;
    page->frames.insert(page->frames.end(), frames, frames + count);
    const double ahead = double(first + count) - page->played;
    page->most_ahead = std::max<uint64_t>(page->most_ahead, uint64_t(std::max(0.0, ahead)));
}
void picture(const uint8_t* rgba, int first_row, int end_row) {
    ++page->pictures;
    page->first_row = first_row;
    page->end_row = end_row;
    std::copy(rgba + first_row * 320 * 4, rgba + end_row * 320 * 4,
              page->picture.begin() + first_row * 320 * 4);
}
void mode(uint8_t) {}
void console(const char* text, std::size_t length) {
    page->console.append(text, length);
}
void error(const char* text, std::size_t length) {
    page->errors.append(text, length);
}

} // namespace host::web_page

namespace {

using host::seconds;

// A song played alone from time 0, on the browser host and on the headless one, gives
// the same frames: the web page's sound is the desktop's, whatever its pace.
TEST(WebHost, SongFramesAreTheHeadlessOnes) {
    test_support::ScratchDir dir;
    const std::string song = dir.file("demo.stm");
    test_support::write_file(song, showtool::demo_song());
    for (uint8_t mode : {engine::kOutputSoundBlaster, engine::kOutputSpeaker}) {
        const pc::Clock length = seconds(2.5);
        const showtool::SoundTake headless = showtool::render_song(song, mode, length, true);
        ASSERT_EQ(headless.result, engine::kLoadOk);

        PageScope scope;
        host::WebHost web;
        pc::Pc machine(web);
        auto e = std::make_unique<engine::Engine>();
        web.start(machine);
        EXPECT_EQ(scope.fake.attached, &machine);
        ASSERT_EQ(engine::player_start(*e, machine, mode, song.c_str()), engine::kLoadOk);
        web.wait_until(machine, length);
        engine::player_stop(*e, machine);

        const std::vector<int16_t>& got = scope.fake.frames;
        EXPECT_TRUE(scope.fake.contiguous);
        EXPECT_EQ(scope.fake.first, 0u);
        ASSERT_GE(got.size(), headless.mix.size() - 1) << "mode " << int(mode);
        std::size_t differ = 0;
        for (std::size_t i = 0; i < headless.mix.size() && i < got.size(); ++i)
            if (got[i] != headless.mix[i]) ++differ;
        EXPECT_EQ(differ, 0u) << "mode " << int(mode);
        // The interrupts ran no further ahead of the page's sound than the lead, and the
        // page had its turns often enough that the lead never ran out.
        EXPECT_LE(scope.fake.most_ahead, web.lead_frames + 1);
        EXPECT_GE(scope.fake.turns, int(2.5 * 48000 / (web.lead_frames / 2)));
    }
}

// A guest that waits for retraces sees each start at its moment, and between two of
// them the page has its turn and gets the picture once.
TEST(WebHost, RetraceWaitsFollowThePagesClock) {
    PageScope scope;
    host::WebHost web;
    pc::Pc machine(web);
    web.start(machine);
    display::enter_graphics_mode(machine);
    display::screen_on(machine);
    pc::Clock last = 0;
    for (int i = 0; i < 70; ++i) {
        machine.frame_buffer()[0] = uint8_t(i); // a picture that changes every frame
        display::wait_retrace_start(machine);
        const pc::Clock t = machine.now();
        EXPECT_TRUE(pc::vga_in_retrace(t));
        EXPECT_FALSE(pc::vga_in_retrace(t - 1));
        if (i > 0) {
            EXPECT_EQ(pc::display_frame_at(t), pc::display_frame_at(last) + 1);
        }
        // The machine stands at most the lead ahead of the page's sound.
        EXPECT_LE(double(t) * 48000 / pc::kTimerHz, scope.fake.played + web.lead_frames + 1);
        last = t;
    }
    // About a second of frames took about a second of the page's clock.
    EXPECT_NEAR(scope.fake.wall, 1000 - 1000.0 * web.lead_frames / 48000, 40);
    EXPECT_GE(scope.fake.pictures, 68);
    EXPECT_LE(scope.fake.pictures, 71);
    EXPECT_EQ(web.retrace_skips, 0u);
}

// The page is told which rows changed since the last picture: those of the pixels
// written, and those that show a colour that changed; no picture where nothing shown
// changed.
TEST(WebHost, APictureTellsTheRowsThatChanged) {
    PageScope scope;
    host::WebHost web;
    pc::Pc machine(web);
    web.start(machine);
    display::enter_graphics_mode(machine);
    display::screen_on(machine);
    uint8_t* frame = machine.frame_buffer();
    std::array<uint8_t, 768> palette{};
    for (int y = 0; y < 200; ++y) frame[y * 320 + 7] = uint8_t(y % 2 ? 1 : 2);
    display::wait_retrace_start(machine);
    display::wait_retrace_start(machine);
    ASSERT_EQ(scope.fake.pictures, 1); // the first: every row, from a transparent canvas
    EXPECT_EQ(scope.fake.first_row, 0);
    EXPECT_EQ(scope.fake.end_row, 200);
    struct Case {
        const char* what;
        std::function<void()> change;
        int first_row, end_row; // equal: no picture
    } cases[] = {
        {"a pixel in row 57", [&] { frame[57 * 320 + 300] = 9; }, 57, 58},
        {"pixels in rows 3 and 190", [&] { frame[3 * 320] = frame[190 * 320 + 319] = 9; }, 3, 191},
        {"the colour of rows 1, 3 ... 199",
         [&] {
             palette[1 * 3] = 63;
             display::write_dac_range(machine, palette.data(), 1, 1);
         },
         1, 200},
        {"a colour that no pixel shows",
         [&] {
             palette[200 * 3 + 2] = 63;
             display::write_dac_range(machine, palette.data(), 200, 200);
         },
         0, 0},
    };
    for (const Case& c : cases) {
        const int before = scope.fake.pictures;
        c.change();
        display::wait_retrace_start(machine);
        display::wait_retrace_start(machine);
        if (c.first_row == c.end_row) {
            EXPECT_EQ(scope.fake.pictures, before) << c.what;
            continue;
        }
        ASSERT_EQ(scope.fake.pictures, before + 1) << c.what;
        EXPECT_EQ(scope.fake.first_row, c.first_row) << c.what;
        EXPECT_EQ(scope.fake.end_row, c.end_row) << c.what;
    }
    // The rows handed made the whole picture.
    std::vector<uint8_t> rgb(320 * 200 * 3);
    pc::compose_frame(machine, rgb.data());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
        for (int c = 0; c < 3; ++c) differ += scope.fake.picture[i * 4 + c] != rgb[i * 3 + c];
    EXPECT_EQ(differ, 0u);
}

// When the page was held up (a hidden tab), the guest's next retrace comes near the
// page's present instead of after every frame it missed; the interrupts all ran.
TEST(WebHost, AHeldUpPageSkipsFramesNotInterrupts) {
    PageScope scope;
    host::WebHost web;
    pc::Pc machine(web);
    web.start(machine);
    display::enter_graphics_mode(machine);
    for (int i = 0; i < 10; ++i) display::wait_retrace_start(machine);
    scope.fake.played += 10 * 48000.0;
    scope.fake.wall += 10000;
    const int turns = scope.fake.turns;
    display::wait_retrace_start(machine);
    const pc::Clock t = machine.now();
    EXPECT_EQ(web.retrace_skips, 1u);
    EXPECT_TRUE(pc::vga_in_retrace(t));
    EXPECT_GT(double(t) * 48000 / pc::kTimerHz, scope.fake.played);
    EXPECT_LE(scope.fake.turns - turns, 2);
    EXPECT_TRUE(scope.fake.contiguous);
    EXPECT_GE(scope.fake.frames.size(), std::size_t(scope.fake.played));
    // The system's timer kept its ticks through the jump: 18.2 a second.
    EXPECT_NEAR(double(machine.bios_ticks()), double(t) / 65536, 1.5);
}

// A key read waits, giving the page its turns, until the page's key is in the buffer.
TEST(WebHost, KeyReadWaitsForThePagesKey) {
    PageScope scope;
    host::WebHost web;
    pc::Pc machine(web);
    web.start(machine);
    scope.fake.on_turn = [&](FakePage& p) {
        if (p.turns == 25) machine.keyboard_put('x', 0x2D);
    };
    EXPECT_EQ(machine.read_key(), 'x');
    EXPECT_EQ(scope.fake.turns, 25);
    EXPECT_GT(machine.clock(), seconds(0.2));
}

// The show on the browser host: the menu as printed, the picture that the headless host
// shows, and the end at a key.
TEST(WebHost, AShowGivesThePageTheHeadlessPicture) {
    test_support::ScratchDir dir;
    test_support::BlockFields fields;
    test_support::GifDesign gif;
    gif.global_colours = test_support::grey_ramp(16);
    gif.images.push_back({0, 0, 320, 200, false, {}, test_support::pattern_pixels(320, 200, 16)});
    fields.picture = test_support::make_gif(gif);
    const std::string show_file = dir.file("show");
    test_support::write_file(
        show_file, test_support::attach_block({'M', 'Z'}, test_support::layout_block(fields)));

    host::HeadlessHost headless;
    headless.echo_errors = false;
    headless.keys = {{0, '3', 0x04}, {seconds(1), 0x1B, 0x01}};
    headless.frame_times = {seconds(0.5)};
    {
        pc::Pc machine(headless);
        machine.set_arguments({show_file});
        presentation::Show show;
        auto e = std::make_unique<engine::Engine>();
        pc::run_program([&] { return presentation::main(show, *e, machine); });
    }
    ASSERT_EQ(headless.frames.size(), 1u);

    PageScope scope;
    host::WebHost web;
    pc::Pc machine(web);
    machine.set_arguments({show_file});
    web.start(machine);
    bool ended = false;
    scope.fake.on_turn = [&](FakePage& p) {
        if (p.turns == 3) machine.keyboard_put('3', 0x04);
        if (p.wall >= 1000 && !ended) ended = machine.keyboard_put(0x1B, 0x01);
    };
    presentation::Show show;
    auto e = std::make_unique<engine::Engine>();
    const int status = pc::run_program([&] { return presentation::main(show, *e, machine); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(scope.fake.console, presentation::kBannerAndMenu);
    EXPECT_EQ(scope.fake.errors, "");
    ASSERT_GE(scope.fake.pictures, 1);
    const std::vector<uint8_t>& rgb = headless.frames[0].rgb;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
        for (int c = 0; c < 3; ++c)
            if (scope.fake.picture[i * 4 + c] != rgb[i * 3 + c]) ++differ;
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(machine.video_mode(), 0x03);
}

// A picture that does not show whole is told to the page in the one line that the
// desktop prints, and the show runs to its key.
TEST(WebHost, APictureFaultIsSaidInThePage) {
    test_support::ScratchDir dir;
    test_support::BlockFields fields;
    test_support::GifDesign gif;
    gif.gif89 = true;
    gif.global_colours = test_support::grey_ramp(16);
    gif.images.push_back({0, 0, 320, 200, false, {}, test_support::pattern_pixels(320, 200, 16)});
    fields.picture = test_support::make_gif(gif);
    const std::string show_file = dir.file("show");
    test_support::write_file(
        show_file, test_support::attach_block({'M', 'Z'}, test_support::layout_block(fields)));

    PageScope scope;
    host::WebHost web;
    pc::Pc machine(web);
    machine.set_arguments({show_file});
    web.start(machine);
    bool ended = false;
    scope.fake.on_turn = [&](FakePage& p) {
        if (p.turns == 3) machine.keyboard_put('3', 0x04);
        if (p.wall >= 500 && !ended) ended = machine.keyboard_put(0x1B, 0x01);
    };
    presentation::Show show;
    auto e = std::make_unique<engine::Engine>();
    EXPECT_EQ(pc::run_program([&] { return presentation::main(show, *e, machine); }), 0);
    EXPECT_EQ(scope.fake.errors, "musicshow: the picture is not a GIF87a, the only kind that the "
                                 "show draws; nothing is drawn\n");
    EXPECT_EQ(machine.video_mode(), 0x03);
}

} // namespace
