// showtool pack: reads the picture, the text, the font and the show program that the
// command line names, and writes the show whole or not at all.
#include "pack.h"

#include <cstdio>
#include <filesystem>

#include "files.h"
#include "options.h"
#include "presentation/block_format.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

// An entry holds the long name, the short letter or 0, and whether a value follows. Both spellings
// of colour are listed, and read_request treats them alike.
constexpr Option kOptions[] = {
    {"picture", 0, true}, {"text", 0, true},   {"text-file", 0, true}, {"cycle", 0, true},
    {"row", 0, true},     {"colour", 0, true}, {"color", 0, true},     {"speed", 0, true},
    {"font", 0, true},    {"song", 0, true},   {"output", 'o', true},  {"player", 0, true},
    {"all-colours"},      {"help", 'h'},
};

void print_help() {
    // This is a printf format: the two %d take the first and last row in that order, and a literal
    // percent sign would have to be doubled.
    std::printf(
        "usage: showtool pack --picture FILE [OPTIONS]\n"
        "\n"
        "Writes a show: a copy of the show program with the picture, the scroller text,\n"
        "the palette ranges and the song's name behind it.\n"
        "\n"
        "  --picture FILE     a GIF87a of 320 x 200 that the show can draw is used as it\n"
        "                     is; a PNG or any other GIF is scaled to fill 320 x 200\n"
        "                     (the aspect is not kept) and reduced to its own colours,\n"
        "                     which leave palette entries 100-108 and 144-236 to the\n"
        "                     level bars and the built-in font\n"
        "  --all-colours      with a converted picture, use all 256 entries for it\n"
        "  --text TEXT        the scroller text, 30 to 1024 characters (none: no scroller)\n"
        "  --text-file FILE   the same from a UTF-8 file; line breaks become spaces\n"
        "                     With the built-in font a text may hold A-Z (a-z shown as\n"
        "                     capitals), 0-9, space and \\ / ? ! ( ) . , + - < > [ ] ' : $\n"
        "  --cycle FIRST-LAST rotate palette entries FIRST to LAST (0-255) one step a\n"
        "                     frame; repeatable, up to 30 ranges (212-236 makes the\n"
        "                     built-in font's shading run)\n"
        "  --row N            the screen row of the scroller band's top, 0 to 65535\n"
        "                     (default 174); from %d to %d its ten rows stay apart,\n"
        "                     elsewhere the show draws several on one row (pack warns)\n"
        "  --colour N         the palette entry of a loaded font's pixels (default 225)\n"
        "  --speed N          10 or less: 11 - N columns a frame; above 10: one column\n"
        "                     every N - 9 passes (default 9; -32768 to 32767)\n"
        "  --font FILE        an 8x8 font: 2048 bytes raw, or PSF1/PSF2 (.psf, .psf.gz,\n"
        "                     such as /usr/share/consolefonts/*8x8*); the text is then\n"
        "                     taken by the font's unicode table, or as Latin-1\n"
        "  --song NAME        the song file the show plays, up to 14 characters, looked\n"
        "                     up from the folder where the show starts (default music.stm)\n"
        "  -o, --output FILE  the show to write (default: the picture's name without its\n"
        "                     extension, in this folder)\n"
        "  --player FILE      the show program to copy (default: musicshow beside showtool)\n",
        kFirstRow, kLastRow);
}

std::pair<uint8_t, uint8_t> parse_range(const std::string& text) {
    // The search starts at the second character, so that a leading minus sign is not taken for the
    // separator: "-5-10" splits into "-5" and "10", and the complaint is then about the number -5.
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
        throw UsageError("--cycle: '" + text + "' is not FIRST-LAST (for instance 212-236)");
    const long first = number_in_range("--cycle", text.substr(0, dash), 0, 255);
    const long last = number_in_range("--cycle", text.substr(dash + 1), 0, 255);
    // Equal ends pass, so "7-7" is a range of one entry.
    if (first > last)
        throw UsageError("--cycle: " + text + " runs backwards; the first entry comes first");
    return {uint8_t(first), uint8_t(last)};
}

// The link leads to the running program itself, so the show program is found beside it from
// whatever folder the tool is started. If the link cannot be read, the bare name is looked up from
// the current folder.
std::string default_player() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "musicshow";
    return (self.parent_path() / "musicshow").string();
}

// What the command line asks for. Settings that were not given keep the defaults of BlockFields,
// while an empty string stands for a file that was not named.
struct Request {
    std::string picture, text, text_file, font, output, player;
    bool all_colours = false;
    BlockFields fields;
};

