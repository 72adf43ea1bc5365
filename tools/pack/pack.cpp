// showtool pack: reads the picture, the text, the font and the show program that the
// command line names, and writes the show whole or not at all.
#include "pack/pack.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/packed_show.h"
#include "common/show_song.h"
#include "pack/bar_panel.h"
#include "pack/pack_song.h"
#include "pc/dos.h"
#include "presentation/block_format.h"
#include "presentation/scroller.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

// Both spellings of colour are listed, and read_request stores them in the same field.
constexpr Option kOptions[] = {
    {"picture", 0, true},    {"text", 0, true},   {"text-file", 0, true}, {"cycle", 0, true},
    {"row", 0, true},        {"colour", 0, true}, {"color", 0, true},     {"speed", 0, true},
    {"font", 0, true},       {"song", 0, true},   {"output", 'o', true},  {"player", 0, true},
    {"embed-song", 0, true}, {"fit", 0, true},    {"all-colours"},        {"force"},
    {"bars", 0, true},
};

// The arguments at the end must keep the order and the types of the conversions in the text, which
// is why they are cast to int and unsigned. The defaults written out as digits (row 174, colour
// 225, speed 9, music.stm) repeat the initial values of BlockFields and have to change with them.
void print_help() {
    std::printf(
        "usage: showtool pack --picture FILE [-o SHOW] [OPTIONS]\n"
        "\n"
        "Writes a show: a copy of the show program with the picture, the scroller text,\n"
        "the palette ranges and the song's name behind it. One input FILE may be -,\n"
        "standard input.\n"
        "\n"
        "  --picture FILE     a GIF87a of 320 x 200 that the show can draw is used as it\n"
        "                     is; a PNG or any other GIF is fitted to 320 x 200 and\n"
        "                     reduced to its own colours, which leave palette entries\n"
        "                     100-108 and 144-236 to the level bars and the built-in font\n"
        "  --fit HOW          a picture that is not 320 x 200, on the screen as it is seen\n"
        "                     (4:3): letterbox (the default) keeps its aspect and fills\n"
        "                     the rest with black in entry 0; crop keeps its aspect and\n"
        "                     cuts its edges to fill the screen; stretch fills the screen\n"
        "  --bars X,Y         paint the level bars' panel (%d x %d) with its top left\n"
        "                     corner at X,Y (default %d,%d) into a converted picture\n"
        "  --bars none        leave the panel out; a GIF used as it is keeps its own\n"
        "                     pixels, and its bars are its pixels of entries 100-108\n"
        "                     and 176-202\n"
        "  --all-colours      with a converted picture, use all 256 entries for it (no\n"
        "                     panel then)\n"
        "  --text TEXT        the scroller text, %u to %u characters (none: no scroller)\n"
        "  --text-file FILE   the same from a UTF-8 file; line breaks become spaces\n"
        "                     With the built-in font a text may hold A-Z (a-z shown as\n"
        "                     capitals), 0-9, space and \\ / ? ! ( ) . , + - < > [ ] ' : $\n"
        "  --cycle FIRST-LAST rotate palette entries FIRST to LAST (0-255) one step a\n"
        "                     frame; repeatable, up to %d ranges (212-236 makes the\n"
        "                     built-in font's shading run)\n"
        "  --row N            the screen row of the scroller band's top, 0 to 65535\n"
        "                     (default 174); from %u to %u its ten rows stay apart,\n"
        "                     elsewhere the show draws several on one row (pack warns)\n"
        "  --colour N         the palette entry of a loaded font's pixels (default 225)\n"
        "  --speed N          10 or less: 11 - N columns a frame; above 10: one column\n"
        "                     every N - 9 passes (default 9; -32768 to 32767)\n"
        "  --font FILE        an 8x8 font: 2048 bytes raw, or PSF1/PSF2 (.psf, .psf.gz,\n"
        "                     such as /usr/share/consolefonts/*8x8*); the text is then\n"
        "                     taken by the font's unicode table, or as Latin-1\n"
        "  --song NAME        the song file the show plays, up to %u characters, looked\n"
        "                     up from the folder where the show starts (default music.stm,\n"
        "                     or the name of the --embed-song file); where the file of\n"
        "                     that name beside the show is a module of another format\n"
        "                     that libxmp reads (MOD, S3M, XM, IT ...), it is imported as\n"
        "                     'showtool import' does and the song written beside it, with\n"
        "                     the extension .stm, for the show to play\n"
        "  --embed-song FILE  carry this song inside the show, which plays it where the\n"
        "                     folder it starts in holds no file of the song's name; a\n"
        "                     module of another format is imported and carried, by\n"
        "                     default under its name with the extension .stm\n"
        "  -o, --output FILE  the show to write (default: the picture's name without its\n"
        "                     extension, in this folder); a show that pack wrote is\n"
        "                     replaced, any other file only with --force, and never an\n"
        "                     input or the song that the show would play; - is\n"
        "                     standard output (the default for --picture -)\n"
        "  --force            replace an output that is not a show made by pack, or a\n"
        "                     file where an imported song is to be written\n"
        "  --player FILE      the show program to copy (default: musicshow beside showtool,\n"
        "                     or where it is installed, or on the PATH)\n"
        "  -q, --quiet        say nothing on success\n"
        "  -v, --verbose      also say how the picture, the bars, the text and the ranges\n"
        "                     went in\n"
        "  -h, --help         this text\n",
        kBarPanelWidth, kBarPanelHeight, kBarPanelLeft, kBarPanelTop,
        unsigned(presentation::kShortestWrappingText), unsigned(presentation::kMaxTextLength),
        int(presentation::kMaxRanges), unsigned(presentation::kBandTop),
        unsigned(presentation::kBandLastApartRow), unsigned(presentation::kMaxNameLength));
}

