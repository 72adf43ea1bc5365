// One simulated minute of the presentation loop on the headless host.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

#include "host/headless.h"
#include "pack/pack.h"
#include "presentation/driver.h"

namespace {

// A show with a picture and ranges to cycle, behind a stand-in program image.
std::string write_show() {
    std::vector<uint8_t> pixels(320 * 200);
    // The value is the column modulo 256, as uint8_t wraps: column 255 holds 255, column 256 holds
    // 0 and column 319 holds 63.
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i % 320);
    showtool::Colours colours{};
    for (int i = 0; i < 256; ++i) colours[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)};
    showtool::BlockFields fields;
    fields.ranges = {{0, 99}, {109, 143}};
    fields.song = "none.stm";
    fields.picture = showtool::screen_gif87a(pixels, colours);
    showtool::Bytes file(64, 0x90);
    auto start = uint32_t(file.size());
    showtool::Bytes block = showtool::layout_block(fields);
    file.insert(file.end(), block.begin(), block.end());
    // The file ends with the block's offset in four bytes, low byte first. The 64 filler bytes put
    // the block at 64, so these are 0x40, 0, 0, 0.
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(start >> (8 * i)));
    std::string path = "/tmp/musicshow-bench-" + std::to_string(::getpid());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return path;
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    return path;
}

void HeadlessMinute(benchmark::State& state) {
    const std::string show_path = write_show();
    for (auto _ : state) {
        // Host, machine, show and engine are built anew inside the timed loop, so no run starts
        // from what the one before left, and their construction counts in the measured time.
        host::HeadlessHost h;
        h.keys = {{0, '3', 0x04}}; // the menu's answer; the time limit presses the ending key
        h.time_limit = host::seconds(60);
        pc::Pc pc{h};
        pc.set_arguments({show_path});
        presentation::Show show;
        auto engine = std::make_unique<engine::Engine>();
        int status = pc::run_program([&] { return presentation::main(show, *engine, pc); });
        benchmark::DoNotOptimize(status);
        // Both counters are assigned, not added up, so the report shows the last run's values. The
        // cast to double keeps the fraction of a second in the division.
        state.counters["simulated_s"] = double(pc.clock()) / pc::kTimerHz;
        state.counters["keyboard_polls"] = double(h.keyboard_polls);
    }
    std::remove(show_path.c_str());
}
BENCHMARK(HeadlessMinute)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
