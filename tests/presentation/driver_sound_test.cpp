// The driver's song: started once the picture is on and before the first pass,
// stopped after the ending key and before text mode, not touched for choice 3, and a
// failed start told on standard error while the show goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/devices.h"
#include "engine/mixer.h"
#include "engine/song_builder.h"
#include "host/headless.h"
#include "presentation/driver.h"
#include "support/show_files.h"

namespace {

using host::seconds;
using Trace = pc::Pc::PortTrace;

// Notes where the port trace stood at the first pass's key test and at the switch to
// text mode, and what vector 8 held then.
struct WatchingHost : host::HeadlessHost {
    const Trace* trace = nullptr;
    std::optional<std::size_t> first_poll_at, text_mode_at;
    pc::Vector vector_at_first_poll{}, vector_at_text_mode{};
    void on_poll(pc::Pc& pc, pc::Poll what) override {
        if (what == pc::Poll::Keyboard && !first_poll_at) {
            first_poll_at = trace->size();
            vector_at_first_poll = pc.get_vector(8);
        }
        HeadlessHost::on_poll(pc, what);
    }
    void mode_changed(pc::Pc& pc) override {
        if (pc.video_mode() == 0x03) {
            text_mode_at = trace->size();
            vector_at_text_mode = pc.get_vector(8);
        }
        HeadlessHost::mode_changed(pc);
    }
};

// A show named "song.stm" in a scratch folder that is the working directory while it
// runs; `song` is written there unless it is empty.
struct SongShow {
    test_support::ScratchDir dir;
    WatchingHost host;
    Trace trace;
    pc::Pc pc{host};
    presentation::Show show;
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();

    explicit SongShow(const std::vector<uint8_t>& song, const std::string& name = "song.stm") {
        test_support::BlockFields fields;
        fields.name = name;
        fields.name_length = uint8_t(fields.name.size());
        test_support::GifDesign gif;
        gif.global_colours = test_support::grey_ramp(4);
        gif.images.push_back(
            {0, 0, 320, 200, false, {}, test_support::pattern_pixels(320, 200, 4)});
        fields.picture = test_support::make_gif(gif);
        test_support::write_file(dir.file("show"),
                                 test_support::attach_block(test_support::Bytes(100, 0x90),
                                                            test_support::layout_block(fields)));
        if (!song.empty()) test_support::write_file(dir.file("song.stm"), song);
        pc.set_arguments({dir.file("show")});
        host.trace = &trace;
        host.echo_errors = false;
        pc.set_port_trace(&trace);
    }

    int run() {
        char previous[PATH_MAX];
        EXPECT_NE(::getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(::chdir(dir.path.c_str()), 0);
        int status = pc::run_program([&] { return presentation::main(show, *engine, pc); });
        EXPECT_EQ(::chdir(previous), 0);
        return status;
    }

    // Where in the trace this run of writes begins, or npos.
    std::size_t find(const Trace& writes, std::size_t from = 0) const {
        auto at = std::search(trace.begin() + std::ptrdiff_t(from), trace.end(), writes.begin(),
                              writes.end());
        return at == trace.end() ? std::string::npos : std::size_t(at - trace.begin());
    }
};

const Trace kDivisor132 = {{0x43, 0x36}, {0x40, 132}, {0x40, 0}};
const Trace kDivisor65535 = {{0x43, 0x36}, {0x40, 0xFF}, {0x40, 0xFF}};
const Trace kScreenOn = {{0x3C4, 0x01}, {0x3C5, 0x01}}; // clocking mode, blanking bit clear
const pc::Vector kSystemHandler{pc::system_timer_handler, nullptr};

TEST(DriverSound, StartsAfterThePictureIsOnAndStopsBeforeTextMode) {
    for (uint8_t choice : {'1', '2'}) {
        SCOPED_TRACE(choice);
        SongShow r(songtest::one_note_song().bytes());
        r.host.keys = {{seconds(0.1), choice, 0}, {seconds(1), ' ', 0x39}};
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.host.errors, "");
        std::size_t on = r.find(kScreenOn), install = r.find(kDivisor132);
        ASSERT_NE(on, std::string::npos);
        ASSERT_NE(install, std::string::npos);
        ASSERT_TRUE(r.host.first_poll_at && r.host.text_mode_at);
        std::size_t remove = r.find(kDivisor65535, install);
        ASSERT_NE(remove, std::string::npos);
        EXPECT_LT(on, install);
        EXPECT_LT(install, *r.host.first_poll_at);
        EXPECT_LT(remove + kDivisor65535.size(), *r.host.text_mode_at + 1);
        EXPECT_EQ(r.host.vector_at_first_poll, (pc::Vector{engine::sample_interrupt, r.engine.get(),
                                                           engine::sample_interrupt_run}));
        EXPECT_EQ(r.host.vector_at_text_mode, kSystemHandler);
        EXPECT_EQ(r.engine->output_mode, choice - '0');
        // It played: the first row's note set its channel's volume, and the DSP or the
        // speaker was fed every sample while it ran.
        EXPECT_EQ(r.engine->channels[0].volume, 40);
        const uint16_t data_port = choice == '1' ? 0x22C : 0x42;
        auto fed = std::count_if(r.trace.begin(), r.trace.end(),
                                 [&](auto w) { return w.first == data_port; });
        EXPECT_GT(fed, 7500); // 0.9 s at 9,039 a second
    }
}

TEST(DriverSound, KeyWaitingBeforeTheLoopStartsAndStopsTheSongAtOnce) {
    SongShow r(songtest::one_note_song().bytes());
    r.host.keys = {{0, '1', 0x02}, {0, 'k', 0x25}};
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.host.keyboard_polls, 1u); // one test of key_waiting, no pass
    std::size_t install = r.find(kDivisor132);
    ASSERT_NE(install, std::string::npos);
    EXPECT_NE(r.find(kDivisor65535, install), std::string::npos);
    EXPECT_EQ(r.host.vector_at_text_mode, kSystemHandler);
    EXPECT_TRUE(r.engine->loaded);
}

