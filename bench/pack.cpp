// showtool pack of a PNG: reading, scaling, quantizing, writing the GIF and the show.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/headless.h"
#include "showtool.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPictures =
    fs::path(__FILE__).parent_path() / ".." / ".." / "shared" / "corpus" / "pictures";

// A photograph as RGB at its own size: a corpus picture, or soft noise without one.
std::vector<uint8_t> photo(const char* name, int& width, int& height) {
    // If the file does not open, does not decode or has no global colour table, the 640 x 400
    // pattern takes its place, so width and height are set either way.
    int error = 0;
    GifFileType* gif = DGifOpenFileName((kPictures / name).c_str(), &error);
    std::vector<uint8_t> rgb;
    if (gif && DGifSlurp(gif) == GIF_OK && gif->SColorMap) {
        const SavedImage& im = gif->SavedImages[0];
        width = im.ImageDesc.Width;
        height = im.ImageDesc.Height;
        rgb.resize(std::size_t(width) * std::size_t(height) * 3);
        for (std::size_t p = 0; p < std::size_t(width) * std::size_t(height); ++p) {
            const GifColorType& c = gif->SColorMap->Colors[im.RasterBits[p]];
            rgb[p * 3] = c.Red, rgb[p * 3 + 1] = c.Green, rgb[p * 3 + 2] = c.Blue;
        }
    } else {
        width = 640, height = 400;
        rgb.resize(std::size_t(width) * std::size_t(height) * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i)
            rgb[i] = uint8_t((i / 3 % 640) / 3 + (i % 3) * 40 + ((i * 2654435761u) >> 29));
    }
    // After a failed decode gif is still open and has to be closed here; it is null only if the
    // open itself failed.
    if (gif) DGifCloseFile(gif, &error);
    return rgb;
}

// Sizes: the screen's own, a photo twice as big, and a large one to scale down.
void BM_pack_png(benchmark::State& state) {
    const fs::path dir =
        fs::temp_directory_path() / ("musicshow-bench-pack-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    int w = 0, h = 0;
    std::vector<uint8_t> rgb = photo(state.range(0) == 0 ? "c_astro.gif" : "mjreal.gif", w, h);
    if (state.range(0) == 2) { // 2x in each direction
        // Each source pixel becomes a 2 x 2 block, as y / 2 and x / 2 round down: target (5, 3)
        // takes source (2, 1). w and h are doubled only after the loops, which index with the old
        // sizes.
        std::vector<uint8_t> big(rgb.size() * 4);
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x)
                for (int c = 0; c < 3; ++c)
                    big[(std::size_t(y) * 2 * w + x) * 3 + c] =
                        rgb[(std::size_t(y / 2) * w + x / 2) * 3 + c];
        rgb.swap(big);
        w *= 2, h *= 2;
    }
    const std::string png = (dir / "in.png").string(), player = (dir / "player").string();
    host::write_png(png, rgb.data(), w, h);
    std::ofstream(player, std::ios::binary) << std::string(200000, '\x90');
    state.SetLabel(std::to_string(w) + " x " + std::to_string(h) + " PNG");

    // Descriptor 1 points to /dev/null during the runs. Text already buffered is flushed first, or
    // it would be lost there too; saved keeps the real output for later.
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    // Or-ing the results keeps one iteration's failure visible after later ones succeed.
    int status = 0;
    for (auto _ : state)
        status |= showtool::pack_main({"--picture", png, "--player", player, "--text",
                                       "A SCROLLER TEXT OF THIRTY CHARACTERS OR MORE", "--cycle",
                                       "212-236", "-o", (dir / "show").string()});
    // What the runs left in the buffer is flushed while descriptor 1 is still /dev/null; after the
    // dup2 it would land among the benchmark's results.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(null);
    ::close(saved);
    if (status != 0) state.SkipWithError("pack failed");
    fs::remove_all(dir);
}

// Real time is used so that waiting for files counts, which CPU time leaves out.
BENCHMARK(BM_pack_png)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
