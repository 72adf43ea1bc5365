// load_song of the largest song in the corpus, from the page cache.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/loader.h"
#include "host/headless.h"

namespace {

namespace fs = std::filesystem;

std::string largest_song() {
    std::string best;
    std::uintmax_t best_size = 0;
    // The corpus stands beside the source tree.
    fs::path corpus = fs::path(__FILE__).parent_path().parent_path() / ".." / "shared" / "corpus";
    // With ec, a corpus directory that cannot be opened gives an empty walk instead of an
    // exception, so best stays empty and BM_LoadSong skips itself.
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(corpus, ec))
        if (e.is_regular_file() && e.path().extension() == ".stm" && e.file_size() > best_size) {
            best_size = e.file_size();
            best = e.path().string();
        }
    return best;
}

void BM_LoadSong(benchmark::State& state) {
    std::string path = largest_song();
    if (path.empty()) {
        state.SkipWithError("no songs in the corpus beside the source tree");
        return;
    }
    // pc is constructed from h, so h must stay declared before it: members are built in order of
    // declaration.
    struct Machine {
        host::HeadlessHost h;
        pc::Pc pc{h};
        engine::Engine e;
    };
    std::unique_ptr<Machine> m;
    for (auto _ : state) {
        state.PauseTiming();
        // The old machine is destroyed before the new one is built, both with the clock stopped,
        // so only load_song is timed, each time into a fresh engine.
        m.reset();
        m = std::make_unique<Machine>();
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine::load_song(m->e, m->pc, path.c_str()));
    }
    state.SetLabel(path);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(path)));
}
BENCHMARK(BM_LoadSong)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
