// The speaker stage, the cone behind the pulse train (docs/speaker-filter.md): its
// integers against the design, its responses, and what it does to real songs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/player.h"
#include "host/headless.h"
#include "pc/pc.h"
#include "pc/sound_output.h"
#include "support/frequency_bands.h"

namespace {

using pc::SpeakerStage;

constexpr int64_t kFull = int64_t(pc::kTimerHz); // a frame with the cone driven throughout

// The stage's output as a fraction of the cone's full travel, the unfiltered share of
// a frame driven throughout: the design's units. Positive while the cone is driven.
double in_design_units(int64_t share) {
    return -double(share) / (double(pc::kSpeakerScale) * 256);
}

std::vector<double> response(const std::vector<int64_t>& input) {
    SpeakerStage st;
    std::vector<double> out;
    for (int64_t x : input) out.push_back(in_design_units(pc::speaker_stage(st, x)));
    return out;
}

TEST(SpeakerStage, CoefficientsAreTheDesignInQ14) {
    // A 2nd-order low-pass at 3 kHz, Q 0.85, by the bilinear transform at 48 kHz; its
    // zeros on the sample clock's 1,193,180 / 132 Hz.
    const double fs = 48'000, fc = 3'000, q = 0.85, carrier = 1'193'180.0 / 132;
    const double k = std::tan(std::numbers::pi * fc / fs), n = 1 / (1 + k / q + k * k);
    EXPECT_EQ(pc::kStageA1, std::lround(2 * (k * k - 1) * n * 16384));
    EXPECT_EQ(pc::kStageA2, std::lround((1 - k / q + k * k) * n * 16384));
    EXPECT_EQ(pc::kStageZero,
              std::lround(-2 * std::cos(2 * std::numbers::pi * carrier / fs) * 16384));
    // The high-pass's corner: 48,000 / (2 pi) * -ln(1 - 2^-7).
    EXPECT_NEAR(-std::log(1 - std::ldexp(1.0, -pc::kStageHighPassShift)) * fs /
                    (2 * std::numbers::pi),
                59.9, 0.05);
}

// The documented design's responses (docs/speaker-filter.md), worked out in double
// precision; the integers follow them to a few parts in 100,000.
TEST(SpeakerStage, ImpulseAndStepResponsesFollowTheDesign) {
    struct Point {
        std::size_t frame;
        double impulse, step;
    };
    const Point design[] = {
        {0, 0.04682, 0.04682},   {1, 0.08168, 0.12850},    {2, 0.10456, 0.23306},
        {3, 0.15232, 0.38538},   {4, 0.16270, 0.54807},    {6, 0.11966, 0.81588},
        {8, 0.05298, 0.95475},   {10, 0.00291, 0.98238},   {16, -0.01939, 0.85752},
        {64, -0.00459, 0.58306}, {128, -0.00278, 0.35295}, {512, -0.00014, 0.01737},
    };
    std::vector<int64_t> impulse(600, 0), step(600, kFull);
    impulse[0] = kFull;
    const std::vector<double> h = response(impulse), s = response(step);
    for (const Point& p : design) {
        SCOPED_TRACE(p.frame);
        EXPECT_NEAR(h[p.frame], p.impulse, 5e-5);
        EXPECT_NEAR(s[p.frame], p.step, 5e-5);
    }
}

TEST(SpeakerStage, MagnitudeResponse) {
    std::vector<int64_t> impulse(8192, 0);
    impulse[0] = kFull;
    const std::vector<double> h = response(impulse);
    struct Point {
        double hz, db;
    };
    const Point design[] = {
        {60, -3.53},    {250, -0.76},    {1'000, -0.40},  {2'000, -0.59},   {2'800, -2.22},
        {4'000, -7.35}, {6'000, -17.71}, {8'000, -31.67}, {12'000, -29.80}, {18'078.5, -30.79},
    };
    for (const Point& p : design) EXPECT_NEAR(spectrum::response_db(h, p.hz), p.db, 0.2) << p.hz;
    // The carrier and 24 kHz: the zeros sit on them.
    EXPECT_LT(spectrum::response_db(h, 1'193'180.0 / 132), -80);
    EXPECT_LT(spectrum::response_db(h, 24'000), -80);
}

// The rendering takes a steady run at one level once a step leaves the stage as it
// was; with the line held at either level the stage gets there, whatever came before.
TEST(SpeakerStage, SteadyInputReachesAFixedPoint) {
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 400; ++trial) {
        SpeakerStage st;
        for (uint32_t k = next() % 3000; k > 0; --k)
            pc::speaker_stage(st, next() % 4 ? int64_t(next() % 2) * kFull : next() % kFull);
        const int64_t held = trial % 2 ? kFull : 0;
        int frames = 0;
        for (SpeakerStage before; frames < 4000; ++frames) {
            before = st;
            pc::speaker_stage(st, held);
            if (st == before) break;
        }
        EXPECT_LT(frames, 4000) << "trial " << trial;
    }
}

// A held frame's short step is the full step with the last input again.
TEST(SpeakerStage, HeldStepIsTheStepWithTheLastInputAgain) {
    uint32_t seed = 777;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (int trial = 0; trial < 2000; ++trial) {
        SpeakerStage st;
        for (uint32_t k = next() % 200; k > 0; --k)
            pc::speaker_stage(st, next() % 3 ? int64_t(next() % 2) * kFull : next() % kFull);
        const int64_t held = next() % 2 ? kFull : next() % 2 ? 0 : int64_t(next() % kFull);
        SpeakerStage full = st, quick = st;
        pc::speaker_stage(full, held);
        pc::speaker_stage(quick, held);
        for (int k = 0; k < 20; ++k) {
            ASSERT_EQ(pc::speaker_stage_held(quick, 2 * held), pc::speaker_stage(full, held));
            ASSERT_EQ(quick, full);
        }
    }
}

// The bound that lets the speaker's share alone go out without a clamp: worked out
// from the low-pass's impulse response with the integers' coefficients (its negative
// and positive parts over frames driven throughout, plus what the rounding can add),
// and met by the worst inputs for either end.
TEST(SpeakerStage, ShareStaysInsideItsBound) {
    const int n = 4000;
    std::vector<double> h(n), e1(n), e2(n); // y for a unit impulse; for a unit error
    auto run = [&](std::vector<double>& out, double x0, double s1_0, double s2_0) {
        double last = 0, s1 = s1_0, s2 = s2_0;
        for (int k = 0; k < n; ++k) {
            const double d = k == 0 ? x0 : 0, x = d + last;
            last = d;
            const double y = x + s1;
            s1 = (pc::kStageZero * x - pc::kStageA1 * y) / 16384 - s2;
            s2 = pc::kStageA2 * y / 16384 - x;
            out[k] = y;
        }
    };
    run(h, 1, 0, 0);
    run(e1, 0, 1, 0);
    run(e2, 0, 0, 1);
    double pos = 0, neg = 0, err = 0;
    for (int k = 0; k < n; ++k) {
        (h[k] > 0 ? pos : neg) += h[k];
        err += std::abs(e1[k]) + std::abs(e2[k]);
    }
    // y's reach, then the gain (a floor, so one unit more) and the high-pass: the share
    // lies within the width of the range that the gained output and 0 span.
    const double gain = double(pc::kStageGain) / double(int64_t(1) << pc::kStageGainShift);
    const double top = (pos * double(kFull) + err) * gain + 1;
    const double bottom = (-neg * double(kFull) + err) * gain + 1;
    EXPECT_LT(err, 25);
    EXPECT_LE(top + bottom, double(pc::kStageShareBound));
    EXPECT_GT(top + bottom, 0.99 * double(pc::kStageShareBound)); // the bound is tight
    // The worst inputs, driven where the response is positive (or negative), reach
    // most of the bound and never pass it.
    for (bool up : {true, false}) {
        SpeakerStage st;
        int64_t most = 0;
        for (int round = 0; round < 3; ++round)
            for (int k = n - 1; k >= 0; --k) {
                const int64_t x = (h[std::size_t(k)] > 0) == up ? kFull : 0;
                most = std::max(most, std::abs(pc::speaker_stage(st, x)));
            }
        EXPECT_LE(most, pc::kStageShareBound);
        EXPECT_GT(most, pc::kStageShareBound / 2);
    }
}

// ---------------------------------------------------------------- real songs

std::vector<int16_t> render(const std::string& song, uint8_t mode, double seconds, bool filter) {
    host::HeadlessHost host;
    host.capture_mix = true;
    const pc::Clock duration = host::seconds(seconds);
    host.time_limit = duration + 1;
    auto machine = std::make_unique<pc::Pc>(host);
    machine->set_speaker_filter(filter);
    auto e = std::make_unique<engine::Engine>();
    EXPECT_EQ(engine::player_start(*e, *machine, mode, song.c_str()), engine::kLoadOk);
    host.advance_to(*machine, duration);
    engine::player_stop(*e, *machine);
    return std::move(host.mix);
}

uint64_t fnv1a(const std::vector<int16_t>& x, std::size_t frames) {
    uint64_t h = 0xcbf29ce484222325u;
    for (std::size_t i = 0; i < frames && i < x.size(); ++i)
        for (int b = 0; b < 2; ++b) h = (h ^ (uint16_t(x[i]) >> (8 * b) & 0xFF)) * 0x100000001b3u;
    return h;
}

constexpr uint8_t kSb = engine::kOutputSoundBlaster, kSpeaker = engine::kOutputSpeaker;

TEST(SpeakerStageCorpus, ASongSoundsLikeMusicNotAWhine) {
    const std::filesystem::path song =
        std::filesystem::path(MUSICSHOW_CORPUS) / "songs" / "axel_f.stm";
    if (!std::filesystem::exists(song)) GTEST_SKIP() << "no " << song;
    const double seconds = 20;
    const std::size_t settled = 48'000; // the first second left out: the start's step
    const spectrum::Bands sb = spectrum::bands(render(song, kSb, seconds, true), settled);
    const spectrum::Bands on = spectrum::bands(render(song, kSpeaker, seconds, true), settled);
    const spectrum::Bands off = spectrum::bands(render(song, kSpeaker, seconds, false), settled);
    EXPECT_LE(on.carrier, 0.01);
    EXPECT_GE(on.below_4k, 0.80);
    EXPECT_NEAR(20 * std::log10(on.rms / sb.rms), 0, 3);
    // Without the stage the whine is back, and louder than the music.
    EXPECT_GT(off.carrier, 0.5);
    EXPECT_GT(20 * std::log10(off.rms / sb.rms), 6);
}

TEST(SpeakerStageCorpus, OffIsTheExactIntegrationTheStageLeavesTheSoundBlasterAlone) {
    const std::filesystem::path song =
        std::filesystem::path(MUSICSHOW_CORPUS) / "songs" / "axel_f.stm";
    if (!std::filesystem::exists(song)) GTEST_SKIP() << "no " << song;
    const double seconds = 5;
    const std::size_t frames = 240'000;
    // The first 5 s as the output model rendered them before it had the stage.
    EXPECT_EQ(fnv1a(render(song, kSpeaker, seconds, false), frames), 0x79392cc3de41611du);
    EXPECT_EQ(fnv1a(render(song, kSb | kSpeaker, seconds, false), frames), 0x576a4e5fa2edafabu);
    EXPECT_EQ(render(song, kSb, seconds, true), render(song, kSb, seconds, false));
    // Both outputs at once, filtered, stay inside the 16 bits.
    for (int16_t x : render(song, kSb | kSpeaker, seconds, true)) {
        ASSERT_GT(x, -32768);
        ASSERT_LT(x, 32767);
    }
}

} // namespace
