// Makes the fuzz targets' seed folders: the real files of the shared corpus where it
// is there, and small files from the tests' own builders, so that no big binary
// stands in the tree. Usage: make_seeds OUT_DIR [CORPUS_DIR]
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/utf8.h"
#include "demo/demo.h"
#include "engine/song_builder.h"
#include "host/headless.h"
#include "info/song_print.h"
#include "pack/pack.h"
#include "presentation/text_key.h"
#include "support/module_bytes.h"
#include "support/show_files.h"

namespace fs = std::filesystem;
using test_support::Bytes;

namespace {

// Set once at the start of main, before any seed function runs. put, png_seeds and derive all
// build their paths from it.
fs::path out_root;
// Counts the calls of put for main's closing line, so a name written twice counts twice.
int written = 0;

// The one way a seed reaches its target's folder. The folder is made on demand, so a target gets
// one only when it has a seed.
void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path dir = out_root / target;
    fs::create_directories(dir);
    test_support::write_file((dir / name).string(), bytes);
    ++written;
}

// Copies exactly the characters of the view, with no terminating zero, since the targets take the
// size as given.
void put_text(const std::string& target, const std::string& name, std::string_view text) {
    put(target, name, Bytes(text.begin(), text.end()));
}

// Puts one byte before the file, for the targets that read data[0] as their options and hand the
// rest on from data + 1.
Bytes with_selector(uint8_t selector, const Bytes& file) {
    Bytes b{selector};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

// Every regular file of a corpus folder (none where it is missing).
std::vector<fs::path> corpus_files(const fs::path& corpus, const char* folder) {
    std::vector<fs::path> files;
    // With an empty corpus, the path below would be just the folder's name, and a folder of that
    // name in the current directory would be read instead.
    if (corpus.empty()) return files;
    const fs::path dir = corpus / folder;
    // With an error code, a missing folder gives an iterator already at its end, so the list stays
    // empty instead of an exception ending the run.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file() && e.path().filename() != "MANIFEST.md") files.push_back(e.path());
    return files;
}

// ---------------------------------------------------------------- songs

Bytes small_song(uint8_t effect, uint8_t param) {
    // Both patterns carry the effect under test: pattern 0 repeats one parameter, pattern 1 raises
    // it row by row.
    songtest::SongBuilder s(2);
    std::vector<int8_t> saw(256);
    // The cast wraps at 8 bits, which makes the saw: i = 42 gives 126, i = 43 gives 129, stored as
    // -127.
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = int8_t(i * 3);
    s.sample(1, saw, 64, 8448, 0, 256);
    s.sample(2, std::vector<int8_t>(100, 90), 40, 16000);
    // Pattern 0 comes back after pattern 1, so the order list is longer than the number of
    // patterns.
    s.orders({0, 1, 0});
    for (int row = 0; row < 64; row += 2) {
        s.cell(0, row, 0, {uint8_t(0x20 + row % 12), 1, 65, effect, param});
        s.cell(0, row, 1, {uint8_t(0x30 + row % 5), 2, uint8_t(row), 0, 0});
        // The parameter grows with the row: from 0x35 it reaches 0x35 + 62 = 0x73 on the last even
        // row.
        s.cell(1, row, 2, {uint8_t(0x40 + row % 7), 1, 65, effect, uint8_t(param + row)});
        // The cuts fall on the odd rows. The loop ends at row 62, so row + 1 is at most 63, the
        // last of the 64 rows.
        s.cell(1, row + 1, 3, {engine::kNoteCut, 0, 65, 0, 0});
    }
    return s.bytes();
}

void song_seeds(const fs::path& corpus) {
    // The three folders share one target folder, so a file name should differ between them to keep
    // both seeds.
    for (const char* folder : {"songs", "songs/odd", "songs-converted"})
        for (const fs::path& f : corpus_files(corpus, folder))
            put("song", f.filename().string(), test_support::read_file(f.string()));
    put("song", "demo.stm", showtool::demo_song());
    // Each effect letter A to J on a small song of two patterns.
    for (uint8_t effect = 0; effect <= 10; ++effect)
        put("song", "effect-" + std::to_string(effect) + ".stm", small_song(effect, 0x35));
}

// ---------------------------------------------------------------- pictures

std::vector<std::pair<std::string, Bytes>> built_gifs() {
    using test_support::GifDesign;
    using test_support::GifImage;
    // The order is part of the contract: block_seeds takes entry 1, small4.gif, by its index.
    std::vector<std::pair<std::string, Bytes>> gifs;
    auto add = [&](const std::string& name, const GifDesign& d) {
        gifs.emplace_back(name, test_support::make_gif(d));
    };
    // One design is changed step by step and add builds a file from its current state, so whatever
    // a step leaves alone carries over into the next file.
    GifDesign d;
    d.global_colours = test_support::grey_ramp(256);
    d.images = {{0, 0, 320, 200, false, {}, test_support::pattern_pixels(320, 200, 256)}};
    add("screen256.gif", d);
    d.global_colours = test_support::grey_ramp(4);
    d.images = {{0, 0, 64, 20, false, {}, test_support::pattern_pixels(64, 20, 4)}};
    add("small4.gif", d);
    // The same pixels and colours as small4.gif; only the row order in the file differs.
    d.images[0].interlace = true;
    add("small4-interlaced.gif", d);
    // The image now has 16 colours of its own while the global table still holds 4, so pixel
    // values from 4 up need the local table. The interlacing set above still applies.
    d.images[0].local_colours = test_support::grey_ramp(16);
    d.images[0].pixels = test_support::pattern_pixels(64, 20, 16);
    add("local16.gif", d);
    // Starts afresh, so that the local colours and the interlacing do not reach the files below.
    d = {};
    d.global_colours = test_support::grey_ramp(2);
    // The second image is 4 by 4 at 2,2 and so lies wholly inside the first, which is 8 by 8.
    d.images = {{0, 0, 8, 8, false, {}, test_support::pattern_pixels(8, 8, 2)},
                {2, 2, 4, 4, false, {}, test_support::pattern_pixels(4, 4, 2)}};
    add("two-images.gif", d);
    d.gif89 = true;
    // A graphic control extension and a comment. A GIF sub-block holds at most 255 bytes, so the
    // 300 of the comment need more than one. Both images from the file before are still there.
    d.extensions = {{0xF9, {1, 0, 0, 0}}, {0xFE, Bytes(300, 'c')}};
    add("gif89.gif", d);
    return gifs;
}

void picture_seeds(const fs::path& corpus) {
    for (const char* folder : {"pictures", "pictures/odd"})
        for (const fs::path& f : corpus_files(corpus, folder)) {
            const Bytes b = test_support::read_file(f.string());
            // The picture target takes the bare file, while pack_picture needs the options byte in
            // front; its 0 means letterbox with the effects' entries kept.
            put("picture", f.filename().string(), b);
            // pack's reader converts what it takes: the small ones only, so runs stay fast.
            if (b.size() <= 20000) put("pack_picture", f.filename().string(), with_selector(0, b));
        }
    put("picture", "demo.gif", showtool::demo_picture());
    for (const auto& [name, gif] : built_gifs()) {
        put("picture", name, gif);
        put("pack_picture", name, with_selector(0, gif));
    }
}

// PNG files through the headless host's writer (libpng): sizes above, at and below
// the screen's, each fit once.
void png_seeds() {
    // Lies in out_root itself, not in a target's folder, so it is never taken for a seed; it is
    // removed at the end.
    const fs::path scratch = out_root / "png-scratch.png";
    const std::pair<int, int> sizes[] = {{320, 200}, {16, 10}, {40, 300}};
    uint8_t selector = 0;
    for (auto [w, h] : sizes) {
        std::vector<uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
        // i * 7 alone would repeat every 256 bytes; i / 97 adds one more step every 97 bytes and
        // breaks that up.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 97);
        if (!host::write_png(scratch.string(), rgb.data(), w, h)) continue;
        const Bytes png = test_support::read_file(scratch.string());
        // The remainder is taken before the bits are joined: 320x200 gets 0 (letterbox), 16x10
        // gets 1 | 4 = 5 (crop, all colours) and 40x300 gets 2 (stretch). This holds when all
        // three are written, since a failed write does not advance the selector.
        put("pack_picture", std::to_string(w) + "x" + std::to_string(h) + ".png",
            with_selector(uint8_t(selector++ % 3 | (w == 16 ? 4 : 0)), png));
    }
    fs::remove(scratch);
}

// ---------------------------------------------------------------- shows

Bytes stored_text(const std::string& plain_codes) {
    // Exclusive-or with the key is its own inverse, so the same step turns stored text back into
    // codes.
    Bytes t;
    for (char c : plain_codes) t.push_back(uint8_t(uint8_t(c) ^ presentation::text_key));
    return t;
}

void block_seeds() {
    const Bytes program = {'M', 'Z', 0x90, 0, 3, 0, 0, 0};
    const Bytes small = built_gifs()[1].second;
    // A null font means the codes of the built-in one.
    const showtool::Bytes codes = showtool::encode_text(showtool::demo_text(), nullptr);
    const Bytes text = stored_text(std::string(codes.begin(), codes.end()));

    // The tests' BlockFields takes the text in its stored form, hence stored_text above; the
    // tool's own BlockFields further down takes the plain codes.
    test_support::BlockFields f;
    f.text = text;
    f.range_count = 2;
    f.ranges = {{109, 143}, {237, 255}};
    // The length is a field of its own and is set by hand: "demo.stm" has 8 characters. Change
    // both together.
    f.name_length = 8;
    f.name = "demo.stm";
    f.picture = small;
    put("block_info", "builtin-font.show", test_support::attach_block(program, layout_block(f)));
    // Only the font, speed and trailing bytes change; text, ranges, name and picture stay from the
    // block above. The font is 256 glyphs of 8 bytes.
    f.font_kind = 1;
    f.font = Bytes(2048, 0x5A);
    f.speed = 14;
    f.after_picture = {1, 2, 3};
    put("block_info", "block-font.show", test_support::attach_block(program, layout_block(f)));
    // Clears everything, so this block has neither text nor font.
    f = {};
    // Just the signature and 2 of the 7 bytes of the screen descriptor that must follow it: a
    // picture cut off in its header.
    f.picture = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    put("block_info", "no-text.show", test_support::attach_block(program, layout_block(f)));

    // One as pack makes it, carrying its song.
    showtool::BlockFields p;
    p.text_codes = codes;
    p.ranges = {{212, 236}};
    p.song = "tiny.stm";
    p.picture = small;
    const Bytes song = small_song(0, 0);
    const showtool::Bytes block = showtool::layout_block(p);
    // The order in the file is program, song, directory, then the block.
    Bytes show = program;
    show.insert(show.end(), song.begin(), song.end());
    // The entry gives the song's place as program.size(), so the song must directly follow the
    // program; bytes put between them would make the offset wrong.
    const std::vector<uint8_t> dir =
        pc::embedded_directory({{p.song, program.size(), song.size()}});
    show.insert(show.end(), dir.begin(), dir.end());
    put("block_info", "packed.show", test_support::attach_block(show, block));
}

// ---------------------------------------------------------------- fonts and texts

Bytes gzipped(const Bytes& b) {
    // compressBound allows for zlib's own short wrapper; the 32 extra bytes leave room for the
    // longer gzip header and trailer, so that a single deflate call can finish.
    uLongf n = compressBound(uLong(b.size())) + 32;
    Bytes out(n);
    // The zeroed struct matters: deflateInit2 reads the allocator fields, and null there selects
    // zlib's own.
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY); // gzip wrapper
    z.next_in = const_cast<Bytef*>(b.data());
    z.avail_in = uInt(b.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // Cuts the buffer, sized for the worst case, down to the bytes produced.
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

void font_seeds() {
    // Enough for 512 glyphs of 8 rows; the fonts of 256 glyphs use the first 2048 bytes.
    Bytes glyphs(512 * 8);
    for (std::size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = uint8_t(i * 13);
    put("pack_font", "raw.fnt", Bytes(glyphs.begin(), glyphs.begin() + 2048));

    // PSF1: two magic bytes, the mode (0x02: a unicode table follows the glyphs) and the bytes per
    // glyph.
    Bytes psf1{0x36, 0x04, 0x02, 8};
    psf1.insert(psf1.end(), glyphs.begin(), glyphs.begin() + 2048);
    for (unsigned g = 0; g < 256; ++g) {
        // Glyph 0x82 stands for U+00E9, and so does glyph 0xE9 itself, so the table names one
        // character twice.
        const unsigned u = g == 0x82 ? 0xE9 : g;
        psf1.insert(psf1.end(), {uint8_t(u), uint8_t(u >> 8)});
        // In PSF1, 0xFFFE starts a sequence: here A followed by the combining acute U+0301, low
        // bytes first. The 0xFFFF below ends each glyph's entry.
        if (g == 0x41) psf1.insert(psf1.end(), {0xFE, 0xFF, 0x41, 0x00, 0x01, 0x03});
        psf1.insert(psf1.end(), {0xFF, 0xFF});
    }
    put("pack_font", "unicode.psf", psf1);
    put("pack_font", "unicode.psf.gz", gzipped(psf1));
    // Mode 0x01 means 512 glyphs, with no unicode table after them.
    Bytes psf1_512{0x36, 0x04, 0x01, 8};
    psf1_512.insert(psf1_512.end(), glyphs.begin(), glyphs.end());
    put("pack_font", "512.psf", psf1_512);

    // PSF2's header, in little-endian 32-bit fields: magic, version 0, header size 32, flags 1 (a
    // unicode table), 256 glyphs, 8 bytes each, height 8, width 8.
    Bytes psf2{0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 1, 0, 0, 0,
               0,    1,    0,    0,    8, 0, 0, 0, 8,  0, 0, 0, 8, 0, 0, 0};
    psf2.insert(psf2.end(), glyphs.begin(), glyphs.begin() + 2048);
    for (unsigned g = 0; g < 256; ++g) {
        const std::string u = g == 0x80 ? "\xE2\x82\xAC" : showtool::utf8_of(char32_t(g));
        psf2.insert(psf2.end(), u.begin(), u.end());
        // PSF2's table is UTF-8, where the bytes 0xFE and 0xFF never occur, so they serve as
        // marks: 0xFE starts a sequence and 0xFF ends the glyph's entry.
        if (g == 0x41) psf2.insert(psf2.end(), {0xFE, 'A', 0xCC, 0x81});
        psf2.push_back(0xFF);
    }
    put("pack_font", "unicode.psfu", psf2);
    put("pack_font", "unicode.psfu.gz", gzipped(psf2));
}

void text_seeds(const fs::path& source) {
    const Bytes demo = test_support::read_file((source / "demo/text.txt").string());
    put("pack_text", "demo-builtin.txt", with_selector(0, demo));
    put("pack_text", "demo-raw.txt", with_selector(1, demo));
    // Characters of two, three and four bytes, then a three-byte sequence broken off by an 'A'
    // after its second byte, and a CR LF line end.
    const std::string odd =
        "Caf\xC3\xA9 \xE2\x82\xAC 5 \xF0\x9F\x98\x80 \xEE\x80\x41\r\nline two\n";
    put("pack_text", "latin1-raw.txt", with_selector(1, Bytes(odd.begin(), odd.end())));
    put("pack_text", "table.txt", with_selector(2, Bytes(odd.begin(), odd.end())));

    // The scroller: its header (kind, speed, colour, row, length), a font, the text.
    const showtool::Bytes codes = showtool::encode_text(showtool::demo_text(), nullptr);
    const Bytes text = stored_text(std::string(codes.begin(), codes.end()));
    struct Head {
        uint8_t kind;
        int16_t speed;
        uint8_t colour;
        uint16_t row;
        std::size_t length;
    };
    // Besides plain headers with and without a font, these try a negative speed, a text cut to 12
    // codes and a row of 60000.
    const Head heads[] = {{2, 9, 225, 174, text.size()},
                          {1, 14, 7, 166, text.size()},
                          {2, -3, 1, 188, 12},
                          {1, 10, 255, 60000, 1024}};
    int n = 0;
    for (const Head& h : heads) {
        // Numbers of two bytes go low byte first: a speed of -3 becomes FD FF, a row of 60000
        // becomes 60 EA.
        Bytes b{h.kind,
                uint8_t(h.speed),
                uint8_t(uint16_t(h.speed) >> 8),
                h.colour,
                uint8_t(h.row),
                uint8_t(h.row >> 8),
                uint8_t(h.length),
                uint8_t(h.length >> 8)};
        if (h.kind == 1)
            for (int i = 0; i < 2048; ++i) b.push_back(uint8_t(i * 29));
        // The copy stops at the end of the text, so where the header's length is larger, fewer
        // codes follow than it says.
        b.insert(b.end(), text.begin(),
                 text.begin() + std::ptrdiff_t(std::min(h.length, text.size())));
        put("scroller", "band-" + std::to_string(n++), b);
    }
}

// ---------------------------------------------------------------- compose sources

void compose_seeds(const fs::path& source, const fs::path& corpus) {
    put_text("compose", "demo-song.txt", showtool::demo_song_source());
    const Bytes doc = test_support::read_file((source / "docs/compose.md").string());
    const std::string text(doc.begin(), doc.end());
    // Every text block of the language's description.
    for (std::size_t at = 0, n = 0; (at = text.find("```text\n", at)) != std::string::npos; ++n) {
        const std::size_t end = text.find("\n```", at + 8);
        if (end == std::string::npos) break;
        // end is the line end before the closing fence, and the + 1 keeps it: with at = 100 and
        // end = 150 the source runs from 108 through 150, 43 characters.
        put_text("compose", "doc-" + std::to_string(n) + ".txt",
                 std::string_view(text).substr(at + 8, end + 1 - (at + 8)));
        at = end + 4;
    }
    // Songs written back as sources (their sound files are not there for the fuzzer).
    std::vector<std::pair<std::string, Bytes>> songs = {{"effects", small_song(7, 0x21)}};
    const fs::path small_real = corpus / "songs/pjst2brk.stm";
    if (!corpus.empty() && fs::exists(small_real))
        songs.emplace_back("pjst2brk", test_support::read_file(small_real));
    for (const auto& [name, song] : songs) {
        try {
            // A song that cannot be written as a source is reported and left out; the other seeds
            // are still made.
            put_text("compose", name + ".txt", showtool::print_song_source(song, name, name).text);
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "make_seeds: %s not written back: %s\n", name.c_str(), e.what());
        }
    }
}

// Modules of other formats: the corpus's where it is there (the small ones: the
// fuzzer mutates every byte), and one of each format that the tests write.
void import_seeds(const fs::path& corpus) {
    for (const fs::path& f : corpus_files(corpus, "modules"))
        if (f.extension() != ".md" && fs::file_size(f) <= 100'000)
            put("import", f.filename().string(), test_support::read_file(f.string()));
    moduletest::Module m;
    moduletest::Sample tone{"tone", moduletest::triangle_bytes(256, 4)};
    tone.loop_length = 256;
    m.samples.push_back(tone);
    m.at(0, 0, 0) = {12, 1, -1, 0xF, 3};
    m.at(0, 1, 1) = {14, 1, 32, 4, 0x48};
    m.at(0, 2, 2) = {12, 1, -1, 3, 0x10};
    m.at(0, 3, 3) = {-1, 0, -1, 0xD, 0};
    put("import", "small.mod", moduletest::mod_file(m));
    // Comes after small.mod is written, because it changes the module for the other two formats:
    // note 12 becomes 48. Cells without a note hold -1 and must be skipped, or they would turn
    // into note 35.
    for (auto& c : m.pattern(0).cells)
        if (c.note >= 0) c.note += 36;
    put("import", "small.s3m", moduletest::s3m_file(m));
    put("import", "small.xm", moduletest::xm_file(m));
}

// ---------------------------------------------------------------- the tools' commands

// The seeds of the targets that run whole commands, from those of the others: `to`
// takes each file of `from` up to `largest` bytes, behind the selector bytes given
// (none: the file as it is).
void derive(const std::string& from, const std::string& to, std::initializer_list<int> selectors,
            std::size_t largest) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out_root / from, ec)) {
        if (!e.is_regular_file() || e.file_size() > largest) continue;
        const Bytes file = test_support::read_file(e.path().string());
        if (selectors.size() == 0) put(to, e.path().filename().string(), file);
        // The selector goes into the name too, so the variants of one file do not overwrite each
        // other.
        for (const int selector : selectors)
            put(to, std::to_string(selector) + "-" + e.path().filename().string(),
                with_selector(uint8_t(selector), file));
    }
}

