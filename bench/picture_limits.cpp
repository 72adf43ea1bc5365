// pack's picture readers on pictures whose headers declare huge sizes: refused from
// the header alone, and a picture at the limit (4096 x 4096) converted.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "pack/pack.h"

namespace {

using showtool::Bytes;

void put16(Bytes& b, std::size_t at, unsigned v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// A GIF87a with a two-colour table and one image of one pixel, then the sizes asked.
Bytes gif(unsigned sw, unsigned sh, unsigned iw, unsigned ih) {
    Bytes b{'G', 'I', 'F', '8', '7', 'a', 0, 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, ','};
    put16(b, 6, sw);
    put16(b, 8, sh);
    const Bytes image{0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 2, 0x4C, 0x01, 0, ';'};
    b.insert(b.end(), image.begin(), image.end());
    put16(b, 20 + 4, iw);
    put16(b, 20 + 6, ih);
    return b;
}

void chunk(Bytes& png, const char* type, const Bytes& data) {
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(data.size() >> s));
    const std::size_t from = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    const uLong crc = crc32(0, png.data() + from, uInt(png.size() - from));
    for (int s = 24; s >= 0; s -= 8) png.push_back(uint8_t(crc >> s));
}

// A grey PNG of w x h whose rows are a ramp; `rows` false leaves out all but a few bytes.
Bytes png(uint32_t w, uint32_t h, bool rows) {
    Bytes p{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    for (uint32_t v : {w, h})
        for (int s = 24; s >= 0; s -= 8) ihdr.push_back(uint8_t(v >> s));
    ihdr.insert(ihdr.end(), {8, 0, 0, 0, 0});
    chunk(p, "IHDR", ihdr);
    Bytes raw(rows ? std::size_t(h) * (w + 1) : 16, 0);
    for (std::size_t i = 0; rows && i < raw.size(); ++i)
        raw[i] = i % (w + 1) == 0 ? 0 : uint8_t(i % (w + 1));
    Bytes idat(compressBound(uLong(raw.size())));
    uLongf size = uLongf(idat.size());
    compress2(idat.data(), &size, raw.data(), uLong(raw.size()), 9);
    idat.resize(size);
    chunk(p, "IDAT", idat);
    chunk(p, "IEND", {});
    return p;
}

const Bytes& picture(int which) {
    static const std::vector<Bytes> pictures = {
        gif(65535, 65535, 1, 1), gif(320, 200, 65535, 65535), png(20000, 20000, false),
        png(4096, 4096, true),   gif(4096, 4096, 1, 1),
    };
    return pictures[std::size_t(which)];
}

constexpr const char* kLabels[] = {"GIF screen 65535 x 65535, refused",
                                   "GIF image 65535 x 65535, refused", "PNG 20000 x 20000, refused",
                                   "PNG 4096 x 4096, converted",
                                   "GIF screen 4096 x 4096, converted"};

void BM_picture_limits(benchmark::State& state) {
    const Bytes& bytes = picture(int(state.range(0)));
    state.SetLabel(kLabels[state.range(0)]);
    bool converted = false;
    for (auto _ : state) {
        try {
            converted = !showtool::convert_picture("bench", bytes).gif.empty();
        } catch (const showtool::PackError&) {
            converted = false;
        }
        benchmark::DoNotOptimize(converted);
    }
    if (converted != (state.range(0) >= 3)) state.SkipWithError("not as labelled");
}
BENCHMARK(BM_picture_limits)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
