#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/display.h"
#include "host/headless.h"
#include "presentation/driver.h"
#include "presentation/text_key.h"
#include "support/show_files.h"

namespace {

using host::HeadlessHost;
using host::seconds;

// A machine whose program file carries a small show without text.
struct ShowRun {
    test_support::ScratchDir dir;
    HeadlessHost host;
    pc::Pc pc{host};
    presentation::Show show;
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
    int status = -1;
    ShowRun() {
        test_support::BlockFields fields;
        test_support::GifDesign gif;
        gif.global_colours = test_support::grey_ramp(4);
        gif.images.push_back(
            {0, 0, 320, 200, false, {}, test_support::pattern_pixels(320, 200, 4)});
        fields.picture = test_support::make_gif(gif);
        test_support::write_file(dir.file("show"),
                                 test_support::attach_block(test_support::Bytes(100, 0x90),
                                                            test_support::layout_block(fields)));
        pc.set_arguments({dir.file("show")});
    }
    int run() {
        status = pc::run_program([&] { return presentation::main(show, *engine, pc); });
        return status;
    }
};

TEST(Driver, PrintsBannerAndMenuOnceExactly) {
    ShowRun r;
    r.host.keys = {{seconds(0.1), 'x', 0x2D},
                   {seconds(0.2), '9', 0x0A},
                   {seconds(0.3), '3', 0x04},
                   {seconds(1), ' ', 0x39}};
    r.run();
    EXPECT_EQ(r.host.console, "Music player (V1.03) by Velkor\n\n 1 - Sound Blaster\n"
                              " 2 - Tweter/beeper/Pc Speaker\n"
                              " 3 - No sound(slow AT,less than 20mhz)\n");
    EXPECT_EQ(r.show.output_choice, '3');
}

// An extended key at the menu gives 0 and then its scan code; each is tested as a
// choice, so a scan code that is the code of '1' to '3' chooses.
TEST(Driver, ExtendedKeyAtMenuTestedCodeByCode) {
    struct Case {
        uint8_t scan;
        uint8_t expected_choice;
    };
    for (Case c : {Case{0x48, '2'}, Case{0x32, '2'}, Case{0x31, '1'}, Case{0x33, '3'}}) {
        ShowRun r;
        // Up arrow (0x48) is no choice, and '2' follows; scan codes 0x31 to 0x33 are
        // themselves the codes of '1' to '3'.
        r.host.keys = {
            {seconds(0.1), 0, c.scan}, {seconds(0.2), '2', 0x03}, {seconds(1), 'q', 0x10}};
        r.run();
        EXPECT_EQ(r.show.output_choice, c.expected_choice) << "scan " << int(c.scan);
        EXPECT_EQ(r.host.console.size(), std::strlen(presentation::kBannerAndMenu));
    }
}

TEST(Driver, KeyWaitingBeforeTheLoopEndsTheShowWithoutAPass) {
    ShowRun r;
    // Both keys are in the buffer before the menu reads the first.
    r.host.keys = {{0, '1', 0x02}, {0, 'k', 0x25}};
    r.run();
    EXPECT_EQ(r.host.keyboard_polls, 1u); // one test of key_waiting, no pass
    EXPECT_EQ(r.pc.video_mode(), 0x03);
    EXPECT_FALSE(r.pc.key_waiting());
}

TEST(Driver, ExtendedKeyEndsTheShowAndLeavesNothingBehind) {
    ShowRun r;
    r.host.keys = {{seconds(0.1), '3', 0x04}, {seconds(2), 0, 0x3B}}; // F1
    r.run();
    EXPECT_FALSE(r.pc.key_waiting());
    EXPECT_FALSE(r.pc.read_key_pending());
    EXPECT_GE(r.pc.now(), seconds(2));
    EXPECT_LT(r.pc.now(), seconds(2.01));
    EXPECT_EQ(r.pc.video_mode(), 0x03); // text mode at the end
    EXPECT_EQ(r.host.mode_changes, 2);
}

// A show whose picture shows every palette entry in its own column (x % 256), in
// colours that differ in every entry, with a text and cycling ranges.
struct AnimatedShow {
    test_support::ScratchDir dir;
    HeadlessHost host;
    pc::Pc pc{host};
    presentation::Show show;
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
    explicit AnimatedShow(const std::string& text) {
        test_support::BlockFields fields;
        for (char c : text) fields.text.push_back(uint8_t(c ^ presentation::text_key));
        fields.range_count = 2;
        fields.ranges = {{10, 20}, {212, 236}};
        fields.speed = 10;
        test_support::GifDesign gif;
        for (int i = 0; i < 256; ++i) gif.global_colours.push_back(colour(i));
        test_support::Bytes pixels(320 * 200);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 320 % 256);
        gif.images.push_back({0, 0, 320, 200, false, {}, pixels});
        fields.picture = test_support::make_gif(gif);
        test_support::write_file(dir.file("show"),
                                 test_support::attach_block(test_support::Bytes(100, 0x90),
                                                            test_support::layout_block(fields)));
        pc.set_arguments({dir.file("show")});
    }
    static test_support::Rgb colour(int i) {
        return {uint8_t((i & 63) << 2), uint8_t((i >> 6) << 4), uint8_t(((i * 5) & 63) << 2)};
    }
    // The colour that the screen shows for the picture's colour of entry i.
    static test_support::Rgb shown(int i) {
        auto eight = [](uint8_t v) { return uint8_t(((v >> 2) * 255 + 31) / 63); };
        test_support::Rgb c = colour(i);
        return {eight(c.r), eight(c.g), eight(c.b)};
    }
    // What a captured frame shows for palette entry i (row 10, column i).
    static test_support::Rgb entry(const host::CapturedFrame& f, int i) {
        const uint8_t* p = f.rgb.data() + 3 * (320 * 10 + i);
        return {p[0], p[1], p[2]};
    }
    int run() {
        return pc::run_program([&] { return presentation::main(show, *engine, pc); });
    }
};