void tool_seeds() {
    // For info_song, 0 asks for the whole report, and 128 and 129 for the rows of patterns 0 and
    // 1.
    derive("song", "info_song", {0, 128, 129}, 40'000);
    derive("song", "song_round_trip", {}, 40'000);
    derive("block_info", "unpack", {}, 200'000);
    derive("block_info", "web", {}, 200'000);
    // Choices 1, 2 and 3 with a frame and the key, and a song alone through both outputs.
    derive("block_info", "render", {0, 13, 14}, 200'000);
    derive("song", "render", {129}, 40'000);
    derive("pack_picture", "pack", {}, 20'000); // their selector 0: letterbox
    // The pack target takes its first byte modulo 4: 2 reads the rest as a font, 3 as a song to
    // embed and 1 as a text file.
    derive("pack_font", "pack", {2}, 20'000);
    derive("song", "pack", {3}, 40'000);
    const std::string text = showtool::demo_text();
    put("pack", "text.txt", with_selector(1, Bytes(text.begin(), text.end())));
}

} // namespace

int main(int argc, char** argv) {
    // The first two arguments are required; only the corpus may be left out.
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_seeds OUT_DIR SOURCE_DIR [CORPUS_DIR]\n");
        return 2;
    }
    out_root = argv[1];
    const fs::path source = argv[2];
    fs::path corpus = argc > 3 ? fs::path(argv[3]) : fs::path();
    if (corpus.empty() || !fs::is_directory(corpus)) {
        std::fprintf(stderr, "make_seeds: no shared corpus at '%s': seeds from the builders only\n",
                     corpus.c_str());
        // A path that is no folder is treated like none given, so the seed functions need only
        // test for an empty path.
        corpus.clear();
    }
    // png_seeds writes its scratch file straight into this folder without going through put.
    fs::create_directories(out_root);
    // Without the corpus its folders are simply empty.
    song_seeds(corpus);
    picture_seeds(corpus);
    png_seeds();
    block_seeds();
    font_seeds();
    text_seeds(source);
    compose_seeds(source, corpus);
    import_seeds(corpus);
    // Must stay last: it copies from the song, block_info, pack_picture and pack_font folders that
    // the calls above fill, and a folder not yet made would pass silently as empty.
    tool_seeds();
    std::printf("make_seeds: %d seeds in %s\n", written, out_root.c_str());
    return 0;
}