// Turns "212-236" into the pair (212, 236). Equal ends pass, so "7-7" is a range of one entry.
std::pair<uint8_t, uint8_t> parse_range(const std::string& text) {
    // The search starts at the second character, so a leading minus stays with the first number
    // and meets the limit of 0 there, instead of being taken for the separator.
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
        throw UsageError("--cycle: '" + text + "' is not FIRST-LAST (for instance 212-236)");
    const long first = number_in_range("--cycle", text.substr(0, dash), 0, 255);
    const long last = number_in_range("--cycle", text.substr(dash + 1), 0, 255);
    if (first > last)
        throw UsageError("--cycle: " + text + " runs backwards; the first entry comes first");
    return {uint8_t(first), uint8_t(last)};
}

// musicshow beside showtool (a build, or an install into one folder), in the install's
// folder for programs under showtool's prefix, or on the PATH.
std::string default_player() {
    // The candidates are collected in order of preference and the first usable one wins, so a
    // musicshow beside showtool goes before one on the PATH.
    std::vector<fs::path> candidates;
    std::error_code ec;
    // Where the link cannot be read, the error code is set and the two places relative to showtool
    // drop out; the PATH is still searched.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(self.parent_path() / "musicshow");
        candidates.push_back(self.parent_path().parent_path() / MUSICSHOW_INSTALL_BINDIR /
                             "musicshow");
    }
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        // Splits at the colons and skips empty elements. For "/bin::/usr/bin", at runs 0, 5, 6 and
        // then 15, past the size of 14, which ends the loop; the element at 5 is empty and gives
        // no candidate.
        for (std::size_t at = 0; at <= dirs.size();) {
            std::size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            if (end > at) candidates.push_back(fs::path(dirs.substr(at, end - at)) / "musicshow");
            at = end + 1;
        }
    }
    // A directory can pass the X_OK test too, hence the test for a regular file before it. The
    // error code keeps an unreadable candidate from throwing, so the search goes on to the next.
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c, ec) && ::access(c.c_str(), X_OK) == 0) return c.string();
    throw PackError("cannot find the show program musicshow beside showtool, where it is "
                    "installed, or on the PATH; name it with --player FILE");
}

// --bars none, or X,Y: where the panel's top left corner goes.
std::optional<BarPlace> parse_bars(const std::string& text) {
    // An empty result means no panel, as it does in Request::bars.
    if (text == "none") return std::nullopt;
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        throw UsageError("--bars is X,Y (for instance " + std::to_string(kBarPanelLeft) + "," +
                         std::to_string(kBarPanelTop) + ") or none, not '" + text + "'");
    // The upper limits are 320 - 40 = 280 and 200 - 72 = 128, so the whole panel lies on the
    // screen: "280,128" puts it in the bottom right corner.
    return BarPlace{int(number_in_range("--bars X", text.substr(0, comma), 0, kBarPanelLastLeft)),
                    int(number_in_range("--bars Y", text.substr(comma + 1), 0, kBarPanelLastTop))};
}

// The words are matched exactly, so an abbreviation or a capital is refused.
Fit parse_fit(const std::string& how) {
    if (how == "letterbox") return Fit::letterbox;
    if (how == "crop") return Fit::crop;
    if (how == "stretch") return Fit::stretch;
    throw UsageError("--fit is letterbox, crop or stretch, not '" + how + "'");
}

