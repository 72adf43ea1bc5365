// The audio callback's work against a foreground that holds the interrupt lock: the
// sound comes out whole while the ring covers the hold, keeps time when it does not,
// and is in every frame the headless host's sound of the same start.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/player.h"
#include "engine/song_builder.h"
#include "host/audio_feed.h"
#include "host/headless.h"

namespace {

using namespace std::chrono_literals;

constexpr std::size_t kBuffer = 512;

// A loud looping note from the first row on, and a second note later, so that the
// sound changes along the way.
std::string song_file() {
    songtest::SongBuilder song(1);
    song.orders({0, 0});
    std::vector<int8_t> bytes(100);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = int8_t(int(i * 5 % 200) - 100);
    song.sample(1, bytes, 64, 8448, 0, 100);
    song.cell(0, 0, 0, songtest::Cell{0x20, 1, 48});
    song.cell(0, 2, 1, songtest::Cell{0x27, 1, 30});
    return songtest::write_file(song.bytes());
}

// The host of a machine whose interrupts run on the "callback" thread: its interrupt
// lock is the one that the feed takes.
struct ThreadedHost : pc::Host {
    std::recursive_timed_mutex lock;
    ThreadedHost() { interrupts_on_another_thread = true; }
    pc::Clock now(const pc::Pc& pc) const override { return pc.clock(); }
    void on_poll(pc::Pc&, pc::Poll) override {}
    void wait_key(pc::Pc&) override {}
    void console_write(const char*, std::size_t) override {}
    void lock_interrupts() override { lock.lock(); }
    void unlock_interrupts() override { lock.unlock(); }
};

// The song started at clock 0 with the Sound Blaster, fed as the audio callback feeds
// it; the callbacks run on a thread of their own, one at a time when asked.
struct Live {
    ThreadedHost host;
    std::unique_ptr<pc::Pc> pc = std::make_unique<pc::Pc>(host);
    std::unique_ptr<engine::Engine> e = std::make_unique<engine::Engine>();
    host::AudioFeed feed;
    std::vector<int16_t> out;
    Live() {
        pc->sound_output_enable();
        host::audio_feed_start(feed, *pc);
        EXPECT_EQ(engine::player_start(*e, *pc, 1, song_file().c_str()), engine::kLoadOk);
    }
    // Runs n callbacks on another thread; true when they have returned within the
    // time (they never wait for the lock for long).
    bool callbacks(int n) {
        auto done = std::async(std::launch::async, [&] {
            for (int k = 0; k < n; ++k) {
                std::size_t at = out.size();
                out.resize(at + kBuffer);
                host::audio_feed_fill(feed, *pc, host.lock, out.data() + at, kBuffer);
            }
        });
        return done.wait_for(10s) == std::future_status::ready;
    }
};

// The same start on the headless host: the sound that the feed must hand out.
std::vector<int16_t> headless_sound(std::size_t frames) {
    host::HeadlessHost h;
    h.capture_mix = true;
    h.time_limit = host::seconds(100);
    auto pc = std::make_unique<pc::Pc>(h);
    auto e = std::make_unique<engine::Engine>();
    h.advance_to(*pc, 0);
    EXPECT_EQ(engine::player_start(*e, *pc, 1, song_file().c_str()), engine::kLoadOk);
    h.advance_to(*pc, (frames + 1) * pc::kTimerHz / pc::kSoundFrameHz);
    h.mix.resize(frames);
    return h.mix;
}

TEST(AudioFeed, ALockHeldWithinTheLeadLosesNothing) {
    Live live;
    ASSERT_TRUE(live.callbacks(20));
    // The foreground holds the lock across a callback, as when it is preempted with
    // interrupts disabled: the callback hands out the ring's lead without waiting.
    // The next callback catches up.
    for (int hold = 0; hold < 5; ++hold) {
        {
            std::lock_guard<std::recursive_timed_mutex> held(live.host.lock);
            ASSERT_TRUE(live.callbacks(1)) << "the callback waited for the lock";
        }
        ASSERT_TRUE(live.callbacks(1 + hold));
    }
    ASSERT_TRUE(live.callbacks(20));
    EXPECT_EQ(live.feed.lock_busy, 5u);
    EXPECT_EQ(live.feed.frames_short, 0u);
    const std::vector<int16_t> expected = headless_sound(live.out.size());
    ASSERT_EQ(live.out, expected);
    EXPECT_EQ(live.feed.heard_frame.load(), live.out.size());
    int loud = 0;
    for (int16_t v : live.out) loud += v > 2000 || v < -2000;
    EXPECT_GT(loud, 1000) << "the song is heard";
}

TEST(AudioFeed, ALockHeldPastTheLeadGivesSilenceAndTheSoundKeepsTime) {
    Live live;
    live.feed.lock_wait = 1ms;
    ASSERT_TRUE(live.callbacks(10));
    {
        std::lock_guard<std::recursive_timed_mutex> held(live.host.lock);
        // The first is covered by the lead; the second finds the ring empty, waits its
        // bounded time and hands out silence.
        ASSERT_TRUE(live.callbacks(2));
    }
    ASSERT_TRUE(live.callbacks(10));
    EXPECT_EQ(live.feed.frames_short, kBuffer);
    const std::vector<int16_t> expected = headless_sound(live.out.size());
    const std::size_t gap = 11 * kBuffer;
    for (std::size_t k = 0; k < live.out.size(); ++k) {
        if (k >= gap && k < gap + kBuffer) {
            ASSERT_EQ(live.out[k], 0) << k;
        } else {
            // After the gap each frame is the one of its time, not a late one.
            ASSERT_EQ(live.out[k], expected[k]) << k;
        }
    }
}

// A sound server holds frames past the last one handed out: what is heard is behind
// that by the frames it still holds, never before the device's first frame, and never
// back behind what was heard already.
TEST(AudioFeed, TheFrameHeardIsBehindWhatTheDeviceHolds) {
    struct Case {
        uint64_t handed, written;
        int64_t queued;
        uint64_t last, heard;
    };
    // The device started at machine frame 1000.
    const Case cases[] = {
        {1000 + 8192, 8192, 3000, 0, 1000 + 8192 - 3000},
        {1000 + 8192, 8192, 0, 0, 1000 + 8192}, // all of it played
        {1000 + 8192, 8192, -1, 0, 1000},       // latency not known yet
        {1000 + 8192, 8192, 20000, 0, 1000},    // more than written: its start
        {1000 + 8192, 8192, 3000, 7000, 7000},  // the clock jittered back
        {1000 + 8192, 8192, 3000, 6000, 1000 + 8192 - 3000},
        {1000 + 8192, 8192, 0, 1000 + 9000, 1000 + 8192}, // never past what was handed
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::heard_behind_device(c.handed, c.written, c.queued, c.last), c.heard)
            << c.handed << " handed, " << c.queued << " queued, " << c.last << " before";
    // A feed whose device holds two buffers of what it got.
    Live live;
    ASSERT_TRUE(live.callbacks(6));
    const uint64_t handed = live.feed.heard_frame.load();
    EXPECT_EQ(host::heard_behind_device(handed, 6 * kBuffer, 2 * kBuffer, 0), 4 * kBuffer);
}

} // namespace