// The command line's request, its options checked one by one in the order given.
Request read_request(const CommandLine& line) {
    if (!line.operands.empty())
        throw UsageError("'" + line.operands[0] +
                         "' is not an option; the picture goes with "
                         "--picture");
    Request r;
    // A flag rather than a test for an empty string, so that an empty --text still counts as given
    // and a second text is refused.
    bool have_text = false;
    for (const GivenOption& o : line.options) {
        const std::string& n = o.name;
        if (n == "text" || n == "text-file") {
            if (have_text) throw UsageError("give the text once, with --text or --text-file");
            have_text = true;
            (n == "text" ? r.text : r.text_file) = o.value;
        } else if (n == "cycle") {
            r.fields.ranges.push_back(parse_range(o.value));
            // Tested after the push, so the 30th range passes and the 31st throws.
            if (r.fields.ranges.size() > std::size_t(presentation::kMaxRanges))
                throw UsageError("--cycle: more than 30 ranges, the show holds at most 30");
        } else if (n == "row") {
            // The number's limits match the field's type, so the cast loses nothing; colour and
            // speed below follow the same rule.
            r.fields.row = uint16_t(number_value(o, 0, 65535));
        } else if (n == "colour" || n == "color") {
            r.fields.colour = uint8_t(number_value(o, 0, 255));
        } else if (n == "speed") {
            r.fields.speed = int16_t(number_value(o, -32768, 32767));
        } else if (n == "song") {
            r.fields.song = o.value;
        }
    }
    // These options are fetched by name after the loop, which covers only those that need
    // converting or checking one at a time.
    r.picture = line.value("picture");
    r.font = line.value("font");
    r.output = line.value("output");
    r.player = line.value("player");
    r.all_colours = line.has("all-colours");
    if (r.picture.empty()) throw UsageError("no --picture given (see --help)");
    if (r.player.empty()) r.player = default_player();
    // Both folder and extension go, so "art/cat.gif" writes "cat" in the current folder. A picture
    // "cat" lying there without an extension would be its own output, which pack() refuses.
    if (r.output.empty()) r.output = fs::path(r.picture).stem().string();
    return r;
}

// Reads every input, lays out the block and writes the show.
int pack(Request& r) {
    // Done before anything is read or written, because writing the show over an input would
    // destroy it. Options that were not given are empty and are skipped.
    for (const std::string& input : {r.picture, r.text_file, r.font, r.player})
        if (!input.empty() && same_file(input, r.output))
            throw PackError("the output '" + r.output +
                            "' is one of the inputs; name another with -o");
    std::error_code ec;
    // The error code keeps an output that does not exist yet from throwing; the call then just
    // returns false.
    if (fs::is_directory(r.output, ec))
        throw PackError("the output '" + r.output + "' is a folder");

    BlockFields& fields = r.fields;
    // Stays alive for the whole function, as encode_text gets a pointer to it and the report at
    // the end reads its kind.
    std::optional<LoadedFont> font;
    if (!r.font.empty()) {
        font = load_font(r.font);
        fields.font = font->glyphs;
    }
    if (!r.text_file.empty()) {
        const Bytes raw = read_file(r.text_file);
        r.text.assign(raw.begin(), raw.end());
        // Only one line break is taken off the end, written either as \n or as \r\n, so the usual
        // last line end of a text file does not become a space in the scroller.
        if (!r.text.empty() && r.text.back() == '\n') r.text.pop_back();
        if (!r.text.empty() && r.text.back() == '\r') r.text.pop_back();
    }
    // The font has to be loaded by now, since it decides which code each character gets; a null
    // pointer selects the built-in font.
    fields.text_codes = encode_text(r.text, font ? &*font : nullptr);

    const Bytes program = read_file(r.player);
    if (program.empty()) throw PackError("show program '" + r.player + "' is empty");
    // The flag is turned round: without --all-colours a converted picture has to leave the entries
    // for the level bars and the built-in font alone.
    const PackedPicture packed = load_picture(r.picture, !r.all_colours);
    fields.picture = packed.gif;
    // The block is laid out only after the font, the text codes and the picture have been put into
    // `fields`.
    const Bytes block = layout_block(fields);
    // Without a text there is no band.
    if (!fields.text_codes.empty())
        for (const std::string& line : shared_strip_rows(fields.row))
            std::fprintf(stderr, "showtool pack: warning: --row %u: %s\n", unsigned(fields.row),
                         line.c_str());
    // Added up in 64 bits, so that a sum past 4 GiB is seen here instead of wrapping to a small
    // number.
    const uint64_t size = uint64_t(program.size()) + block.size() + presentation::kTrailerBytes;
    if (size > 0xFFFFFFFFu) throw PackError("the show would be larger than 4 GiB");
    // The block starts right behind the program, so the program's size is the block's offset in
    // the show; `showtool info` reads it back from there.
    const auto trailer = presentation::make_trailer(uint32_t(program.size()));
    // The order matters: the trailer is looked for in the last bytes of the file and the block at
    // the offset it gives. The mode asks for execute permission, as the show is itself a program.
    write_file(r.output, {program, block, trailer}, 0777);

    std::printf("showtool pack: wrote %s (%llu bytes)\n", r.output.c_str(),
                static_cast<unsigned long long>(size));
    std::printf("  picture: %s\n", packed.how.c_str());
    std::printf("  text: %zu characters, %s font\n", fields.text_codes.size(),
                font ? font->kind.c_str() : "built-in");
    std::printf("  ranges: %zu; row %u, colour %u, speed %d; song '%s'\n", fields.ranges.size(),
                unsigned(fields.row), unsigned(fields.colour), int(fields.speed),
                fields.song.c_str());
    return 0;
}

} // namespace

// Parsing and packing have separate try blocks, so a mistake on the command line is reported with
// kUsageStatus and a failure in the work with 1.
int pack_main(const Args& args) {
    Request request;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        // Help is answered before read_request, which would otherwise complain that no picture was
        // given.
        if (line.has("help")) {
            print_help();
            return 0;
        }
        request = read_request(line);
    } catch (const UsageError& e) {
        return complain("pack", e.what(), kUsageStatus);
    }
    try {
        return pack(request);
    } catch (const std::runtime_error& e) { // PackError, FileError
        return complain("pack", e.what(), 1);
    }
}

} // namespace showtool