// What the command line asks for, filled by read_request. pack then completes it: it finds the
// player, puts in the name of an imported song, and adds the text codes, the font and the picture
// to fields before the block is laid out.
struct Request {
    std::string picture, text, text_file, font, output, player, embed_song;
    // Chooses the wording of check_output's refusal, so that a user who gave no -o learns where
    // the name came from.
    bool output_named = false; // with -o, not the picture's name
    bool song_named = false;   // with --song, not --embed-song's name
    std::string module;        // the module beside the show that --song names, imported
    bool force = false;
    bool all_colours = false;
    Fit fit = Fit::letterbox;
    // Empty for no panel. The default place stands even with --all-colours, where pack holds it
    // back from load_picture.
    std::optional<BarPlace> bars = BarPlace{kBarPanelLeft, kBarPanelTop};
    // Tells a place the user asked for from the default one: pack refuses the first for a GIF that
    // is used as it is, and lets the second drop without a word.
    bool bars_named = false; // with --bars
    BlockFields fields;
};

// The command line's request, its options checked one by one in the order given.
Request read_request(const CommandLine& line) {
    if (!line.operands.empty())
        throw UsageError("'" + line.operands[0] +
                         "' is not an option; the picture goes with "
                         "--picture");
    Request r;
    // One flag for both options, so --text with --text-file is refused just as either of them
    // given twice.
    bool have_text = false;
    for (const GivenOption& o : line.options) {
        const std::string& n = o.name;
        if (n == "text" || n == "text-file") {
            if (have_text) throw UsageError("give the text once, with --text or --text-file");
            have_text = true;
            (n == "text" ? r.text : r.text_file) = o.value;
        } else if (n == "cycle") {
            r.fields.ranges.push_back(parse_range(o.value));
            // Tested after the range is added, so the one that exceeds the limit is refused here,
            // before an input is read. layout_block tests the count again for callers that fill
            // BlockFields themselves.
            if (r.fields.ranges.size() > std::size_t(presentation::kMaxRanges))
                throw UsageError("--cycle: more than " + std::to_string(presentation::kMaxRanges) +
                                 " ranges, the show holds at most " +
                                 std::to_string(presentation::kMaxRanges));
        } else if (n == "row") {
            r.fields.row = uint16_t(number_value(o, 0, 65535));
        } else if (n == "colour" || n == "color") {
            r.fields.colour = uint8_t(number_value(o, 0, 255));
        } else if (n == "speed") {
            r.fields.speed = int16_t(number_value(o, -32768, 32767));
        } else if (n == "song") {
            r.fields.song = o.value;
        }
    }
    r.picture = line.value("picture");
    r.font = line.value("font");
    r.output = line.value("output");
    r.player = line.value("player");
    r.all_colours = line.has("all-colours");
    r.embed_song = line.value("embed-song");
    // An empty value would otherwise look like an absent option, since pack tests embed_song for
    // being empty.
    if (line.has("embed-song") && r.embed_song.empty())
        throw UsageError("--embed-song names the song file to carry");
    r.song_named = line.has("song");
    // Without --song the show looks for the carried file's own name: "songs/tune.stm" gives
    // "tune.stm".
    if (!r.embed_song.empty() && !r.song_named)
        r.fields.song = fs::path(r.embed_song).filename().string();
    if (line.has("fit")) r.fit = parse_fit(line.value("fit"));
    if (line.has("bars")) {
        r.bars = parse_bars(line.value("bars"));
        r.bars_named = true;
        // Only a place named with --bars conflicts. "--bars none" leaves r.bars empty and passes,
        // and the default panel gives way without an error.
        if (r.bars && r.all_colours)
            throw UsageError("--bars X,Y and --all-colours: the panel needs the bars' entries, "
                             "which --all-colours gives to the picture");
    }
    if (r.picture.empty()) throw UsageError("no --picture given");
    // Must come before the next line fills in a default name. An empty -o value counts as not
    // named.
    r.output_named = !r.output.empty();
    // The stem has neither folder nor extension, so "pics/cat.png" writes "cat" in the current
    // folder. A picture from standard input has no name to borrow, so its show goes to standard
    // output.
    if (r.output.empty()) r.output = r.picture == "-" ? "-" : fs::path(r.picture).stem().string();
    refuse_terminal_output(r.output, "a show");
    // Standard input can be read through once, so two inputs of "-" could not both get their data.
    // The output is not counted, as its "-" means standard output.
    int piped = 0;
    for (const std::string* input : {&r.picture, &r.text_file, &r.font, &r.player, &r.embed_song})
        piped += *input == "-";
    if (piped > 1)
        throw UsageError("standard input (-) serves one input, not " + std::to_string(piped));
    r.force = line.has("force");
    return r;
}

