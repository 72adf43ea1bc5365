// The picture decoder against giflib on the same 320 x 200 streams, side by side.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/headless.h"
#include "presentation/picture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// This must stay above the BENCHMARK lines: their Apply calls reach pictures() during static
// initialization, and that needs the path already built.
const std::filesystem::path kPictures =
    std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "shared" / "corpus" / "pictures";

Bytes read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A 320 x 200 picture of soft gradients and noise, for a clone without the corpus.
Bytes synthetic_picture() {
    Bytes out;
    int error = 0;
    // giflib hands its output to the callback, which finds the vector through UserData and appends
    // to it. Returning n reports the whole piece as written.
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* d, int n) {
            auto* o = static_cast<Bytes*>(g->UserData);
            o->insert(o->end(), d, d + n);
            return n;
        },
        &error);
    // false asks for GIF87a. It has to be set before EGifPutScreenDesc, which writes the
    // signature.
    EGifSetGifVersion(gif, false);
    std::vector<GifColorType> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[std::size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
    ColorMapObject* map = GifMakeMapObject(256, colours.data());
    EGifPutScreenDesc(gif, 320, 200, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, 320, 200, false, nullptr);
    // The fixed seed makes the same picture on every run, so timings can be compared.
    uint32_t s = 1;
    Bytes row(320);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            s = s * 1664525u + 1013904223u;
            // The noise comes from high bits of the generator, as its low bits repeat with short
            // periods. The largest value is (319 + 199) / 3 + 3 = 175, within the 256 colours.
            row[std::size_t(x)] = uint8_t((x + y) / 3 + ((s >> 29) & 3));
        }
        EGifPutLine(gif, row.data(), 320);
    }
    // Closing writes the trailer, so out is a complete stream only after this. giflib works on its
    // own copy of the colour map, which leaves map to be freed here.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

struct Picture {
    std::string name;
    Bytes stream;
};

const std::vector<Picture>& pictures() {
    // The list is built once, on the first call, so an index given at registration means the same
    // picture when the benchmark runs.
    static const std::vector<Picture> list = [] {
        std::vector<Picture> l;
        for (const char* name : {"c_astro.gif", "c_coffee.gif", "earthris.gif", "porsche.gif"})
            if (std::filesystem::exists(kPictures / name))
                l.push_back({name, read_all(kPictures / name)});
        // Added without a condition, so the list is never empty.
        l.push_back({"synthetic", synthetic_picture()});
        return l;
    }();
    return list;
}

// The offset of the first image's code size byte.
std::size_t code_size_offset(const Bytes& gif) {
    // The signature takes 6 bytes and the screen descriptor 7. A global table follows if the top
    // bit of byte 10 is set: with 7 in its low bits it has 3 << 8 = 768 bytes, and at becomes 781.
    std::size_t at = 13;
    if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
    while (gif[at] == 0x21) {
        // Past the introducer and label come sub-blocks, each led by its length, up to a zero
        // length. A graphic control extension takes 2, then 4 + 1, then 1 for the zero: 8 bytes.
        at += 2;
        while (gif[at] != 0) at += gif[at] + 1u;
        ++at;
    }
    // at is now on the image separator. The descriptor is 10 bytes with its flags in the last, and
    // a local table, if there is one, stands between it and the code size.
    std::size_t local = (gif[at + 9] & 0x80) ? 3u << ((gif[at + 9] & 7) + 1) : 0;
    return at + 10 + local;
}

// The stream as the show reads it: a file opened through the virtual PC.
struct OnMachine {
    std::string path;
    host::HeadlessHost host;
    pc::Pc pc{host};
    int file = -1;
    explicit OnMachine(const Bytes& stream) {
        // The object's address in the name keeps the files of two live objects apart.
        path = (std::filesystem::temp_directory_path() /
                ("musicshow-bench-" + std::to_string(reinterpret_cast<uintptr_t>(this))))
                   .string();
        // The stream is a temporary, destroyed at the end of this statement, so the bytes are
        // flushed and the file closed before file_open opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(stream.data()), std::streamsize(stream.size()));
        file = pc.file_open(path.c_str());
    }
    ~OnMachine() {
        pc.file_close(file);
        std::filesystem::remove(path);
    }
};

