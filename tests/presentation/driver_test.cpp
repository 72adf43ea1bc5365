#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "display/display.h"
#include "host/headless.h"
#include "presentation/driver.h"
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
    uint64_t frames = pc::vga_frame_number(seconds(1000));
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
