/*
 * Builds small show files byte by byte, each a run of filler, a resource block and a four-byte
 * trailer giving the block's start, then lets the program read them on a headless machine.
 * BlockRun carries a case: a file goes into the scratch directory, its path becomes argument 0,
 * and read_resource_block fills the Show that the checks look at. Good blocks must give back each
 * field and draw the picture in mode 13h; unusable ones must end with kNoShowStatus, a message and
 * text mode 3. The last test sends a file through the driver's main instead and compares a
 * captured frame.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "display/display.h"
#include "host/headless.h"
#include "pc/screen_picture.h"
#include "presentation/block_format.h"
#include "presentation/driver.h"
#include "presentation/resource_block.h"
#include "presentation/text_key.h"
#include "support/show_files.h"

namespace {

using namespace test_support;

// XOR with a fixed key undoes itself, so one more pass over these bytes gives the plain codes
// back.
Bytes scrambled(const std::string& plain) {
    Bytes b;
    for (char c : plain) b.push_back(uint8_t(uint8_t(c) ^ presentation::text_key));
    return b;
}

// read_resource_block on a machine in mode 13h, as the driver calls it.
struct BlockRun {
    ScratchDir dir;
    // Declared before pc, which is constructed from it; members are built in this order.
    host::HeadlessHost host;
    pc::Pc pc{host};
    presentation::Show show;
    // -1 until a run has finished, so a case that never ran can't pass for status 0.
    int status = -1;
    BlockRun() { host.echo_errors = false; }
    int run_file(const Bytes& file) {
        write_file(dir.file("musicshow"), file);
        // The program opens its own file through argument 0, so the path has to be set before
        // run().
        pc.set_arguments({dir.file("musicshow")});
        return run();
    }
    int run() {
        // The lambda's 0 is the status of a read that came back. A refused show is expected to
        // give kNoShowStatus here instead.
        status = pc::run_program([&] {
            // The mode is set before the read so that the picture has its frame buffer, and so
            // that finding mode 3 after a refusal shows a real change back.
            display::enter_graphics_mode(pc);
            presentation::read_resource_block(show, pc);
            return 0;
        });
        return status;
    }
    // Compares as many bytes as the reference decode has pixels, from the top left of the frame
    // buffer; what lies beyond them isn't looked at.
    bool picture_drawn() const {
        GifReference ref = giflib_decode(small_picture_gif());
        return std::equal(ref.pixels.begin(), ref.pixels.end(), pc.frame_buffer().begin());
    }
};

TEST(ResourceBlock, FieldsReadInOrderIntoTheVariables) {
    struct Case {
        const char* name;
        BlockFields fields;
    };
    // The base is a valid block with a 36-byte text and two ranges. The picture is put in after
    // change(), so each case ends in the same GIF and picture_drawn() holds for all of them.
    auto with = [](auto change) {
        BlockFields f;
        f.text = scrambled("HELLO WORLD, THIS IS A SCROLLER TEXT");
        f.range_count = 2;
        f.ranges = {{212, 236}, {10, 10}};
        f.name_length = 9;
        f.name = "music.snd";
        change(f);
        f.picture = small_picture_gif();
        return f;
    };
    Bytes font(2048);
    // The step 13 is odd, so values repeat only after 256 bytes (7, 20, 33 and so on, byte 20
    // wrapping to 11). A font read a few bytes off its place would not match.
    for (std::size_t i = 0; i < font.size(); ++i) font[i] = uint8_t(i * 13 + 7);
    const Case cases[] = {
        {"all fields", with([](BlockFields&) {})},
        {"text length 0", with([](BlockFields& f) { f.text.clear(); })},
        {"text length 1024", with([](BlockFields& f) { f.text = Bytes(1024, 0x41); })},
        {"range count 0", with([](BlockFields& f) {
             // Count and pairs are changed together: a count of 0 with pairs still in the block
             // would shift each later field.
             f.range_count = 0;
             f.ranges.clear();
         })},
        {"range count 30", with([](BlockFields& f) {
             f.range_count = 30;
             f.ranges.clear();
             // 30 is the highest count accepted and fills both cycle arrays, the last pair being
             // (29, 58).
             for (int i = 0; i < 30; ++i) f.ranges.push_back({uint8_t(i), uint8_t(2 * i)});
         })},
        {"range count 200: no pairs", with([](BlockFields& f) {
             // The count is a signed byte: 200 reads as -56, which means no pairs follow, and the
             // block is still accepted.
             f.range_count = 200;
             f.ranges.clear();
         })},
        {"range count 128: no pairs", with([](BlockFields& f) {
             // 128 is -128, the lowest signed byte, and the first value after 127 to be accepted
             // again.
             f.range_count = 128;
             f.ranges.clear();
         })},
        {"font kind 0", with([](BlockFields& f) { f.font_kind = 0; })},
        {"font kind 1 with its font", with([&](BlockFields& f) {
             f.font_kind = 1;
             f.font = font;
         })},
        {"font kind 255", with([](BlockFields& f) { f.font_kind = 255; })},
        {"name length 0", with([](BlockFields& f) {
             f.name_length = 0;
             f.name.clear();
         })},
        {"name length 14", with([](BlockFields& f) {
             // The escaped backslash is one character, so the name has 14, the longest accepted;
             // song_name has 15 places, leaving one for the closing zero.
             f.name_length = 14;
             f.name = "SONGS\\FRAC.STM";
         })},
        {"bytes after the GIF terminator",
         with([](BlockFields& f) { f.after_picture = Bytes(631, 0x2C); })},
        {"negative speed, big row", with([](BlockFields& f) {
             // Speed is signed and row is unsigned, so -5 and 0xFFFF would each come out wrong if
             // read with the other's type.
             f.speed = -5;
             f.row = 0xFFFF;
             f.colour = 0;
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BlockFields& f = c.fields;
        // A new machine and Show for each case; the checks for zeros would otherwise see what an
        // earlier case had left.
        BlockRun r;
        // The block starts 333 bytes in, which the trailer holds low byte first as 77, 1, 0, 0.
        ASSERT_EQ(r.run_file(attach_block(Bytes(333, 0xCC), layout_block(f))), 0) << r.host.errors;
        const presentation::Show& s = r.show;
        EXPECT_EQ(s.text_length, f.text.size());
        // The text is expected still scrambled: reading copies the bytes, and descramble_text is a
        // separate step.
        EXPECT_TRUE(std::equal(f.text.begin(), f.text.end(), s.scroll_text.begin()));
        EXPECT_TRUE(std::all_of(s.scroll_text.begin() + std::ptrdiff_t(f.text.size()),
                                s.scroll_text.end(), [](uint8_t v) { return v == 0; }));
        // A count of 200 is kept as -56, not turned into 0.
        EXPECT_EQ(s.cycle_count, int8_t(f.range_count));
        // Runs over all 30 places, so with two ranges in the block entries 2 to 29 must still be
        // zero.
        for (std::size_t i = 0; i < 30; ++i) {
            auto expected = i < f.ranges.size() ? f.ranges[i] : std::pair<uint8_t, uint8_t>{};
            EXPECT_EQ(s.cycle_first[i], expected.first) << i;
            EXPECT_EQ(s.cycle_last[i], expected.second) << i;
        }
        EXPECT_EQ(s.scroll_row, f.row);
        EXPECT_EQ(s.text_colour, f.colour);
        EXPECT_EQ(s.scroll_speed, f.speed);
        EXPECT_EQ(s.font_kind, f.font_kind);
        if (f.font_kind == 1)
            EXPECT_TRUE(std::equal(f.font.begin(), f.font.end(), s.block_font.begin()));
        else
            EXPECT_EQ(s.block_font, (std::array<uint8_t, 2048>{}));
        EXPECT_EQ(s.song_name_length, f.name_length);
        EXPECT_EQ(std::string(s.song_name.data()), f.name); // zero-terminated
        EXPECT_TRUE(r.picture_drawn());
        EXPECT_EQ(r.pc.video_mode(), 0x13);
        EXPECT_EQ(r.host.errors, "");
    }
}

// The format's field offsets, against the worked example and against the layout
// field by field that the tests keep as their own.
TEST(ResourceBlock, LayoutPlacesEveryField) {
    // Worked through: the text takes 2 to 241 after its two-byte length, the count is at 242 and
    // its one pair at 243 and 244. Row (two bytes), colour (one) and speed (two) bring the font
    // kind to 250. Kind 2 has no font, so the name length follows at 251, and nine name bytes from
    // 252 put the picture at 261.
    const presentation::BlockLayout example = presentation::block_layout(240, 1, 2, 9);
    EXPECT_EQ(example.text, 2u);
    EXPECT_EQ(example.range_count, 242u);
    EXPECT_EQ(example.ranges, 243u);
    EXPECT_EQ(example.scroll_row, 245u);
    EXPECT_EQ(example.text_colour, 247u);
    EXPECT_EQ(example.scroll_speed, 248u);
    EXPECT_EQ(example.font_kind, 250u);
    EXPECT_EQ(example.name_length, 251u);
    EXPECT_EQ(example.song_name, 252u);
    EXPECT_EQ(example.picture, 261u);

    struct Case {
        uint16_t text;
        // Pairs are given apart from the count because counts of 128 and 200 are negative as
        // signed bytes and have none.
        uint8_t count, pairs, kind, name;
    };
    for (Case c : {Case{0, 0, 0, 2, 0}, Case{1024, 30, 30, 1, 14}, Case{5, 200, 0, 0, 3},
                   Case{5, 128, 0, 1, 1}, Case{1, 1, 1, 255, 0}}) {
        BlockFields f;
        f.text = Bytes(c.text, 0x41);
        f.range_count = c.count;
        for (int i = 0; i < c.pairs; ++i) f.ranges.push_back({uint8_t(i), uint8_t(i + 1)});
        f.row = 0xA1B2;
        f.colour = 0xC3;
        f.speed = -2;
        f.font_kind = c.kind;
        // Set for each kind, although the block has a font for kind 1 alone; the size check below
        // fails if layout_block and block_layout disagree on when its 2048 bytes are there.
        f.font = Bytes(2048, 0x55);
        f.name_length = c.name;
        f.name = std::string(c.name, 'N');
        f.picture = {'G', 'I', 'F', '8', '7', 'a'};
        const Bytes b = layout_block(f);
        const presentation::BlockLayout at =
            presentation::block_layout(c.text, int8_t(c.count), c.kind, c.name);
        SCOPED_TRACE(std::to_string(c.text) + " " + std::to_string(c.count));
        // Stops the case here if the sizes differ, as the offsets used below could then lie
        // outside b.
        ASSERT_EQ(at.picture + f.picture.size(), b.size());
        // Two-byte fields are stored low byte first: 1024 is the bytes 0 and 4.
        EXPECT_EQ(b[at.text_length] | b[at.text_length + 1] << 8, c.text);
        EXPECT_EQ(b[at.range_count], c.count);
        if (c.pairs) {
            // The second byte of the last pair. Pair i is (i, i + 1), so for 30 pairs offset 59
            // must hold 30.
            EXPECT_EQ(b[at.ranges + 2 * (c.pairs - 1) + 1], c.pairs);
        }
        EXPECT_EQ(b[at.scroll_row] | b[at.scroll_row + 1] << 8, 0xA1B2);
        EXPECT_EQ(b[at.text_colour], 0xC3);
        // -2 in two's complement, stored as FE FF.
        EXPECT_EQ(b[at.scroll_speed] | b[at.scroll_speed + 1] << 8, 0xFFFE);
        EXPECT_EQ(b[at.font_kind], c.kind);
        EXPECT_EQ(b[at.name_length], c.name);
        EXPECT_EQ(b[at.picture], 'G');
    }
}

TEST(ResourceBlock, DescrambleTextGivesThePlainCodesOnce) {
    BlockRun r;
    BlockFields f;
    f.text = scrambled("SCROLL ME 0123");
    f.picture = small_picture_gif();
    r.run_file(attach_block(Bytes(10, 0), layout_block(f)));
    presentation::descramble_text(r.show);
    // Read as a C string, so the byte after the 14 codes has to be zero still. Descrambling a
    // second time would scramble the text again.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.show.scroll_text.data())),
              "SCROLL ME 0123");
}

// A block cut short used to be read on into the trailer's bytes (here 64, 0, 0, 0 after
// "ABC") and the show ran with them as text. The cut field is refused before any of
// it is read; later fields stay zero and nothing is drawn.
TEST(ResourceBlock, BlockCutShortIsRefusedBeforeTheTrailersBytesAreRead) {
    BlockRun r;
    // The length field says 10, but three text bytes follow and then the block is over.
    Bytes block{10, 0, 'A', 'B', 'C'};
    Bytes file = attach_block(Bytes(64, 0xCC), block);
    r.run_file(file);
    EXPECT_EQ(r.status, presentation::kNoShowStatus);
    EXPECT_NE(r.host.errors.find("(the block ends inside the text, 3 of 10 bytes there)"),
              std::string::npos)
        << r.host.errors;
    // The length field itself was whole, so it is stored although the text after it is refused.
    EXPECT_EQ(r.show.text_length, 10);
    EXPECT_EQ(r.show.scroll_text, (std::array<uint8_t, 1024>{}));
    EXPECT_EQ(r.show.cycle_count, 0);
    EXPECT_EQ(r.show.scroll_row, 0);
    EXPECT_EQ(r.show.song_name_length, 0);
    EXPECT_EQ(r.pc.frame_buffer(), (std::array<uint8_t, 65536>{}));
    EXPECT_EQ(r.pc.video_mode(), 0x03);
}

// Shows that the program cannot use: text mode, a message on standard error, status 2.
TEST(ResourceBlock, UnusableShowsEndInTextModeWithAMessage) {
    // Here change() runs last, on a block that is otherwise complete, so the one altered field is
    // what gets it refused.
    auto block_with = [](auto change) {
        BlockFields f;
        f.picture = small_picture_gif();
        change(f);
        return attach_block(Bytes(200, 0xCC), layout_block(f));
    };
    // 300 filler bytes and a trailer, low byte first, make 304 bytes. A start of 5000 is stored as
    // 88 13 00 00 in hex.
    auto trailer_at = [](uint32_t start) {
        Bytes file(300, 0xCC);
        for (int i = 0; i < 4; ++i) file.push_back(uint8_t(start >> (8 * i)));
        return file;
    };
    struct Case {
        const char* name;
        Bytes file;
        const char* message;
    };
    // Each limit is tried one past its highest value: 1025, 31 and 15. 127 is the largest count
    // that is still positive as a signed byte. For the trailers, 304 is the file's size and 300
    // the place of the trailer itself, so neither leaves a block in front of it.
    const Case cases[] = {
        {"text length 1025", block_with([](BlockFields& f) { f.text = Bytes(1025, 1); }),
         "text length 1025 above 1024"},
        {"range count 31", block_with([](BlockFields& f) { f.range_count = 31; }),
         "range count 31 above 30"},
        {"range count 127", block_with([](BlockFields& f) { f.range_count = 127; }),
         "range count 127 above 30"},
        {"name length 15", block_with([](BlockFields& f) {
             f.name_length = 15;
             f.name = "ABCDEFGHIJKLMNO";
         }),
         "song name length 15 above 14"},
        {"name length 200", block_with([](BlockFields& f) { f.name_length = 200; }),
         "song name length 200 above 14"},
        {"trailer past the end", trailer_at(5000), "no show attached"},
        {"trailer at the end", trailer_at(304), "no show attached"},
        {"trailer pointing at itself", trailer_at(300), "no show attached"},
        {"trailer 0xFFFFFFFF", trailer_at(0xFFFFFFFF), "no show attached"},
        {"file shorter than a trailer", Bytes{1, 2, 3}, "no show attached"},
        {"empty file", Bytes{}, "no show attached"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockRun r;
        EXPECT_EQ(r.run_file(c.file), presentation::kNoShowStatus);
        EXPECT_EQ(r.pc.video_mode(), 0x03);
        EXPECT_NE(r.host.errors.find(c.message), std::string::npos) << r.host.errors;
        // The message names the file by argument 0.
        EXPECT_NE(r.host.errors.find(r.pc.arguments()[0]), std::string::npos);
        EXPECT_EQ(r.host.console, "");
        // Nothing read past the refused field, and the file is closed.
        EXPECT_EQ(r.show.song_name, (std::array<char, 15>{}));
        EXPECT_EQ(r.pc.open_files(), 0);
    }
}

TEST(ResourceBlock, OwnFileNotOpenableEndsInTextModeWithAMessage) {
    // Two ways to fail: no argument 0 at all, and a path in the scratch directory where nothing
    // was written.
    for (bool no_arguments : {false, true}) {
        BlockRun r;
        if (!no_arguments) r.pc.set_arguments({r.dir.file("gone")});
        EXPECT_EQ(r.run(), presentation::kNoShowStatus);
        EXPECT_EQ(r.pc.video_mode(), 0x03);
        EXPECT_NE(r.host.errors.find("cannot open its own file"), std::string::npos);
    }
}

// Steps 4 to 6 of the driver: the picture is drawn while the screen is off and shows
// the moment it comes on.
TEST(ResourceBlock, DriverShowsThePictureWhenTheScreenComesOn) {
    BlockRun r;
    BlockFields f;
    f.picture = small_picture_gif();
    write_file(r.dir.file("musicshow"), attach_block(Bytes(100, 0), layout_block(f)));
    r.pc.set_arguments({r.dir.file("musicshow")});
    // The frame is captured at 0.5 s, between the two keys at 0.1 s and 1 s.
    r.host.keys = {{host::seconds(0.1), '3', 0x04}, {host::seconds(1), ' ', 0x39}};
    r.host.frame_times = {host::seconds(0.5)};
    auto engine = std::make_unique<engine::Engine>();
    int status = pc::run_program([&] { return presentation::main(r.show, *engine, r.pc); });
    EXPECT_EQ(status, 0);
    // An assertion, since frames[0] is read next.
    ASSERT_EQ(r.host.frames.size(), 1u);
    GifReference ref = giflib_decode(f.picture);
    const Bytes& rgb = r.host.frames[0].rgb;
    for (std::size_t p = 0; p < 64000; ++p) {
        // Pixels are indices into the GIF's global colour table. Dropping to 6 bits loses detail:
        // 255 becomes 63 and returns as 255, but 128 becomes 32 and returns as 130.
        const Rgb& c = (*ref.global)[ref.pixels[p]];
        // 8 bits to the DAC's 6 and back.
        const uint8_t want[3] = {uint8_t(((c.r >> 2) * 255 + 31) / 63),
                                 uint8_t(((c.g >> 2) * 255 + 31) / 63),
                                 uint8_t(((c.b >> 2) * 255 + 31) / 63)};
        ASSERT_EQ(std::memcmp(&rgb[p * 3], want, 3), 0) << "pixel " << p;
    }
}

} // namespace
