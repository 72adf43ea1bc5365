// The speaker stage (pc/sound_output.h): its cost, alone and in whole renders, and,
// with --figures, where the sound's energy lies with it and without it.
//   build/bench_speaker_bench                      the benchmarks
//   build/bench_speaker_bench --figures [SECONDS] [SONG...]
//                                                  band shares and loudness, three
//                                                  corpus songs unless named
//   build/bench_speaker_bench --stage-frames N     only the stage over N frames, for
//                                                  valgrind --tool=callgrind
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/frequency_bands.h"
#include "engine/devices.h"
#include "host/headless.h"
#include "pc/sound_output.h"
#include "render/render.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kSb = engine::kOutputSoundBlaster, kSpeaker = engine::kOutputSpeaker;

// What the stage gets while a song plays: each frame's time with the cone driven, for
// pulses of 35 +- 30 clocks every 132, a 440 Hz tone.
std::vector<int64_t> pulse_frames(std::size_t frames) {
    std::vector<int64_t> driven(frames, 0);
    const uint64_t frame = pc::kTimerHz; // in 1/48,000 clocks
    for (uint64_t n = 0;; ++n) {
        const uint64_t write = n * 132 * pc::kSoundFrameHz;
        if (write / frame >= frames) break;
        const double phase = 2 * 3.141592653589793 * 440.0 * double(n) * 132 / pc::kTimerHz;
        const uint64_t count = uint64_t(35 + std::lround(30 * std::sin(phase)));
        // High from the count's end to the next write, spread over the frames.
        uint64_t from = write + count * pc::kSoundFrameHz, to = write + 132 * pc::kSoundFrameHz;
        while (from < to && from / frame < frames) {
            const uint64_t end = std::min(to, (from / frame + 1) * frame);
            driven[from / frame] += int64_t(end - from);
            from = end;
        }
    }
    return driven;
}

// The stage in a local, as the rendering keeps it: in registers, not stored each frame.
[[gnu::noinline]] int64_t stage_block(pc::SpeakerStage& state, const std::vector<int64_t>& in) {
    pc::SpeakerStage st = state;
    int64_t sum = 0;
    for (int64_t x : in) sum += pc::speaker_stage(st, x);
    state = st;
    return sum;
}

void BM_SpeakerStage(benchmark::State& state) {
    const std::vector<int64_t> in = pulse_frames(48'000);
    pc::SpeakerStage st;
    for (auto _ : state) benchmark::DoNotOptimize(stage_block(st, in));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(in.size()));
}
BENCHMARK(BM_SpeakerStage);

fs::path corpus(const std::string& name) {
    return fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "corpus" / name;
}

// A minute of axel_f.stm rendered with the 48 kHz mix, the stage on (1) or off (0).
void render(benchmark::State& state, uint8_t mode) {
    const fs::path song = corpus("songs/axel_f.stm");
    if (!fs::exists(song)) {
        state.SkipWithError(("no " + song.string()).c_str());
        return;
    }
    const double seconds = 60;
    for (auto _ : state) {
        showtool::SoundTake take = showtool::render_song(
            song.string(), mode, host::seconds(seconds), true, state.range(0) != 0);
        if (take.result != 0) state.SkipWithError("the song did not load");
        benchmark::DoNotOptimize(take.mix.data());
    }
    state.counters["x_realtime"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_RenderSpeaker(benchmark::State& state) {
    render(state, kSpeaker);
}
void BM_RenderBoth(benchmark::State& state) {
    render(state, kSb | kSpeaker);
}
BENCHMARK(BM_RenderSpeaker)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderBoth)->ArgName("filter")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- --figures

int figures(double seconds, std::vector<std::string> songs) {
    if (songs.empty())
        for (const char* name :
             {"songs/axel_f.stm", "songs-converted/nebulos.stm", "songs-converted/uridium2.stm"})
            songs.push_back(corpus(name).lexically_normal().string());
    std::printf("%.0f s of each song, the first second left out; shares of the energy\n"
                "%-14s %-7s %9s %9s %9s %9s %8s\n",
                seconds, "song", "filter", "< 4 kHz", "8.5-9.5", "> 9.5", "RMS/SB", "peak");
    const pc::Clock duration = host::seconds(seconds);
    for (const std::string& song : songs) {
        const std::string name = fs::path(song).filename().string();
        showtool::SoundTake sb = showtool::render_song(song, kSb, duration, true);
        if (sb.result != 0) {
            std::fprintf(stderr, "bench_speaker_bench: cannot play '%s'\n", song.c_str());
            return 1;
        }
        const spectrum::Bands reference = spectrum::bands(sb.mix, 48'000);
        std::printf("%-14s %-7s %8.1f%% %8.2f%% %8.2f%% %9s %8s\n", name.c_str(), "(sb)",
                    100 * reference.below_4k, 100 * reference.carrier, 100 * reference.above, "",
                    "");
        for (bool filter : {false, true}) {
            const spectrum::Bands b = spectrum::bands(
                showtool::render_song(song, kSpeaker, duration, true, filter).mix, 48'000);
            int peak = 0;
            for (int16_t x :
                 showtool::render_song(song, kSb | kSpeaker, duration, true, filter).mix)
                peak = std::max(peak, std::abs(int(x)));
            std::printf("%-14s %-7s %8.1f%% %8.2f%% %8.2f%% %+7.2f dB %8d\n", "",
                        filter ? "on" : "off", 100 * b.below_4k, 100 * b.carrier, 100 * b.above,
                        20 * std::log10(b.rms / reference.rms), peak);
        }
    }
    std::printf("peak: the largest sample of the same song with both outputs\n");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--figures") {
        double seconds = 20;
        int i = 2;
        if (i < argc && std::atof(argv[i]) > 0) seconds = std::atof(argv[i++]);
        return figures(seconds, std::vector<std::string>(argv + i, argv + argc));
    }
    if (first == "--stage-frames" && argc == 3) {
        const std::vector<int64_t> in = pulse_frames(std::size_t(std::atol(argv[2])));
        pc::SpeakerStage st;
        std::printf("%lld\n", static_cast<long long>(stage_block(st, in)));
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
