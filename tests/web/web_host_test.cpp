// The browser host's time and sound, run natively over a page of the test's own
// (fake_page.h): its waits, its key reads and its frames, against the headless host's.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo.h"
#include "display/display.h"
#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "fake_page.h"
#include "host/headless.h"
#include "host/web_host.h"
#include "render/render.h"
#include "support/show_files.h"

namespace {

using host::seconds;
using test_support::FakePage;
using test_support::PageScope;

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

// The guest's retrace waits are one rule on every host: the same guest sees each of
// its waits end at the same moment on the headless host (simulated time) and on the
// browser host (the page's pace), with the keyboard polled in between or not.
TEST(WebHost, RetraceWaitsEndWhereTheHeadlessHostsDo) {
    // A wait, and whether it ends at the start of a retrace or at its end.
    struct Step {
        std::function<void(pc::Pc&)> wait;
        bool at_start;
    };
    const Step start{[](pc::Pc& m) { display::wait_retrace_start(m); }, true};
    const Step end{[](pc::Pc& m) {
                       while (m.port_in(0x3DA) & 0x08) {
                       }
                   },
                   false};
    const Step pass{[](pc::Pc& m) { // the show's: a look at the keyboard, then the retrace
                        display::key_waiting(m);
                        display::wait_retrace_start(m);
                    },
                    true};
    const Step one_read{[](pc::Pc& m) {
                            m.port_in(0x3DA);
                            display::wait_retrace_start(m);
                        },
                        true};
    struct Case {
        const char* what;
        std::vector<Step> steps;
    } cases[] = {
        {"retrace starts", {start, start, start, start}},
        {"the ends of retraces", {end, end, end}},
        {"starts and ends", {start, end, end, start}},
        // (The first look at the keyboard comes after a retrace: one before any is a
        // loop on the keyboard alone, which each host times its own way.)
        {"the show's passes", {start, pass, pass, pass}},
        {"a read of its own before a retrace", {one_read, one_read, start}},
    };
    auto run = [](pc::Pc& m, const Case& c) {
        display::enter_graphics_mode(m);
        std::vector<pc::Clock> ends;
        for (const Step& step : c.steps) {
            step.wait(m);
            ends.push_back(m.now());
        }
        return ends;
    };
    for (const Case& c : cases) {
        host::HeadlessHost headless;
        std::vector<pc::Clock> on_headless;
        {
            pc::Pc machine(headless);
            on_headless = run(machine, c);
        }
        PageScope scope;
        host::WebHost web;
        pc::Pc machine(web);
        web.start(machine);
        const std::vector<pc::Clock> on_web = run(machine, c);
        EXPECT_EQ(on_web, on_headless) << c.what;
        for (std::size_t i = 0; i < on_web.size(); ++i) {
            const pc::Clock t = on_web[i];
            EXPECT_TRUE(t > 0 && pc::vga_in_retrace(t) == c.steps[i].at_start &&
                        pc::vga_in_retrace(t - 1) != c.steps[i].at_start)
                << c.what << ": wait " << i << " ends at " << t;
            if (i > 0) {
                EXPECT_GT(t, on_web[i - 1]) << c.what << ": every wait takes time";
            }
        }
    }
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

} // namespace