void BM_decode_lzw(benchmark::State& state) {
    const Picture& p = pictures()[std::size_t(state.range(0))];
    state.SetLabel(p.name);
    OnMachine m(p.stream);
    const std::size_t at = code_size_offset(p.stream);
    const uint8_t code_size = p.stream[at];
    for (auto _ : state) {
        // Decoding moves the file position, so each iteration seeks back to the byte after the
        // code size, which is passed as an argument instead.
        m.pc.file_seek(m.file, int64_t(at + 1), SEEK_SET);
        presentation::decode_lzw(m.pc, m.file, code_size);
        // Pixel 63999 is the last of 320 x 200.
        benchmark::DoNotOptimize(m.pc.frame_buffer()[63999]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64000);
}

void BM_read_picture(benchmark::State& state) {
    const Picture& p = pictures()[std::size_t(state.range(0))];
    state.SetLabel(p.name);
    OnMachine m(p.stream);
    presentation::Show show;
    for (auto _ : state) {
        m.pc.file_seek(m.file, 0, SEEK_SET);
        presentation::read_picture(show, m.pc, m.file);
        benchmark::DoNotOptimize(m.pc.frame_buffer()[63999]);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64000);
}

struct MemoryReader {
    const Bytes* data;
    std::size_t at;
};

int read_memory(GifFileType* gif, GifByteType* out, int n) {
    auto* r = static_cast<MemoryReader*>(gif->UserData);
    // at never passes the end, so the subtraction cannot wrap. A request beyond the data gets what
    // is left, and 0 at the end.
    std::size_t k = std::min<std::size_t>(std::size_t(n), r->data->size() - r->at);
    std::memcpy(out, r->data->data() + r->at, k);
    r->at += k;
    return int(k);
}

// giflib's whole-file decode, reading from memory (no file calls at all).
void BM_giflib_slurp(benchmark::State& state) {
    const Picture& p = pictures()[std::size_t(state.range(0))];
    state.SetLabel(p.name);
    for (auto _ : state) {
        // A new reader starts at offset 0, so every iteration decodes the whole stream.
        MemoryReader reader{&p.stream, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, read_memory, &error);
        DGifSlurp(gif);
        benchmark::DoNotOptimize(gif->SavedImages[0].RasterBits[63999]);
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64000);
}

// giflib's line decoder into one buffer, the least work giflib can be asked for.
void BM_giflib_lines(benchmark::State& state) {
    const Picture& p = pictures()[std::size_t(state.range(0))];
    state.SetLabel(p.name);
    Bytes frame(65536);
    for (auto _ : state) {
        MemoryReader reader{&p.stream, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&reader, read_memory, &error);
        GifRecordType type;
        // Extensions before the image have to be read through to their end, where ext becomes
        // null, before the next record type can be read.
        while (DGifGetRecordType(gif, &type) == GIF_OK && type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* ext;
            DGifGetExtension(gif, &code, &ext);
            while (ext) DGifGetExtensionNext(gif, &ext);
        }
        // This fills in gif->Image and prepares the decoder, so it must come before the loop that
        // uses the height and width.
        DGifGetImageDesc(gif);
        for (int y = 0; y < gif->Image.Height; ++y)
            DGifGetLine(gif, frame.data() + y * gif->Image.Width, gif->Image.Width);
        benchmark::DoNotOptimize(frame[63999]);
        DGifCloseFile(gif, &error);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 64000);
}

void pictures_arg(benchmark::internal::Benchmark* b) {
    // One run is registered for each picture, so the count follows the corpus files found.
    for (std::size_t i = 0; i < pictures().size(); ++i) b->Arg(int64_t(i));
}

BENCHMARK(BM_decode_lzw)->Apply(pictures_arg);
BENCHMARK(BM_giflib_lines)->Apply(pictures_arg);
BENCHMARK(BM_giflib_slurp)->Apply(pictures_arg);
BENCHMARK(BM_read_picture)->Apply(pictures_arg);

} // namespace

BENCHMARK_MAIN();
