// Test helpers: GIF streams written and read by giflib (an encoder and decoder that
// are not ours), resource blocks laid out field by field, and scratch files.
#pragma once

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<uint8_t>;

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

// A scratch folder of one test, removed with it.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "x";
        for (char& c : name)
            if (c == '/') c = '_';
        // A name of its own, whoever else runs the same test at the same time.
        std::string where =
            (std::filesystem::temp_directory_path() / ("musicshow-" + name + "-XXXXXX")).string();
        if (!::mkdtemp(where.data())) ADD_FAILURE() << "cannot make " << where;
        path = where;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline void write_file(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---------------------------------------------------------------- writing GIFs

struct GifImage {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlace = false;
    std::vector<Rgb> local_colours; // empty: none
    Bytes pixels;                   // rows in the order they go into the stream
};

struct GifDesign {
    bool gif89 = false;
    int screen_width = 320, screen_height = 200;
    std::vector<Rgb> global_colours; // empty: no global table
    // Written before the first image: (function code, data bytes); data longer than
    // 255 bytes goes in several sub-blocks.
    std::vector<std::pair<int, Bytes>> extensions;
    std::vector<GifImage> images;
};

namespace detail {
inline int write_to_vector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}
struct ColourMap {
    ColorMapObject* map = nullptr;
    explicit ColourMap(const std::vector<Rgb>& colours) {
        if (colours.empty()) return;
        std::vector<GifColorType> c;
        for (Rgb x : colours) c.push_back({x.r, x.g, x.b});
        map = GifMakeMapObject(int(c.size()), c.data());
    }
    ~ColourMap() {
        if (map) GifFreeMapObject(map);
    }
    ColourMap(const ColourMap&) = delete;
    ColourMap& operator=(const ColourMap&) = delete;
};
} // namespace detail

// Colours: a power of two from 2 to 256 entries.
inline Bytes make_gif(const GifDesign& design) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, detail::write_to_vector, &error);
    EXPECT_NE(gif, nullptr) << GifErrorString(error);
    if (!gif) return {};
    EGifSetGifVersion(gif, design.gif89);
    detail::ColourMap global(design.global_colours);
    int bits = global.map ? global.map->BitsPerPixel : 8;
    EXPECT_EQ(
        EGifPutScreenDesc(gif, design.screen_width, design.screen_height, bits, 0, global.map),
        GIF_OK);
    for (const auto& [function, data] : design.extensions) {
        EXPECT_EQ(EGifPutExtensionLeader(gif, function), GIF_OK);
        for (std::size_t at = 0; at < data.size(); at += 255) {
            std::size_t n = std::min<std::size_t>(255, data.size() - at);
            EXPECT_EQ(EGifPutExtensionBlock(gif, int(n), data.data() + at), GIF_OK);
        }
        EXPECT_EQ(EGifPutExtensionTrailer(gif), GIF_OK);
    }
    for (const GifImage& image : design.images) {
        detail::ColourMap local(image.local_colours);
        EXPECT_EQ(EGifPutImageDesc(gif, image.left, image.top, image.width, image.height,
                                   image.interlace, local.map),
                  GIF_OK);
        Bytes row(std::size_t(image.width));
        for (int y = 0; y < image.height; ++y) {
            std::memcpy(row.data(), image.pixels.data() + std::size_t(y) * image.width, row.size());
            EXPECT_EQ(EGifPutLine(gif, row.data(), image.width), GIF_OK);
        }
    }
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK) << GifErrorString(error);
    // The version mark is written as asked whatever the blocks; make sure of it.
    if (out.size() >= 6) std::memcpy(out.data(), design.gif89 ? "GIF89a" : "GIF87a", 6);
    return out;
}

inline std::vector<Rgb> grey_ramp(int count) {
    std::vector<Rgb> c;
    for (int i = 0; i < count; ++i) {
        auto v = uint8_t(i * 255 / (count - 1));
        c.push_back({v, uint8_t(255 - v), uint8_t(i * 37)});
    }
    return c;
}

// Pixels with runs and repeats, so that the LZW table fills and its codes grow.
inline Bytes pattern_pixels(int width, int height, int colours, uint32_t seed = 1) {
    Bytes p(std::size_t(width) * std::size_t(height));
    uint32_t s = seed;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            s = s * 1664525u + 1013904223u;
            int v = ((x / 7) ^ (y / 5)) + int((s >> 28) & 1);
            p[std::size_t(y) * width + x] = uint8_t(v % colours);
        }
    return p;
}

// A whole-screen picture of `colours` of grey_ramp's colours in pattern_pixels: the
// picture of the tests' small shows.
inline Bytes small_picture_gif(int colours = 16) {
    GifDesign design;
    design.global_colours = grey_ramp(colours);
    design.images.push_back({0, 0, 320, 200, false, {}, pattern_pixels(320, 200, colours)});
    return make_gif(design);
}

// ---------------------------------------------------------------- reading GIFs