// The rotation by which entries first to last of a frame hold the picture's colours,
// or -1 when they are no rotation of them.
int rotation_of(const host::CapturedFrame& f, int first, int last) {
    const int n = last - first + 1;
    for (int shift = 0; shift < n; ++shift) {
        bool all = true;
        for (int k = 0; k < n && all; ++k)
            all = AnimatedShow::entry(f, first + k) ==
                  AnimatedShow::shown(first + (k - shift + n) % n);
        if (all) return shift;
    }
    return -1;
}

TEST(Driver, TheScrollerBringsCyclingAndDarkBarsToTheScreenOnEveryFrame) {
    AnimatedShow s("A SCROLLER TEXT OF FORTY CHARACTERS, ONE!");
    s.host.keys = {{0, '3', 0x04}, {seconds(2), ' ', 0x39}};
    const pc::Clock t1 = seconds(0.5), t2 = seconds(1.5);
    s.host.frame_times = {t1, t2};
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(s.host.frames.size(), 2u);
    // One rotation a drawn frame, a drawn frame a retrace: the shading has moved on
    // between the two captures by the retraces between them.
    const int r1 = rotation_of(s.host.frames[0], 212, 236);
    const int r2 = rotation_of(s.host.frames[1], 212, 236);
    ASSERT_GE(r1, 0);
    ASSERT_GE(r2, 0);
    const int frames = int(pc::display_frame_at(t2) - pc::display_frame_at(t1));
    EXPECT_EQ((r2 - r1 + 25) % 25, frames % 25);
    for (const host::CapturedFrame& f : s.host.frames) {
        // Entries below 100 are never uploaded again: 10 to 20 keep their colours.
        for (int i = 0; i < 100; ++i) ASSERT_EQ(AnimatedShow::entry(f, i), AnimatedShow::shown(i));
        // No music: every bar is dark.
        for (int i = 100; i <= 108; ++i)
            EXPECT_EQ(AnimatedShow::entry(f, i), (test_support::Rgb{0, 0, 0})) << i;
        for (int i = 176; i <= 202; ++i)
            EXPECT_EQ(AnimatedShow::entry(f, i), (test_support::Rgb{0, 0, 0})) << i;
        for (int i : {109, 175, 203, 255})
            EXPECT_EQ(AnimatedShow::entry(f, i), AnimatedShow::shown(i)) << i;
    }
    // The bars were saved from the picture's colours.
    EXPECT_EQ(s.show.level_bar_saved[0][0], AnimatedShow::colour(100).r >> 2);
    EXPECT_EQ(s.show.level_bar_saved[3][26], AnimatedShow::colour(202).b >> 2);
    // The band shows the text: its first row holds the glyphs' top pixels.
    int lit = 0;
    for (int x = 0; x < 320; ++x) lit += s.host.frames[1].rgb[3 * (320 * 175 + x)] != 0;
    EXPECT_GT(lit, 50);
}

