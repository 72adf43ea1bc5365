// The sample interrupt with four busy channels, and whole songs rendered headless: into
// the DSP capture alone, and with the 48 kHz mix.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices.h"
#include "engine/engine.h"
#include "engine/mixer.h"
#include "engine/timing.h"
#include "host/headless.h"
#include "render/render.h"

namespace {

namespace fs = std::filesystem;

// Times one sample_interrupt call per iteration. The channels are set up once and never rewound,
// so their positions carry on from one iteration to the next and the loop points come into play.
void BM_SampleInterruptFourBusyChannels(benchmark::State& state) {
    const uint8_t mode = uint8_t(state.range(0));
    host::HeadlessHost host;
    auto pc = std::make_unique<pc::Pc>(host);
    auto e = std::make_unique<engine::Engine>();
    // Each channel gets a block of 8192 bytes and ends at 8000, so 192 bytes lie between one
    // channel's end and the next block; the 16 extra bytes give the last block a tail too.
    std::vector<int8_t> samples(4 * 8192 + 16);
    // The cast wraps, giving a repeatable sawtooth: index 18 gives 126, index 19 gives 133, stored
    // as -123.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = int8_t(i * 7);
    for (int k = 0; k < 4; ++k) {
        engine::ChannelState& ch = e->channels[k];
        ch.sample_data = samples.data() + k * 8192;
        ch.position = 0;
        // Every channel has its own step, from 0x10000 for channel 0 to 0x1AF7D for channel 3, so
        // the four do not move in lockstep.
        ch.step = 0x1'0000u + uint32_t(k) * 0x3A7Fu;
        ch.loop_start = 100;
        ch.sample_end = 8000;
        ch.mix_volume = uint8_t(40 + k * 8);
        ch.channel_level = 32;
    }
    e->output_mode = mode;
    e->tick_countdown = 0xFFFF; // no tick inside the loop
    // Done before the loop, so the setup is not timed.
    if (mode & engine::kOutputSpeaker) engine::speaker_setup(*pc);
    for (auto _ : state) {
        engine::sample_interrupt(*pc, e.get());
        // The countdown is refilled while it is still 1 or 0, before a further interrupt could
        // bring on a tick, however many iterations the library chooses.
        if (e->tick_countdown < 2) e->tick_countdown = 0xFFFF;
        benchmark::DoNotOptimize(e->channels[0].position);
    }
    state.SetItemsProcessed(state.iterations());
}
// The argument is the output mode: 0 sets no output bit, 1 is the mode of the DSP renders below, 3
// that of BM_RenderSongBothAndMix.
BENCHMARK(BM_SampleInterruptFourBusyChannels)->Arg(0)->Arg(1)->Arg(3);

// The same channels a stretch of a tick's 261 samples at a time, as run_until hands
// them to the vector's run where nothing watches the ports.
void BM_SampleInterruptRunOfATick(benchmark::State& state) {
    const uint8_t mode = uint8_t(state.range(0));
    host::HeadlessHost host;
    auto pc = std::make_unique<pc::Pc>(host);
    auto e = std::make_unique<engine::Engine>();
    std::vector<int8_t> samples(4 * 8192 + 16);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = int8_t(i * 7);
    for (int k = 0; k < 4; ++k) {
        engine::ChannelState& ch = e->channels[k];
        ch.sample_data = samples.data() + k * 8192;
        ch.position = 0;
        ch.step = 0x1'0000u + uint32_t(k) * 0x3A7Fu;
        ch.loop_start = 100;
        ch.sample_end = 8000;
        ch.mix_volume = uint8_t(40 + k * 8);
        ch.channel_level = 32;
    }
    e->output_mode = mode;
    if (mode & engine::kOutputSpeaker) engine::speaker_setup(*pc);
    for (auto _ : state) {
        // Refilled on every iteration because one run covers a whole tick's samples; 0xFFFF is far
        // more than the 261 it asks for.
        e->tick_countdown = 0xFFFF;
        engine::sample_interrupt_run(*pc, e.get(), engine::kTickSamples);
        benchmark::DoNotOptimize(e->channels[0].position);
    }
    // Items are samples, not runs, so items per second compare directly with the benchmark of
    // single interrupts.
    state.SetItemsProcessed(int64_t(state.iterations()) * engine::kTickSamples);
}
BENCHMARK(BM_SampleInterruptRunOfATick)->Arg(0)->Arg(1)->Arg(3);

// Built from the source path fixed at compile time, so the corpus must sit beside the project's
// directory: two levels up from bench, then shared/corpus.
fs::path corpus_song(const char* name) {
    return fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "corpus" / name;
}

void render(benchmark::State& state, const char* name, uint8_t mode, bool mix) {
    fs::path song = corpus_song(name);
    // A missing corpus song marks this benchmark as skipped with an error and leaves the others to
    // run.
    if (!fs::exists(song)) {
        state.SkipWithError(("no " + song.string()).c_str());
        return;
    }
    const double seconds = 60;
    for (auto _ : state) {
        // Each iteration renders the whole minute afresh; loading the song and freeing the take
        // are part of the time.
        showtool::SoundTake take =
            showtool::render_song(song.string(), mode, host::seconds(seconds), mix);
        if (take.result != 0) state.SkipWithError("the song did not load");
        benchmark::DoNotOptimize(take.dsp_bytes.data());
    }
    // Simulated seconds per second of run time: times real time.
    state.counters["x_realtime"] =
        benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RenderSongDsp(benchmark::State& state, const char* name) {
    render(state, name, 1, false);
}
// Differs from BM_RenderSongDsp in the mix alone, so the gap between their times is what the mix
// costs.
void BM_RenderSongDspAndMix(benchmark::State& state, const char* name) {
    render(state, name, 1, true);
}
void BM_RenderSongBothAndMix(benchmark::State& state, const char* name) {
    render(state, name, 3, true);
}

BENCHMARK_CAPTURE(BM_RenderSongDsp, axel_f, "songs/axel_f.stm")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSongDsp, nebulos, "songs-converted/nebulos.stm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSongDspAndMix, axel_f, "songs/axel_f.stm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSongDspAndMix, nebulos, "songs-converted/nebulos.stm")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSongBothAndMix, axel_f, "songs/axel_f.stm")
    ->Unit(benchmark::kMillisecond);

} // namespace

// Stands outside the unnamed namespace because it defines main.
BENCHMARK_MAIN();
