// One show, damaged in every way a block can be: cut at each field's boundary and
// inside each field, its picture missing, cut or of another kind, a font kind that
// promises a font that is not there, and a program with no block at all. Each ends
// with the refusal that names the field, or runs on with the one line that names the
// picture's fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/song_builder.h"
#include "host/headless.h"
#include "presentation/driver.h"
#include "presentation/resource_block.h"
#include "presentation/text_key.h"
#include "support/show_files.h"

namespace {

using namespace test_support;
using host::seconds;

// The show that every case damages: a 12-byte text, one range, the built-in font, the
// song "song.stm" and a 16-colour picture. Its fields stand at
//   0 text length, 2 text, 14 range count, 15 ranges, 17 scroller row,
//   19 text colour, 20 scroller speed, 22 font kind, 23 name length, 24 name,
//   32 picture.
BlockFields whole_show() {
    BlockFields f;
    for (char c : std::string("DAMAGED SHOW"))
        f.text.push_back(uint8_t(c ^ presentation::text_key));
    f.range_count = 1;
    f.ranges = {{16, 31}};
    f.name = "song.stm";
    f.name_length = uint8_t(f.name.size());
    f.picture = small_picture_gif();
    return f;
}
constexpr std::size_t kPictureAt = 32;

Bytes cut(const Bytes& block, std::size_t keep) {
    return Bytes(block.begin(), block.begin() + std::ptrdiff_t(keep));
}

// The start of an ELF program whose section table ends the file: a program as the
// linker leaves it, with nothing behind it. Its last 4 bytes, read as a trailer,
// point at `trailer`.
Bytes bare_program(uint32_t trailer) {
    Bytes elf(128, 0);
    const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
    std::memcpy(elf.data(), ident, sizeof ident);
    elf[40] = 64; // e_shoff
    elf[58] = 64; // e_shentsize
    elf[60] = 1;  // e_shnum
    for (int i = 0; i < 4; ++i) elf[124 + i] = uint8_t(trailer >> (8 * i));
    return elf;
}

// The whole show in a scratch folder that is the working directory while it runs,
// with its song beside it; the choice is '1' and a key ends the show after a second.
struct DamagedRun {
    ScratchDir dir;
    host::HeadlessHost host;
    pc::Pc pc{host};
    presentation::Show show;
    std::unique_ptr<engine::Engine> engine = std::make_unique<engine::Engine>();
    std::string path = dir.file("show");