struct GifReference {
    std::string version; // "GIF87a", "GIF89a", ...
    std::optional<std::vector<Rgb>> global;
    bool has_image = false;
    int width = 0, height = 0;
    Bytes pixels;          // the first image's pixels in stream order (as they are stored)
    bool complete = false; // giflib read every row of the first image
};

namespace detail {
struct Reader {
    const Bytes* data;
    std::size_t at = 0;
};
inline int read_from_vector(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<Reader*>(gif->UserData);
    std::size_t n = std::min<std::size_t>(std::size_t(length), r->data->size() - r->at);
    std::memcpy(out, r->data->data() + r->at, n);
    r->at += n;
    return int(n);
}
} // namespace detail

// giflib's decode of a stream's first image, row by row in stream order.
inline GifReference giflib_decode(const Bytes& stream) {
    GifReference ref;
    if (stream.size() >= 6) ref.version.assign(stream.begin(), stream.begin() + 6);
    detail::Reader reader{&stream};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, detail::read_from_vector, &error);
    if (!gif) return ref;
    if (gif->SColorMap) {
        std::vector<Rgb> colours;
        for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
            const GifColorType& c = gif->SColorMap->Colors[i];
            colours.push_back({c.Red, c.Green, c.Blue});
        }
        ref.global = colours;
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    while (DGifGetRecordType(gif, &type) == GIF_OK && type != TERMINATE_RECORD_TYPE) {
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) break;
            while (block)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        if (DGifGetImageDesc(gif) != GIF_OK) break;
        ref.has_image = true;
        ref.width = gif->Image.Width;
        ref.height = gif->Image.Height;
        Bytes row(std::size_t(std::max(ref.width, 0)));
        int y = 0;
        for (; y < ref.height; ++y) {
            if (DGifGetLine(gif, row.data(), ref.width) != GIF_OK) break;
            ref.pixels.insert(ref.pixels.end(), row.begin(), row.end());
        }
        ref.complete = y == ref.height;
        break;
    }
    DGifCloseFile(gif, &error);
    return ref;
}

// The offset of the first image's "," in a well-formed stream.
inline std::size_t image_offset(const Bytes& gif) {
    std::size_t at = 13;
    if (gif[10] & 0x80) at += 3u << ((gif[10] & 7) + 1);
    while (gif[at] == 0x21) {
        at += 2;
        while (gif[at] != 0) at += gif[at] + 1u;
        ++at;
    }
    return at;
}

// ---------------------------------------------------------------- resource blocks

struct BlockFields {
    Bytes text; // as stored (already scrambled)
    uint8_t range_count = 0;
    std::vector<std::pair<uint8_t, uint8_t>> ranges;
    uint16_t row = 174;
    uint8_t colour = 225;
    int16_t speed = 9;
    uint8_t font_kind = 2;
    Bytes font; // written when font_kind is 1
    uint8_t name_length = 0;
    std::string name;
    Bytes picture;
    Bytes after_picture; // bytes between the picture and the trailer
};

// Laid out field by field on purpose, apart from presentation/block_format.h: the
// tests' own reading of the format, which the show's reader and showtool's writer
// are checked against.
inline Bytes layout_block(const BlockFields& f) {
    Bytes b;
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    u16(uint16_t(f.text.size()));
    b.insert(b.end(), f.text.begin(), f.text.end());
    b.push_back(f.range_count);
    for (auto [first, last] : f.ranges) {
        b.push_back(first);
        b.push_back(last);
    }
    u16(f.row);
    b.push_back(f.colour);
    u16(uint16_t(f.speed));
    b.push_back(f.font_kind);
    if (f.font_kind == 1) b.insert(b.end(), f.font.begin(), f.font.end());
    b.push_back(f.name_length);
    b.insert(b.end(), f.name.begin(), f.name.end());
    b.insert(b.end(), f.picture.begin(), f.picture.end());
    b.insert(b.end(), f.after_picture.begin(), f.after_picture.end());
    return b;
}

// A stand-in program image, the block and the trailer that points at the block.
inline Bytes attach_block(const Bytes& program, const Bytes& block) {
    Bytes file = program;
    auto start = uint32_t(file.size());
    file.insert(file.end(), block.begin(), block.end());
    for (int i = 0; i < 4; ++i) file.push_back(uint8_t(start >> (8 * i)));
    return file;
}

// The block of a plain show: no text, no ranges, the built-in font, the song name
// `song` and a 320 x 200 picture of 256 greys.
inline Bytes plain_show_block(const std::string& song) {
    GifDesign design;
    design.global_colours = grey_ramp(256);
    design.images.push_back(GifImage{0, 0, 320, 200, false, {}, pattern_pixels(320, 200, 256)});
    BlockFields fields;
    fields.name = song;
    fields.name_length = uint8_t(song.size());
    fields.picture = make_gif(design);
    return layout_block(fields);
}

// A show as pack makes it, at `path`: a copy of `program` with `block` behind it, runnable.
inline std::string write_show(const std::string& path, const std::string& program,
                              const Bytes& block) {
    write_file(path, attach_block(read_file(program), block));
    ::chmod(path.c_str(), 0755);
    return path;
}

} // namespace test_support