// Choice 3 never enters the engine: no song is read and no sound port is touched.
TEST(DriverSound, ChoiceThreeLeavesTheEngineAlone) {
    SongShow r(songtest::one_note_song().bytes());
    r.host.keys = {{seconds(0.1), '3', 0x04}, {seconds(1), ' ', 0x39}};
    EXPECT_EQ(r.run(), 0);
    EXPECT_FALSE(r.engine->loaded);
    EXPECT_EQ(r.engine->header.bytes[0], 0); // nothing read into it
    for (auto [port, value] : r.trace) {
        // (0x20 is the system timer handler's end of interrupt.)
        bool sound =
            (port >= 0x40 && port <= 0x43) || port == 0x61 || (port >= 0x220 && port <= 0x22F);
        EXPECT_FALSE(sound) << "port " << port << " written";
    }
    EXPECT_EQ(r.host.errors, "");
}

// A song that does not start: one line names it and says why; the show still runs to
// its key and ends normally, player_stop having put the divisor back.
TEST(DriverSound, FailedStartSaysWhyAndTheShowGoesOn) {
    struct Case {
        const char* what;
        std::vector<uint8_t> song; // empty: no file
        std::size_t pool_limit;
        const char* reason;
    };
    songtest::SongBuilder negative_count(0x80);
    const Case cases[] = {
        {"missing", {}, 0, "not found"},
        {"47 bytes", std::vector<uint8_t>(47, 0x20), 0, "not a song in this layout"},
        {"pattern count 128", negative_count.bytes(), 0, "not a song in this layout"},
        {"small memory", songtest::one_note_song().bytes(), 512, "out of memory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SongShow r(c.song);
        if (c.pool_limit) r.pc.set_dos_pool_limit(c.pool_limit);
        r.host.keys = {{seconds(0.1), '1', 0x02}, {seconds(1), ' ', 0x39}};
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.host.errors,
                  std::string("musicshow: the song 'song.stm' does not play: ") + c.reason + "\n");
        EXPECT_EQ(r.host.console, presentation::kBannerAndMenu);
        EXPECT_EQ(r.find(kDivisor132), std::string::npos);
        EXPECT_NE(r.find(kDivisor65535), std::string::npos);
        EXPECT_EQ(r.host.vector_at_text_mode, kSystemHandler);
        EXPECT_GE(r.pc.now(), seconds(1));
    }
}

// A show that names no song (a name of no bytes) says so, not "the song ''".
TEST(DriverSound, AShowThatNamesNoSongSaysSo) {
    SongShow r(songtest::one_note_song().bytes(), "");
    r.host.keys = {{seconds(0.1), '1', 0x02}, {seconds(0.5), ' ', 0x39}};
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.host.errors, "musicshow: the show names no song; it goes on without music\n");
}

} // namespace