    explicit DamagedRun(const Bytes& file) {
        write_file(path, file);
        write_file(dir.file("song.stm"), songtest::one_note_song().bytes());
        pc.set_arguments({path});
        host.echo_errors = false;
        host.capture_sound(pc);
        host.keys = {{seconds(0.1), '1', 0x02}, {seconds(1.1), ' ', 0x39}};
    }
    int run() {
        char previous[PATH_MAX];
        EXPECT_NE(::getcwd(previous, sizeof previous), nullptr);
        EXPECT_EQ(::chdir(dir.path.c_str()), 0);
        int status = pc::run_program([&] { return presentation::main(show, *engine, pc); });
        EXPECT_EQ(::chdir(previous), 0);
        return status;
    }
};

std::string refusal(const std::string& path, const std::string& what) {
    return "musicshow: '" + path + "' carries no show, or a damaged one (" + what +
           "); 'showtool pack' makes one\n";
}

struct RefusedCase {
    const char* name;
    Bytes file;
    const char* what; // nullptr: no show attached
};

TEST(DamagedBlock, CutOrFalseFieldsEndTheShowNamingTheField) {
    const Bytes block = layout_block(whole_show());
    const Bytes program(300, 0xCC);
    auto kept = [&](std::size_t n) { return attach_block(program, cut(block, n)); };
    BlockFields with_font = whole_show();
    with_font.font_kind = 1;
    with_font.font = Bytes(2048, 0x3C);
    BlockFields no_font = whole_show();
    no_font.font_kind = 1;
    const RefusedCase cases[] = {
        {"no block bytes", kept(0), nullptr},
        {"inside the text length", kept(1),
         "the block ends inside the text length, 1 of 2 bytes there"},
        {"before the text", kept(2), "the block ends before the text"},
        {"inside the text", kept(7), "the block ends inside the text, 5 of 12 bytes there"},
        {"before the range count", kept(14), "the block ends before the range count"},
        {"before the ranges", kept(15), "the block ends before the ranges"},
        {"inside the ranges", kept(16), "the block ends inside the ranges, 1 of 2 bytes there"},
        {"before the scroller row", kept(17), "the block ends before the scroller row"},
        {"inside the scroller row", kept(18),
         "the block ends inside the scroller row, 1 of 2 bytes there"},
        {"before the text colour", kept(19), "the block ends before the text colour"},
        {"before the scroller speed", kept(20), "the block ends before the scroller speed"},
        {"inside the scroller speed", kept(21),
         "the block ends inside the scroller speed, 1 of 2 bytes there"},
        {"before the font kind", kept(22), "the block ends before the font kind"},
        {"before the name length", kept(23), "the block ends before the song name length"},
        {"before the name", kept(24), "the block ends before the song name"},
        {"inside the name", kept(27), "the block ends inside the song name, 3 of 8 bytes there"},
        {"inside the font", attach_block(program, cut(layout_block(with_font), 23 + 100)),
         "the block ends inside the font, 100 of 2048 bytes there"},
        {"font kind 1 without a font", attach_block(program, layout_block(no_font)),
         "font kind 1, but no font follows: the song name and the picture stand where its "
         "2048 bytes should"},
        {"a program with no block", bare_program(0), nullptr},
        {"a program whose last bytes point into it", bare_program(0x40), nullptr},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedRun r(c.file);
        EXPECT_EQ(r.run(), presentation::kNoShowStatus);
        const std::string line =
            c.what ? refusal(r.path, c.what) : "musicshow: no show attached to '" + r.path + "'\n";
        EXPECT_EQ(r.host.errors, line);
        EXPECT_EQ(r.pc.video_mode(), 0x03);
        EXPECT_EQ(r.host.console, presentation::kBannerAndMenu);
        EXPECT_EQ(r.pc.open_files(), 0);
        EXPECT_FALSE(r.engine->loaded);
    }
}

// A font is any 2048 bytes: one whose glyph 0 begins like a song name and a GIF
// signature is still a font, where a name and the picture follow it. Only a block
// that holds no font where it promises one is refused.
TEST(DamagedBlock, AFontThatLooksLikeANameAndAPictureIsAFont) {
    auto font_starting = [](const std::string& start) {
        Bytes font(2048, 0x5A);
        std::copy(start.begin(), start.end(), font.begin());
        return font;
    };
    struct Case {
        const char* name;
        Bytes font;
    };
    const Bytes picture = whole_show().picture;
    const Case cases[] = {
        {"an empty name, then GIF8", font_starting(std::string("\0GIF8", 5))},
        {"a three-letter name, then GIF8", font_starting("\x03"
                                                         "abcGIF8")},
        {"a name of the longest length, then GIF87a", font_starting("\x0C"
                                                                    "twelve_chars"
                                                                    "GIF87a")},
        {"the name and picture of this very show",
         font_starting("\x08"
                       "song.stm" +
                       std::string(picture.begin(), picture.begin() + 6))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockFields f = whole_show();
        f.font_kind = 1;
        f.font = c.font;
        DamagedRun r(attach_block(Bytes(300, 0xCC), layout_block(f)));
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.host.errors, "");
        EXPECT_EQ(r.show.font_kind, 1);
        EXPECT_TRUE(std::equal(c.font.begin(), c.font.end(), r.show.block_font.begin()));
        EXPECT_EQ(std::string(r.show.song_name.data()), "song.stm");
        EXPECT_TRUE(r.engine->loaded);
    }
}

// The same block behind a program that the ELF check reads: it stands after the
// image, so it is a show.
TEST(DamagedBlock, ABlockBehindAnElfProgramIsAShow) {
    DamagedRun r(attach_block(bare_program(0), layout_block(whole_show())));
    EXPECT_EQ(r.run(), 0);
    EXPECT_EQ(r.host.errors, "");
    EXPECT_EQ(std::string(r.show.song_name.data()), "song.stm");
}

struct WarnedCase {
    const char* name;
    Bytes block;
    const char* line;
    bool drawn; // the picture's first row is on the screen
};

// A picture that does not show whole changes nothing of the show: the song plays,
// the scroller runs, the show ends at its key with status 0. One line says why.
TEST(DamagedBlock, PictureFaultsAreToldAndTheShowGoesOn) {
    const Bytes block = layout_block(whole_show());
    const Bytes gif = whole_show().picture;
    const std::size_t image = kPictureAt + image_offset(gif);
    auto with_picture = [](Bytes picture) {
        BlockFields f = whole_show();
        f.picture = std::move(picture);
        return layout_block(f);
    };
    Bytes gif89 = block;
    std::memcpy(&gif89[kPictureAt], "GIF89a", 6);
    Bytes bad_code = block;
    bad_code[image + 12] = 0xFF; // the first code, 31, is above the table's next
    Bytes no_image(gif.begin(), gif.begin() + std::ptrdiff_t(image_offset(gif)));
    no_image.push_back(0x3B);
    const WarnedCase cases[] = {
        {"no picture", cut(block, kPictureAt),
         "musicshow: the show has no picture: its block ends where the picture should begin\n",
         false},
        {"header cut short", cut(block, kPictureAt + 5),
         "musicshow: the picture ends early (its data is cut short); the rest of the screen "
         "stays black\n",
         false},
        {"picture cut in half", cut(block, kPictureAt + gif.size() / 2),
         "musicshow: the picture ends early (its data is cut short); the rest of the screen "
         "stays black\n",
         true},
        {"GIF89a", gif89,
         "musicshow: the picture is not a GIF87a, the only kind that the show draws; nothing "
         "is drawn\n",
         false},
        {"a code above the table", bad_code,
         "musicshow: the picture's image data is damaged (a code not in its table, or a code size "
         "outside 2 to 8)\n",
         false},
        {"no image", with_picture(no_image),
         "musicshow: the picture holds no image; nothing is drawn\n", false},
    };
    const GifReference reference = giflib_decode(gif);
    for (const WarnedCase& c : cases) {
        SCOPED_TRACE(c.name);
        DamagedRun r(attach_block(Bytes(300, 0xCC), c.block));
        EXPECT_EQ(r.run(), 0);
        EXPECT_EQ(r.host.errors, c.line);
        EXPECT_EQ(r.host.console, presentation::kBannerAndMenu);
        EXPECT_EQ(r.pc.video_mode(), 0x03);
        // The song played: its note set the channel, and the DSP was fed throughout.
        EXPECT_TRUE(r.engine->loaded);
        EXPECT_EQ(r.engine->channels[0].volume, 40);
        EXPECT_GT(r.host.capture.dsp_bytes.size(), 7500u);
        // The scroller ran once a retrace.
        EXPECT_NE(r.show.glyph_strips[0], nullptr);
        EXPECT_GT(r.host.retrace_polls, 60u);
        const bool drawn = std::equal(reference.pixels.begin(), reference.pixels.begin() + 320,
                                      r.pc.frame_buffer().begin());
        EXPECT_EQ(drawn, c.drawn);
    }
}

} // namespace
