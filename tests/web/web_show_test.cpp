// The browser host's picture and shows, run natively over a page of the test's own
// (fake_page.h): the rows that the page is told changed, and whole shows against the
// headless host's picture.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "display/display.h"
#include "engine/engine.h"
#include "fake_page.h"
#include "host/headless.h"
#include "host/web_host.h"
#include "pc/screen_picture.h"
#include "presentation/driver.h"
#include "support/show_files.h"

namespace {

using host::seconds;
using test_support::FakePage;
using test_support::PageScope;

// The show of `show_file` on the browser host over the page of `scope`: choice 3 at the
// page's third turn, Esc once `end_ms` of the page's time have gone. The program's
// status, and the video mode that it ended in.
struct PageRun {
    int status;
    uint8_t mode;
};
PageRun run_on_page(PageScope& scope, const std::string& show_file, double end_ms) {
    host::WebHost web;
    pc::Pc machine(web);
    machine.set_arguments({show_file});
    web.start(machine);
    bool ended = false;
    scope.fake.on_turn = [&](FakePage& p) {
        if (p.turns == 3) machine.keyboard_put('3', 0x04);
        if (p.wall >= end_ms && !ended) ended = machine.keyboard_put(0x1B, 0x01);
    };
    presentation::Show show;
    auto e = std::make_unique<engine::Engine>();
    const int status = pc::run_program([&] { return presentation::main(show, *e, machine); });
    return {status, machine.video_mode()};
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
    uint8_t* frame = machine.frame_buffer().data();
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
    pc::screen_to_rgb(machine, rgb.data());
    std::size_t differ = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
        for (int c = 0; c < 3; ++c) differ += scope.fake.picture[i * 4 + c] != rgb[i * 3 + c];
    EXPECT_EQ(differ, 0u);
}

// The show on the browser host: the menu as printed, the picture that the headless host
// shows, and the end at a key.
TEST(WebHost, AShowGivesThePageTheHeadlessPicture) {
    test_support::ScratchDir dir;
    test_support::BlockFields fields;
    fields.picture = test_support::small_picture_gif();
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
    const PageRun run = run_on_page(scope, show_file, 1000);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scope.fake.console, presentation::kBannerAndMenu);
    EXPECT_EQ(scope.fake.errors, "");
    ASSERT_GE(scope.fake.pictures, 1);
    const std::vector<uint8_t>& rgb = headless.frames[0].rgb;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < 320 * 200; ++i)
        for (int c = 0; c < 3; ++c)
            if (scope.fake.picture[i * 4 + c] != rgb[i * 3 + c]) ++differ;
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(run.mode, 0x03);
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
    const PageRun run = run_on_page(scope, show_file, 500);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(scope.fake.errors, "musicshow: the picture is not a GIF87a, the only kind that the "
                                 "show draws; nothing is drawn\n");
    EXPECT_EQ(run.mode, 0x03);
}

} // namespace