TEST(Driver, WithoutATextNoPaletteChangeReachesTheScreen) {
    AnimatedShow s("");
    s.host.keys = {{0, '3', 0x04}, {seconds(1), ' ', 0x39}};
    s.host.frame_times = {seconds(0.2), seconds(0.7)};
    ASSERT_EQ(s.run(), 0);
    ASSERT_EQ(s.host.frames.size(), 2u);
    for (const host::CapturedFrame& f : s.host.frames)
        for (int i = 0; i < 256; ++i) ASSERT_EQ(AnimatedShow::entry(f, i), AnimatedShow::shown(i));
    // The loop ran and the effects changed the working palette all the same.
    EXPECT_EQ(rotation_of(s.host.frames[0], 212, 236), 0);
    EXPECT_NE(s.show.palette[3 * 100], AnimatedShow::colour(100).r >> 2);
    EXPECT_EQ(s.show.glyph_strips[0], nullptr);
}

TEST(Driver, NoHeapForTheStripsEndsInTextModeWithTheMessage) {
    AnimatedShow s("TOO LONG FOR THE HEAP LEFT");
    s.pc.set_heap_limit(13 * 26 * 3);
    s.host.keys = {{0, '1', 0x02}};
    EXPECT_EQ(s.run(), 1);
    EXPECT_EQ(s.host.console, std::string(presentation::kBannerAndMenu) + "Out of memory!!!\n");
    EXPECT_EQ(s.pc.video_mode(), 0x03);
}

TEST(Driver, ScreenBlankFromGraphicsModeUntilScreenOn) {
    HeadlessHost host;
    pc::Pc pc{host};
    display::enter_graphics_mode(pc);
    EXPECT_EQ(pc.video_mode(), 0x13);
    EXPECT_TRUE(pc.screen_blanked());
    pc.frame_buffer()[5] = 7; // drawing does not unblank
    display::load_dac_block(pc, 0, 1, std::array<uint8_t, 3>{1, 2, 3}.data());
    EXPECT_TRUE(pc.screen_blanked());
    display::screen_on(pc);
    EXPECT_FALSE(pc.screen_blanked());
    EXPECT_EQ(pc.vga().sequencer[1], 0x01); // only bit 5 was touched
}

TEST(Display, WaitRetraceStartReturnsAtTheStartNeverInside) {
    HeadlessHost host;
    pc::Pc pc{host};
    // From inside a retrace, from just before one and from the middle of a frame.
    for (pc::Clock start : {pc::Clock(0), pc::Clock(30), pc::Clock(17000), pc::Clock(9000)}) {
        host.advance_to(pc, start);
        display::wait_retrace_start(pc);
        pc::Clock t = pc.now();
        EXPECT_TRUE(pc::vga_in_retrace(t));
        EXPECT_FALSE(pc::vga_in_retrace(t - 1)) << "start " << start;
        EXPECT_GT(t, start);
    }
}

TEST(Display, RetraceRunsAt70Point086Hz) {
    // 70,086 frames in 1000 s, give or take one.
    uint64_t frames = pc::display_frame_at(seconds(1000));
    EXPECT_NEAR(double(frames), 70086.0, 1.0);
}

TEST(Display, WriteDacRangeSendsEntriesFirstToLast) {
    HeadlessHost host;
    pc::Pc pc{host};
    std::array<uint8_t, 768> palette{};
    for (int i = 0; i < 768; ++i) palette[i] = uint8_t(i * 7 + 1) & 0x3F;
    std::array<uint8_t, 768> before;
    before.fill(0x2A);
    display::load_dac_block(pc, 0, 256, before.data());
    display::write_dac_range(pc, palette.data(), 100, 255);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(pc.dac()[i], 0x2A) << i;
    for (int i = 300; i < 768; ++i) EXPECT_EQ(pc.dac()[i], palette[i]) << i;
    EXPECT_EQ(pc.vga().dac_write_index, 0); // wrapped past 255, one step per entry
}

TEST(Display, DacComponentsAreSixBits) {
    HeadlessHost host;
    pc::Pc pc{host};
    pc.port_out(0x3C8, 4);
    for (uint8_t v : {0xFF, 0x40, 0x3F}) pc.port_out(0x3C9, v);
    EXPECT_EQ(pc.dac()[12], 0x3F);
    EXPECT_EQ(pc.dac()[13], 0x00);
    EXPECT_EQ(pc.dac()[14], 0x3F);
    EXPECT_EQ(pc.vga().dac_write_index, 5);
}

} // namespace