// The output may be a new name, a show that pack wrote, a device or a FIFO; never an
// input, nor the song that the show would open, nor without --force another file.
void check_output(const Request& r) {
    // The comparison is by same_file and not by spelling. This loop and the song test below stand
    // before the look at r.force, so --force does not lift either refusal. module is filled by
    // pack, which therefore has to look for a module before it calls this.
    for (const std::string& input :
         {r.picture, r.text_file, r.font, r.player, r.embed_song, r.module})
        if (!input.empty() && input != "-" && same_file(input, r.output))
            throw UsageError("will not write over '" + r.output +
                             "', one of the inputs; name the show with -o");
    if (is_own_song(r.output, r.fields.song))
        throw UsageError("will not write the show as '" + r.output +
                         "', the song that it plays; name the show with -o");
    // Four ways to pass: nothing can be found at the target, it is not a regular file, --force was
    // given, or it is a show made by pack. What remains is somebody's ordinary file.
    struct stat st {};
    if (::stat(output_place(r.output).target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        r.force || packed_show(r.output))
        return;
    throw UsageError(
        "will not write over '" + r.output + "'" +
        (r.output_named ? "" : " (the picture's name without its extension)") +
        ", which is not a show made by pack; name the show with -o, or replace it with --force");
}

// What became of the level bars: a line for the report, and on standard error a word
// where pack painted them into the picture or where the show would have none.
std::string bars_report(const Request& r, const PackedPicture& p, const Messages& say) {
    // The order of the tests below matters: a painted panel comes first, then the reasons for
    // having none, and what is left is a picture whose own pixels are the bars.
    const std::string pixels = std::to_string(p.bar_pixels) + " pixels in their entries";
    if (p.panel) {
        say.note("showtool pack: level bars: painted the four-bar panel at " +
                 std::to_string(r.bars->left) + "," + std::to_string(r.bars->top) + " (" +
                 std::to_string(kBarPanelWidth) + " x " + std::to_string(kBarPanelHeight) +
                 " pixels; --bars X,Y moves it, --bars none leaves it out)");
        return "the panel painted at " + std::to_string(r.bars->left) + "," +
               std::to_string(r.bars->top);
    }
    // Needs converted as well, because a GIF used as it is keeps its own entries whatever
    // --all-colours says; it goes on to the cases below.
    if (p.converted && r.all_colours) return "no panel (--all-colours); " + pixels;
    if (!r.bars) return "none painted (--bars none); " + pixels;
    if (p.bar_pixels == 0)
        say.warning("level bars: '" + r.picture +
                    "' is used as it is and has no pixels of the bars' entries (100-108, "
                    "176-202), so the show has no bars; paint them with those entries, or give "
                    "pack a PNG, into which it paints them");
    return "the picture's own, " + pixels;
}

// Reads every input, lays out the block and writes the show.
int pack(Request& r, const Messages& say) {
    // Settled before check_output, so that a player found by search is also compared with the
    // output.
    if (r.player.empty()) r.player = default_player();
    // A module of another format for the song is imported first: the show names its song.
    Bytes song;
    std::optional<SongBeside> beside;
    if (!r.embed_song.empty()) {
        // An embedded song takes precedence: the folder beside the output is then not searched for
        // a module.
        song = carried_song(r.embed_song, r.fields.song, r.song_named, say);
    } else if ((beside = module_beside(r.output, r.fields.song, say))) {
        // Both fields are set before check_output runs: the module then counts as an input that
        // must not be written over, and the song test sees the name the show will really play.
        r.module = beside->module;
        r.fields.song = beside->name;
    }
    check_output(r);
    BlockFields& fields = r.fields;
    // Kept for the whole function: the block takes the glyphs, encode_text needs the unicode
    // table, and the report at the end names the kind.
    std::optional<LoadedFont> font;
    if (!r.font.empty()) {
        font = load_font(r.font);
        fields.font = font->glyphs;
    }
    if (!r.text_file.empty()) {
        const Bytes raw = read_file(r.text_file, kMaxTextFileBytes, "text file");
        r.text.assign(raw.begin(), raw.end());
        // Removes one final line break, \n or \r\n, which editors add and which would scroll as an
        // extra space. "HELLO\r\n" becomes "HELLO"; of two final breaks the first stays and
        // encode_text turns it into a space.
        if (!r.text.empty() && r.text.back() == '\n') r.text.pop_back();
        if (!r.text.empty() && r.text.back() == '\r') r.text.pop_back();
    }
    // The font has to be loaded by now, since it decides which characters have a code. An empty
    // text gives no codes, and the show then has no scroller.
    fields.text_codes = encode_text(r.text, font ? &*font : nullptr);

    const Bytes program = read_file(r.player, kMaxPlayerBytes, "show program");
    if (program.empty()) throw PackError("show program '" + r.player + "' is empty");
    // With --all-colours the picture may use the bars' entries too, so no place for a panel is
    // handed on.
    const PackedPicture packed =
        load_picture(r.picture, !r.all_colours, r.fit, r.all_colours ? std::nullopt : r.bars);
    // Known only after loading, because load_picture decides whether the picture is converted.
    // Without --bars the default place is ignored here and the picture keeps its pixels.
    if (!packed.converted && r.bars && r.bars_named)
        throw UsageError("--bars " + std::to_string(r.bars->left) + "," +
                         std::to_string(r.bars->top) + ": '" + r.picture +
                         "' is used as it is and keeps its own pixels; paint the bars into it "
                         "with entries 100-108 and 176-202, or give --bars none");
    fields.picture = packed.gif;
    // Every field must be final by now, the song's name included; later changes to fields would
    // not reach the block.
    const Bytes block = layout_block(fields);
    // The song and its directory stand between the program and the block.
    Bytes directory;
    // The song begins where the program ends, so the program's size is its offset in the show.
    // This holds only while write_file below puts the song directly after the program.
    if (!song.empty())
        directory = pc::embedded_directory({{fields.song, program.size(), song.size()}});
    else if (beside)
        place_song(r.output, *beside, {r.picture, r.text_file, r.font, r.player}, r.force, say);
    else if (!output_place(r.output).in_place && !folder_holds(r.output, fields.song))
        say.warning("'" + folder_of(r.output) + "' holds no song '" + fields.song +
                    "', which the show plays from the folder it starts in: the show is silent "
                    "until the song is there; put it there, or carry it in the show with "
                    "--embed-song FILE");
    // Called before the show is written, so its note or warning appears first; the returned line
    // waits for the detailed report.
    const std::string bars = bars_report(r, packed, say);
    // Without a text there is no band.
    if (!fields.text_codes.empty())
        for (const std::string& line : shared_strip_rows(fields.row))
            say.warning("--row " + std::to_string(fields.row) + ": " + line);
    // Added up in 64 bits, so the sum cannot wrap before it is compared with the limit. With a
    // program of 100000 bytes, a song of 20000 and a directory of 40, the block starts at 120040.
    const uint64_t block_start = uint64_t(program.size()) + song.size() + directory.size();
    const uint64_t size = block_start + block.size() + presentation::kTrailerBytes;
    if (size > 0xFFFFFFFFu) throw PackError("the show would be larger than 4 GiB");
    // The trailer holds the block's offset in 32 bits. The cast loses nothing, as block_start is
    // at most size, which has just been tested.
    const auto trailer = presentation::make_trailer(uint32_t(block_start));
    // The order has to match the sums above: the directory counts on the song's place and the
    // trailer on the block's. Mode 0777 includes the execute bits, because the show is itself a
    // program.
    write_file(r.output, {program, song, directory, block, trailer}, 0777);

    say.wrote(r.output, std::to_string(size) + " bytes");
    say.detail("  picture: " + packed.how);
    say.detail("  level bars: " + bars);
    say.detail("  text: " + std::to_string(fields.text_codes.size()) + " characters, " +
               (font ? font->kind : std::string("built-in")) + " font");
    say.detail("  ranges: " + std::to_string(fields.ranges.size()) + "; row " +
               std::to_string(fields.row) + ", colour " + std::to_string(fields.colour) +
               ", speed " + std::to_string(fields.speed) + "; song '" + fields.song + "'" +
               (song.empty() ? "" : ", carried in the show"));
    return 0;
}

} // namespace

// Works in two steps: the command line is read and checked in full, then pack does the work.
// Errors of both steps end here as messages and a return value.
int pack_main(const Args& args) {
    Request request;
    Messages say("pack");
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        // Answered before read_request, which would refuse a line that has --help but no
        // --picture.
        if (line.has("help")) {
            print_help();
            return 0;
        }
        // Replaces the plain Messages above, now that the options which shape its output are
        // known.
        say = Messages("pack", line);
        request = read_request(line);
    } catch (const UsageError& e) {
        return usage_error("pack", e.what());
    }
    try {
        return pack(request, say);
    } catch (const UsageError& e) {
        // pack throws UsageError too, from check_output and from the --bars test after loading, so
        // it is caught here as well as above.
        return usage_error("pack", e.what());
    } catch (const std::runtime_error& e) { // PackError, FileError
        return complain("pack", e.what(), 1);
    }
}

} // namespace showtool
