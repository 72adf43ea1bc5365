// One simulated minute of the presentation loop on the headless host.
#include <benchmark/benchmark.h>

#include "host/headless.h"
#include "presentation/driver.h"

namespace {

void HeadlessMinute(benchmark::State& state) {
    for (auto _ : state) {
        host::HeadlessHost h;
        h.keys = {{0, '3', 0x04}}; // the menu's answer; the time limit presses the ending key
        h.time_limit = host::seconds(60);
        pc::Pc pc{h};
        presentation::Show show;
        int status = host::run_program(pc, [&] { return presentation::main(show, pc); });
        benchmark::DoNotOptimize(status);
        state.counters["simulated_s"] = double(pc.clock) / pc::kTimerHz;
        state.counters["keyboard_polls"] = double(h.keyboard_polls);
    }
}
BENCHMARK(HeadlessMinute)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
