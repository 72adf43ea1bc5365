/*
 * Packs a player, a picture and optional text, font and effect settings into one show file, then
 * checks the bytes written and what is read back from them. Tests of whole shows set up a folder
 * with PackDir, call pack through it and load the result with ReadBack, so writer and reader are
 * held to one layout. The picture tests cut the GIF stream out of the file and decode it with
 * giflib, and the info tests search the printed description. Refusals are judged by exit status,
 * message and files left behind, or by the PackError thrown when a helper is called directly.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

#include "host/headless.h"
#include "pack/pack.h"
#include "presentation/palette_entries.h"
#include "presentation/resource_block.h"
#include "presentation/text_key.h"
#include "showtool.h"
#include "support/show_files.h"
#include "support/showtool_run.h"

namespace {

namespace ts = test_support;
using ts::Bytes;

// A folder with a stand-in show program and a 320 x 200 GIF87a in 256 colours.
struct PackDir {
    // dir has to be declared before player and picture: their initialisers call dir.file, and C++
    // initialises members in order of declaration.
    ts::ScratchDir dir;
    std::string player = dir.file("player");
    std::string picture = dir.file("picture.gif");
    Bytes player_bytes = Bytes{'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};
    ts::GifDesign design;
    // Writes both inputs to disk, and keeps player_bytes and design in memory so that a packed
    // file can be compared with what went in. The ten bytes of the script line stay in front when
    // resize fills up with 0x90.
    PackDir() {
        player_bytes.resize(44992, 0x90); // where the worked example's block begins
        ts::write_file(player, player_bytes);
        design.global_colours = ts::grey_ramp(256);
        design.images.push_back({0, 0, 320, 200, false, {}, ts::pattern_pixels(320, 200, 256)});
        ts::write_file(picture, ts::make_gif(design));
    }
    // Runs pack in this process and returns its exit status. The default picture is added only
    // when the arguments hold an exact --picture nowhere, so --picture=FILE would not be noticed.
    // The player goes in front of everything else. The caller passes -o itself.
    int pack(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--picture") == args.end())
            args.insert(args.begin(), {"--picture", picture});
        args.insert(args.begin(), {"--player", player});
        return showtool::pack_main(args);
    }
    // pack, with what it said.
    ts::Ran run(std::vector<std::string> args) {
        return ts::run_captured([&] { return pack(std::move(args)); });
    }
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        // Directory iteration has no set order, so the names are sorted to let a test compare the
        // whole list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The show program's own reader on a packed file.
struct ReadBack {
    host::HeadlessHost host;
    pc::Pc pc{host};
    presentation::Show show;
    int status;
    // Hands the path over as the program's argument and fills show inside run_program, whose
    // result is kept in status. Look at status before the fields, since a failed read may leave
    // them unfilled. Errors are not echoed, but a test can print them from host.errors.
    explicit ReadBack(const std::string& path) {
        host.echo_errors = false;
        pc.set_arguments({path});
        status = pc::run_program([&] {
            presentation::read_resource_block(show, pc);
            return 0;
        });
    }
};

// Repeats the sentence until it has at least n characters, then cuts it to exactly n. It uses only
// capitals, digits, blanks and a full stop, which the built-in font has, so length is the one
// thing that can be refused.
std::string text_of(std::size_t n) {
    const std::string words = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789. ";
    std::string s;
    while (s.size() < n) s += words;
    s.resize(n);
    return s;
}

// Pins down the layout: player, block with the picture at its end, then a four-byte trailer. With
// 240 characters, one range and a song name of nine, the part before the picture is 2 + 240 + 10 +
// 9 = 261 bytes.
TEST(Pack, WorkedExampleByteForByteAndBack) {
    PackDir d;
    const std::string text = text_of(240);
    const std::string out = d.dir.file("show");
    ASSERT_EQ(d.pack({"--text", text, "--cycle", "212-236", "--row", "174", "--colour", "225",
                      "--speed", "9", "--song", "music.snd", "-o", out}),
              0);
    const Bytes file = ts::read_file(out);
    const Bytes gif = ts::read_file(d.picture);
    // The worked example's offsets, written out apart from block_format.h on purpose.
    ASSERT_EQ(file.size(), 44992 + 261 + gif.size() + 4);
    EXPECT_TRUE(std::equal(d.player_bytes.begin(), d.player_bytes.end(), file.begin()));
    const uint8_t* b = file.data() + 44992;
    EXPECT_EQ(b[0], 0xF0);
    EXPECT_EQ(b[1], 0x00);
    for (std::size_t i = 0; i < 240; ++i) {
        // The built-in font's codes: letters as they are, digits 0x61 up, '.' 0x6B.
        uint8_t code = uint8_t(text[i]);
        if (text[i] >= '0' && text[i] <= '9') code = uint8_t(0x61 + (text[i] - '0'));
        if (text[i] == '.') code = 0x6B;
        // The block stores each code XORed with text_key, so the expected code is treated alike;
        // for '7' that code is 0x61 + 7 = 0x68. ASSERT stops at the first difference instead of
        // reporting up to 240.
        ASSERT_EQ(b[2 + i], code ^ presentation::text_key) << i;
    }
    // In order: one range, 212 (0xD4) to 236 (0xEC), row 174 as AE 00, colour 225 (0xE1), speed 9
    // as 09 00, font kind 2, and 9 for the length of the name. They begin at 2 + 240 = 242.
    const Bytes fixed{0x01, 0xD4, 0xEC, 0xAE, 0x00, 0xE1, 0x09, 0x00, 0x02, 0x09};
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), b + 242));
    EXPECT_EQ(std::string(b + 252, b + 261), "music.snd");
    EXPECT_TRUE(std::equal(gif.begin(), gif.end(), b + 261)); // used as it is
    EXPECT_EQ(std::string(b + 261, b + 267), "GIF87a");
    EXPECT_EQ(b[261 + 10] & 0x87, 0x87);
    // The picture starts at 261. Its header and screen descriptor take 13 bytes and the table 256
    // * 3 = 768, so the image separator stands at 1042, and the code size ten bytes later at 1052.
    EXPECT_EQ(b[1042], 0x2C);
    EXPECT_EQ(b[1052], 0x08);
    EXPECT_EQ(b[261 + gif.size() - 1], 0x3B);
    // The trailer is the offset of the block, low byte first: 0xAFC0 = 44992. That is also the
    // player's length, so it changes with player_bytes.
    const Bytes trailer{0xC0, 0xAF, 0x00, 0x00};
    EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), file.end() - 4));

    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_NE(st.st_mode & S_IXUSR, 0u);

    ReadBack r(out);
    ASSERT_EQ(r.status, 0) << r.host.errors;
    EXPECT_EQ(r.show.text_length, 240);
    EXPECT_EQ(r.show.cycle_count, 1);
    EXPECT_EQ(r.show.cycle_first[0], 212);
    EXPECT_EQ(r.show.cycle_last[0], 236);
    EXPECT_EQ(r.show.scroll_row, 174);
    EXPECT_EQ(r.show.text_colour, 225);
    EXPECT_EQ(r.show.scroll_speed, 9);
    EXPECT_EQ(r.show.font_kind, 2);
    EXPECT_EQ(std::string(r.show.song_name.data()), "music.snd");
    EXPECT_TRUE(std::equal(d.design.images[0].pixels.begin(), d.design.images[0].pixels.end(),
                           r.pc.frame_buffer().begin()));
}

// A null font selects the built-in codes. Small letters share the capitals' codes, and a tab or
// line break becomes one blank, with CR LF counting once: the last case types eight characters and
// gets seven codes.
TEST(Pack, TypedTextMapsToBuiltinCodes) {
    struct Case {
        std::string typed;
        Bytes codes;
    };
    const Case cases[] = {
        {"AZ az", {0x41, 0x5A, 0x20, 0x41, 0x5A}},
        {"0123456789", {0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A}},
        {"\\/?!()", {0x5B, 0x5C, 0x5D, 0x5E, 0x5F, 0x60}},
        {".,+-<>[]':$", {0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x73, 0x74, 0x75}},
        {"a\nb\r\nc\td", {0x41, 0x20, 0x42, 0x20, 0x43, 0x20, 0x44}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(showtool::encode_text(c.typed, nullptr), c.codes) << c.typed;
}

TEST(Pack, CharacterWithoutGlyphRefusedByNameAndPlace) {
    struct Case {
        std::string typed;
        std::string says;
    };
    const Case cases[] = {
        {"AB#", "'#' (U+0023), character 3,"},
        {"caf\xC3\xA9", "'\xC3\xA9' (U+00E9), character 4,"},
        {"OK\nNO;", "';' (U+003B), character 6 (line 2, column 3),"},
        {"\xFF", "not UTF-8 at byte 1"},
        // A NUL or another control character is named by its code, the message whole.
        {std::string("AB\0C", 4), "text: (U+0000), character 3, has no glyph in the built-in"},
        {"A\x1b", "text: (U+001B), character 2, has no glyph"},
        {"A\xC2\x9B", "text: (U+009B), character 2, has no glyph"},
        // Overlong forms ("/" as C0 AF, E0 80 AF, F0 80 80 AF), surrogates, values past
        // U+10FFFF: refused where they stand.
        {"A\xC0\xAF", "not UTF-8 at byte 2 (UTF-8 in its shortest form"},
        {"AB\xE0\x80\xAF", "not UTF-8 at byte 3"},
        {"\xF0\x80\x80\xAF", "not UTF-8 at byte 1"},
        {"A\xED\xA0\x80", "not UTF-8 at byte 2"},
        {"A\xED\xBF\xBF", "not UTF-8 at byte 2"},
        {"A\xF4\x90\x80\x80", "not UTF-8 at byte 2"},
        {"A\xF7\xBF\xBF\xBF", "not UTF-8 at byte 2"},
    };
    for (const Case& c : cases) {
        try {
            showtool::encode_text(c.typed, nullptr);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test too.
            ADD_FAILURE() << "accepted " << c.typed;
        } catch (const showtool::PackError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_EQ(said.find('\0'), std::string::npos);
        }
    }
}

// Every limit refused, and nothing written: a command line that pack cannot take with
// status 2, inputs that do not fit the show with status 1.
TEST(Pack, LimitsRefusedAndNothingWritten) {
    std::vector<std::string> cycles;
    for (int i = 0; i < 31; ++i) cycles.insert(cycles.end(), {"--cycle", "1-2"});
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    // The limit cases sit one step outside: 1025 characters against 1024, 29 against 30, 31 ranges
    // against 30, row 65536 against 65535, speeds 32768 and -32769 against a signed 16-bit number,
    // a name of 15 against 14.
    const std::vector<Case> cases = {
        {{"--text", text_of(1025)}, 1, "1025 characters, the show holds at most 1024"},
        {{"--text", text_of(29)}, 1, "at least 30"},
        {cycles, 2, "more than 30 ranges"},
        {{"--cycle", "20-10"}, 2, "20-10 runs backwards"},
        {{"--cycle", "255-256"}, 2, "256 is outside 0 to 255"},
        {{"--cycle", "7"}, 2, "'7' is not FIRST-LAST"},
        {{"--row", "65536"}, 2, "--row: 65536 is outside 0 to 65535"},
        {{"--row=-1"}, 2, "--row: -1 is outside"},
        {{"--row", "17x"}, 2, "'17x' is not a number"},
        {{"--colour", "256"}, 2, "--colour: 256 is outside 0 to 255"},
        {{"--speed", "32768"}, 2, "--speed: 32768 is outside"},
        {{"--speed", "-32769"}, 2, "--speed: -32769 is outside"},
        {{"--song", "ABCDEFGHIJ.STM1"}, 1, "15 characters long, the show holds at most 14"},
        {{"--text", "x", "--text-file", "y"}, 2, "give the text once"},
        {{"--picture", "/nonexistent/picture.png"},
         1,
         "cannot open '/nonexistent/picture.png': No such file or directory"},
        {{"--font", "/nonexistent/font.psf"}, 1, "cannot open '/nonexistent/font.psf'"},
        {{"--font", "/"}, 1, "cannot open '/': Is a directory"},
        {{"--bogus"}, 2, "unknown option '--bogus'"},
        {{"-o", "x", "--row"}, 2, "--row needs a value"},
        {{"--all-colours=yes"}, 2, "--all-colours takes no value"},
        {{"stray"}, 2, "'stray' is not an option"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        PackDir d;
        auto args = c.args;
        // The case that starts with -o ends in a --row without its value. An -o added behind it
        // could be taken for that value, so this case brings its own output name.
        if (args[0] != "-o") args.insert(args.end(), {"-o", d.dir.file("show")});
        const ts::Ran r = d.run(args);
        EXPECT_EQ(r.status, c.status);
        const std::string& said = r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(said.rfind("showtool pack: ", 0), 0u) << said;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(d.files(), (std::vector<std::string>{"picture.gif", "player"}));
    }
    PackDir d;
    // The same limits from the inside: 1024 characters, a name of 14, the range 0-255 and the
    // lowest speed must pass, so a check that is off by one shows up here or above.
    EXPECT_EQ(d.pack({"--text", text_of(1024), "--song", "ABCDEFGHIJ.STM", "--cycle", "0-255",
                      "--row", "179", "--speed", "-32768", "-o", d.dir.file("show")}),
              0);
}

// Any row the block can hold is written; where the show's clamp puts several strips on
// one row, pack says so and writes the show all the same.
TEST(Pack, AnyRowIsTakenWithAWarningWhereStripsShareARow) {
    struct Case {
        std::string row;
        std::vector<std::string> warnings;
    };
    // The band has ten strips; strip i aims at row + i, counted in 16 bits, and is clamped to 166
    // to 188. From 160, strips 0 to 6 end at 166. From 180, strip 8 reaches 188 and strip 9 is
    // clamped to it. From 65530, strips 0 to 5 clamp to 188, while strips 6 to 9 wrap round to 0
    // to 3 and clamp to 166.
    const std::vector<Case> cases = {
        {"166", {}},
        {"179", {}},
        {"174", {}},
        {"160", {"strips 0 to 6 all land on row 166, where only strip 6 shows"}},
        {"0", {"strips 0 to 9 all land on row 166, where only strip 9 shows"}},
        {"180", {"strips 8 to 9 all land on row 188, where only strip 9 shows"}},
        {"65535", {"strips 1 to 9 all land on row 166, where only strip 9 shows"}},
        {"65530",
         {"strips 0 to 5 all land on row 188, where only strip 5 shows",
          "strips 6 to 9 all land on row 166, where only strip 9 shows"}},
    };
    for (const Case& c : cases) {
        PackDir d;
        ts::write_file(d.dir.file("music.stm"), Bytes{1}); // no warning of a missing song
        // Quiet: the warnings only (--bars none: its picture has no bars, which pack
        // would warn of).
        const ts::Ran r = d.run({"-q", "--text", text_of(40), "--row", c.row, "--bars", "none",
                                 "-o", d.dir.file("show")});
        EXPECT_EQ(r.status, 0);
        const std::string& said = r.err;
        std::string want;
        // The expected output is built whole and compared for equality, so a warning too many
        // fails like one too few, and a row without warnings must print nothing.
        for (const std::string& w : c.warnings)
            want += "showtool pack: warning: --row " + c.row + ": " + w + "\n";
        EXPECT_EQ(said, want) << "row " << c.row;
        ReadBack back(d.dir.file("show"));
        EXPECT_EQ(back.status, 0);
        // The block keeps the row as typed, not clamped: 65535 comes back as 65535.
        EXPECT_EQ(back.show.scroll_row, std::stoul(c.row));
    }
    // No text, no band: nothing to warn of.
    PackDir d;
    ts::write_file(d.dir.file("music.stm"), Bytes{1});
    const ts::Ran plain = d.run({"--row", "0", "--bars", "none", "-o", d.dir.file("show")});
    EXPECT_EQ(plain.status, 0);
    const std::string& said = plain.err;
    EXPECT_EQ(said.rfind("showtool pack: wrote " + d.dir.file("show") + " (", 0), 0u) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
}

TEST(Pack, NeverWritesOverAnInput) {
    PackDir d;
    ts::write_file(d.dir.file("text.txt"), Bytes(40, 'A'));
    const Bytes picture = ts::read_file(d.picture);
    // The last target is the picture under another spelling, so comparing the names as text would
    // not be enough to protect it.
    for (const std::string& target :
         {d.picture, d.player, d.dir.file("text.txt"), d.dir.file("./picture.gif")}) {
        EXPECT_EQ(d.pack({"--text-file", d.dir.file("text.txt"), "-o", target}), 2) << target;
    }
    EXPECT_EQ(ts::read_file(d.picture), picture);
    EXPECT_EQ(ts::read_file(d.player), d.player_bytes);
    EXPECT_EQ(ts::read_file(d.dir.file("text.txt")), Bytes(40, 'A'));
    // An older show of that name is replaced whole, and no temporary file stays.
    ASSERT_EQ(d.pack({"--row", "170", "-o", d.dir.file("show")}), 0);
    ASSERT_EQ(d.pack({"-o", d.dir.file("show")}), 0);
    // The first show had row 170 and the second was packed without --row, so finding the default
    // 174 proves the replacement.
    EXPECT_EQ(ReadBack(d.dir.file("show")).show.scroll_row, 174);
    EXPECT_EQ(ReadBack(d.dir.file("show")).status, 0);
    EXPECT_EQ(d.files(), (std::vector<std::string>{"picture.gif", "player", "show", "text.txt"}));
}

TEST(Pack, TextFileTakenWithoutItsLastLineBreak) {
    PackDir d;
    const std::string text = text_of(35);
    std::string file_text = text + "\n";
    ts::write_file(d.dir.file("t.txt"), Bytes(file_text.begin(), file_text.end()));
    ASSERT_EQ(d.pack({"--text-file", d.dir.file("t.txt"), "-o", d.dir.file("show")}), 0);
    ReadBack r(d.dir.file("show"));
    // A line break kept in the text would have become a blank and made this 36.
    EXPECT_EQ(r.show.text_length, 35);
}

// ---------------------------------------------------------------- pictures

int colour_distance(const ts::Rgb& a, const ts::Rgb& b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

struct PackedPicture {
    ts::GifReference gif;
    Bytes stream;
};

// Packs picture and cuts its GIF stream out of the show. The 19 bytes are text length 2, range
// count 1, row 2, colour 1, speed 2, font kind 1, name length 1 and name 9, so more must not add
// text, ranges, a font or another song name. The four bytes dropped at the end are the trailer.
PackedPicture packed_picture(PackDir& d, const std::string& picture,
                             std::vector<std::string> more = {}) {
    more.insert(more.end(), {"--picture", picture, "-o", d.dir.file("show")});
    // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and
    // compile only in functions returning void.
    EXPECT_EQ(d.pack(more), 0);
    const Bytes file = ts::read_file(d.dir.file("show"));
    // No text, no ranges, built-in font, name "music.stm": the picture follows 19 bytes.
    Bytes stream(file.begin() + std::ptrdiff_t(d.player_bytes.size() + 19), file.end() - 4);
    return {ts::giflib_decode(stream), stream};
}

ts::Rgb colour_at(const ts::GifReference& g, int x, int y) {
    return (*g.global)[g.pixels[std::size_t(y) * 320 + std::size_t(x)]];
}

// Four solid quadrants: wherever the scaling lands, their middles keep their colours.
TEST(Pack, PngConvertedToA320x200Gif87aLeavingTheEffectEntries) {
    const ts::Rgb quadrant[4] = {{250, 10, 10}, {10, 240, 20}, {20, 30, 230}, {255, 255, 255}};
    for (auto [w, h] : {std::pair{640, 400}, std::pair{100, 77}, std::pair{320, 200}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        PackDir d;
        std::vector<uint8_t> rgb(std::size_t(w) * std::size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Integer division picks the half: with h = 77, row 38 gives 76 / 77 = 0 and row
                // 39 gives 78 / 77 = 1. Quadrants 0 and 1 are above, 2 and 3 below.
                const ts::Rgb c = quadrant[(y * 2 / h) * 2 + x * 2 / w];
                uint8_t* p = &rgb[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 3];
                p[0] = c.r, p[1] = c.g, p[2] = c.b;
            }
        ASSERT_TRUE(host::write_png(d.dir.file("in.png"), rgb.data(), w, h));
        // Without the bars' panel, which takes two entries more (PngsGetTheBarsPanel).
        PackedPicture p = packed_picture(d, d.dir.file("in.png"), {"--bars", "none"});
        ASSERT_EQ(p.gif.version, "GIF87a");
        ASSERT_TRUE(p.gif.complete);
        ASSERT_EQ(p.gif.width, 320);
        ASSERT_EQ(p.gif.height, 200);
        ASSERT_EQ(p.gif.global->size(), 256u);
        for (int q = 0; q < 4; ++q)
            EXPECT_LE(colour_distance(colour_at(p.gif, 80 + (q % 2) * 160, 50 + (q / 2) * 100),
                                      quadrant[q]),
                      4)
                << q;
        for (uint8_t v : p.gif.pixels) ASSERT_FALSE(presentation::effect_entry(v)) << int(v);
    }
}

TEST(Pack, GifsThatTheShowWouldDrawWrongAreConverted) {
    struct Case {
        const char* name;
        ts::GifDesign design;
        bool as_it_is;
    };
    // A GIF that pack takes as it is: GIF87a, full screen, one global table, not interlaced. Each
    // later case changes one property of a fresh copy, so a conversion has a single cause.
    auto base = [] {
        ts::GifDesign s;
        s.global_colours = ts::grey_ramp(16);
        s.images.push_back({0, 0, 320, 200, false, {}, ts::pattern_pixels(320, 200, 16)});
        return s;
    };
    std::vector<Case> cases;
    cases.push_back({"fit", base(), true});
    cases.push_back({"GIF89a",
                     [&] {
                         ts::GifDesign s = base();
                         s.gif89 = true;
                         return s;
                     }(),
                     false});
    cases.push_back({"interlaced",
                     [&] {
                         ts::GifDesign s = base();
                         s.images[0].interlace = true;
                         // Rows in stream order: 0, 8, 16, ... then 4, 12, ...
                         Bytes display = s.images[0].pixels, stream;
                         // The passes start at rows 0, 4, 2 and 1 with steps 8, 8, 4 and 2.
                         // Doubling the start gives the last three steps; for start 0 it would
                         // give 0 and the loop would not end, hence the 8. Together they make 25 +
                         // 25 + 50 + 100 = 200 rows.
                         for (int start : {0, 4, 2, 1})
                             for (int y = start; y < 200; y += (start == 0 ? 8 : start * 2))
                                 stream.insert(stream.end(), display.begin() + y * 320,
                                               display.begin() + (y + 1) * 320);
                         s.images[0].pixels = stream;
                         return s;
                     }(),
                     false});
    cases.push_back({"local table",
                     [&] {
                         ts::GifDesign s = base();
                         s.images[0].local_colours = ts::grey_ramp(16);
                         return s;
                     }(),
                     false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackDir d;
        const Bytes source = ts::make_gif(c.design);
        ts::write_file(d.dir.file("in.gif"), source);
        PackedPicture p = packed_picture(d, d.dir.file("in.gif"), {"--bars", "none"});
        EXPECT_EQ(p.stream == source, c.as_it_is);
        ASSERT_EQ(p.gif.version, "GIF87a");
        ASSERT_TRUE(p.gif.complete);
        // The picture as it should look, row by row on screen.
        const ts::GifReference original = ts::giflib_decode(ts::make_gif(base()));
        // Colours are compared, not indices, because conversion may renumber the palette. Steps of
        // 7 rows still touch rows of each interlace pass, as 7 and 8 have no common factor.
        for (int y = 0; y < 200; y += 7)
            for (int x = 0; x < 320; x += 5)
                ASSERT_LE(colour_distance(colour_at(p.gif, x, y), colour_at(original, x, y)), 6)
                    << x << "," << y;
    }
}

TEST(Pack, AllColoursOptionUsesEveryEntry) {
    PackDir d;
    std::vector<uint8_t> rgb(320 * 200 * 3);
    // Repeatable noise from bits 24 to 31 of the product: index 1 gives 0x9E3779B1 and so 0x9E,
    // index 2 gives 0x13C6EF362 and so 0x3C. So many colours make the converter want the whole
    // palette.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t((i * 2654435761u) >> 24);
    ASSERT_TRUE(host::write_png(d.dir.file("noise.png"), rgb.data(), 320, 200));
    PackedPicture p = packed_picture(d, d.dir.file("noise.png"), {"--all-colours"});
    EXPECT_TRUE(std::any_of(p.gif.pixels.begin(), p.gif.pixels.end(),
                            [](uint8_t v) { return presentation::effect_entry(v); }));
}

// ---------------------------------------------------------------- fonts

Bytes glyphs(int count) {
    // A byte depends only on its index, so the first 256 glyphs of glyphs(300) equal glyphs(256).
    // FontsRawAndPsfGoIntoTheBlock relies on this to compare three fonts with one array.
    Bytes g(std::size_t(count) * 8);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = uint8_t(i * 7 + i / 8);
    return g;
}

void write_gzipped(const std::string& path, const Bytes& bytes) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, bytes.data(), unsigned(bytes.size()));
    gzclose(f);
}

TEST(Pack, FontsRawAndPsfGoIntoTheBlock) {
    PackDir d;
    // PSF1, 8x8, 256 glyphs, a unicode table: glyph 0x82 shows e-acute.
    Bytes psf1{0x36, 0x04, 0x02, 8};
    Bytes g = glyphs(256);
    psf1.insert(psf1.end(), g.begin(), g.end());
    for (int i = 0; i < 256; ++i) {
        // Glyphs below 0x80 stand for their own ASCII codes, and those without a meaning here get
        // U+FFFD. An entry is the code, low byte first, closed by FF FF.
        const uint16_t u = i == 0x82 ? 0xE9 : i < 0x80 ? uint16_t(i) : 0xFFFD;
        psf1.insert(psf1.end(), {uint8_t(u), uint8_t(u >> 8), 0xFF, 0xFF});
    }
    ts::write_file(d.dir.file("font1.psf"), psf1);
    // PSF2, 8x8, 300 glyphs, gzipped, no unicode table.
    Bytes psf2{0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
               44,   1,    0,    0,    8, 0, 0, 0, 8,  0, 0, 0, 8, 0, 0, 0};
    // More glyphs than the 2048 / 8 = 256 a block holds, so pack has to keep the first 256.
    Bytes g2 = glyphs(300);
    psf2.insert(psf2.end(), g2.begin(), g2.end());
    write_gzipped(d.dir.file("font2.psf.gz"), psf2);
    ts::write_file(d.dir.file("raw.fnt"), glyphs(256));

    struct Case {
        std::string font;
        std::string text;
        uint8_t first_code;
    };
    // Three ways to a code: the PSF1 table leads to glyph 0x82, the font without a table takes the
    // Latin-1 value, the raw font the ASCII value. The first two texts have exactly 30 characters,
    // the fewest allowed, in 31 bytes.
    const Case cases[] = {
        {d.dir.file("font1.psf"), "\xC3\xA9 and the rest of thirty chars", 0x82},
        {d.dir.file("font2.psf.gz"), "\xC3\xA9 and the rest of thirty chars", 0xE9}, // Latin-1
        {d.dir.file("raw.fnt"), "# and the rest of thirty characters", '#'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        ASSERT_EQ(d.pack({"--font", c.font, "--text", c.text, "-o", d.dir.file("show")}), 0);
        ReadBack r(d.dir.file("show"));
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.show.font_kind, 1);
        EXPECT_TRUE(std::equal(g.begin(), g.end(), r.show.block_font.begin()));
        // The reader leaves the text scrambled, so this must come before the codes are compared.
        presentation::descramble_text(r.show);
        EXPECT_EQ(r.show.scroll_text[0], c.first_code);
        // The e-acute takes one place and the blank the next, so this is the 'a' of "and". It
        // stays a small letter, unlike with the built-in font.
        EXPECT_EQ(r.show.scroll_text[2], 'a');
    }
}

// A font is 2048 bytes of any kind: one whose first glyph reads like a song name and a
// GIF signature goes into the show, and the show takes it for the font it is, runs
// and plays its song.
TEST(Pack, AFontThatBeginsLikeANameAndAPictureIsShown) {
    PackDir d;
    ts::write_file(d.dir.file("music.stm"), Bytes{1});
    // Each start reads as a name length, that many letters and a GIF signature: 0 and none, 3 and
    // abc, 9 and music.stm. The explicit 5 keeps the leading NUL. The second literal is split
    // because \x03abc would be read as one long hex escape.
    for (const std::string& start : {std::string("\0GIF8", 5),
                                     std::string("\x03"
                                                 "abcGIF8"),
                                     std::string("\x09music.stmGIF87a")}) {
        SCOPED_TRACE(start.substr(1));
        Bytes font = glyphs(256);
        std::copy(start.begin(), start.end(), font.begin());
        ts::write_file(d.dir.file("odd.fnt"), font);
        const std::string show = d.dir.file("show");
        ASSERT_EQ(
            d.pack({"-q", "--font", d.dir.file("odd.fnt"), "--text", text_of(40), "-o", show}), 0);
        ReadBack r(show);
        ASSERT_EQ(r.status, 0);
        EXPECT_EQ(r.show.font_kind, 1);
        EXPECT_TRUE(std::equal(font.begin(), font.end(), r.show.block_font.begin()));
        EXPECT_EQ(std::string(r.show.song_name.data()), "music.stm");
        // The whole show, from its menu: it runs to the end without a word.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = showtool::render_main(
            {show, "-q", "--seconds", "1", "--frames", d.dir.file("frames"), "--frame-at", "0.5"});
        const std::string said = testing::internal::GetCapturedStderr();
        // This capture has to be ended although its text is not used: googletest allows one
        // capturer per stream, and the next pass starts another.
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, 0) << said;
        EXPECT_EQ(said.find("damaged"), std::string::npos) << said;
        EXPECT_TRUE(std::filesystem::exists(d.dir.file("frames/frame-0000.500000.png")));
    }
}

TEST(Pack, FontsThatAreNot8x8Refused) {
    PackDir d;
    Bytes psf1_16{0x36, 0x04, 0x00, 16};
    // The file is whole at 4 + 256 * 16 = 4100 bytes, so the height of 16 is the reason to refuse
    // it. cut.psf has the right height but stops at 100 of 4 + 256 * 8 = 2052 bytes.
    psf1_16.resize(4 + 256 * 16);
    ts::write_file(d.dir.file("tall.psf"), psf1_16);
    ts::write_file(d.dir.file("short.fnt"), Bytes(2047, 0));
    Bytes psf1_cut{0x36, 0x04, 0x00, 8};
    psf1_cut.resize(100);
    ts::write_file(d.dir.file("cut.psf"), psf1_cut);
    for (const char* name : {"tall.psf", "short.fnt", "cut.psf"}) {
        try {
            showtool::load_font(d.dir.file(name));
            ADD_FAILURE() << name;
        } catch (const showtool::PackError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    // A character the loaded font's table lacks is refused like one without a glyph.
    showtool::LoadedFont font;
    font.unicode = {{U'A', 65}};
    EXPECT_THROW(showtool::encode_text("AB", &font), showtool::PackError);
}

// ---------------------------------------------------------------- info

TEST(Info, PrintsTheFieldsOfAPackedShow) {
    PackDir d;
    const std::string text = "Hello, World! (c) 1995 \\o/ [ok] 'yes': $5 <3 a+b-c? ";
    ASSERT_EQ(
        d.pack({"--text", text, "--cycle", "212-236", "--cycle", "1-9", "--row", "170", "--colour",
                "7", "--speed", "12", "--song", "SONGS\\AXEL.STM", "-o", d.dir.file("show")}),
        0);
    const ts::Ran info = ts::run_showtool("info", {d.dir.file("show")});
    EXPECT_EQ(info.status, 0) << info.err;
    const std::string& out = info.out;
    std::string upper = text;
    // Small letters were packed as capitals, so info can only print capitals. The cast to uint8_t
    // is needed because toupper is undefined for a negative char other than EOF.
    for (char& c : upper) c = char(std::toupper(uint8_t(c)));
    for (const std::string& want :
         {"text:    52 characters: \"" + upper + "\"", std::string("ranges:  2: 212-236, 1-9"),
          std::string("row:     170"), std::string("colour:  7"), std::string("speed:   12"),
          std::string("font:    built-in (kind 2)"), std::string("song:    \"SONGS\\AXEL.STM\""),
          std::string("picture: GIF87a 320 x 200, 256 colours, 1 image")})
        EXPECT_NE(out.find(want), std::string::npos) << want << "\n" << out;
}

TEST(Info, RefusesAFileWithoutAShow) {
    PackDir d;
    const ts::Ran r = ts::run_showtool("info", {d.player});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no show attached"), std::string::npos) << r.err;
}

} // namespace
