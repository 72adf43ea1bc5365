// showtool pack: reads the picture, the text, the font and the show program that the
// command line names, and writes the show whole or not at all.
#include "pack/pack.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/files.h"
#include "common/options.h"
#include "common/packed_show.h"
#include "common/show_song.h"
#include "import/given_song.h"
#include "pc/dos.h"
#include "presentation/block_format.h"
#include "presentation/scroller.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr Option kOptions[] = {
    {"picture", 0, true},    {"text", 0, true},   {"text-file", 0, true}, {"cycle", 0, true},
    {"row", 0, true},        {"colour", 0, true}, {"color", 0, true},     {"speed", 0, true},
    {"font", 0, true},       {"song", 0, true},   {"output", 'o', true},  {"player", 0, true},
    {"embed-song", 0, true}, {"fit", 0, true},    {"all-colours"},        {"force"},
    {"help", 'h'},
};

void print_help() {
    std::printf(
        "usage: showtool pack --picture FILE [OPTIONS]\n"
        "\n"
        "Writes a show: a copy of the show program with the picture, the scroller text,\n"
        "the palette ranges and the song's name behind it.\n"
        "\n"
        "  --picture FILE     a GIF87a of 320 x 200 that the show can draw is used as it\n"
        "                     is; a PNG or any other GIF is fitted to 320 x 200 and\n"
        "                     reduced to its own colours, which leave palette entries\n"
        "                     100-108 and 144-236 to the level bars and the built-in font\n"
        "  --fit HOW          a picture that is not 320 x 200, on the screen as it is seen\n"
        "                     (4:3): letterbox (the default) keeps its aspect and fills\n"
        "                     the rest with black in entry 0; crop keeps its aspect and\n"
        "                     cuts its edges to fill the screen; stretch fills the screen\n"
        "  --all-colours      with a converted picture, use all 256 entries for it\n"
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
        "                     input or the song that the show would play\n"
        "  --force            replace an output that is not a show made by pack, or a\n"
        "                     file where an imported song is to be written\n"
        "  --player FILE      the show program to copy (default: musicshow beside showtool,\n"
        "                     or where it is installed, or on the PATH)\n",
        unsigned(presentation::kShortestWrappingText), unsigned(presentation::kMaxTextLength),
        int(presentation::kMaxRanges), unsigned(presentation::kBandTop),
        unsigned(presentation::kBandLastApartRow), unsigned(presentation::kMaxNameLength));
}

std::pair<uint8_t, uint8_t> parse_range(const std::string& text) {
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
    std::vector<fs::path> candidates;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        candidates.push_back(self.parent_path() / "musicshow");
        candidates.push_back(self.parent_path().parent_path() / MUSICSHOW_INSTALL_BINDIR /
                             "musicshow");
    }
    if (const char* path = std::getenv("PATH")) {
        std::string dirs = path;
        for (std::size_t at = 0; at <= dirs.size();) {
            std::size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            if (end > at) candidates.push_back(fs::path(dirs.substr(at, end - at)) / "musicshow");
            at = end + 1;
        }
    }
    for (const fs::path& c : candidates)
        if (fs::is_regular_file(c, ec) && ::access(c.c_str(), X_OK) == 0) return c.string();
    throw PackError("cannot find the show program musicshow beside showtool, where it is "
                    "installed, or on the PATH; name it with --player FILE");
}

Fit parse_fit(const std::string& how) {
    if (how == "letterbox") return Fit::letterbox;
    if (how == "crop") return Fit::crop;
    if (how == "stretch") return Fit::stretch;
    throw UsageError("--fit is letterbox, crop or stretch, not '" + how + "'");
}

std::string folder_of(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path().string() : std::string(".");
}

// The file that the show opens as its song when started in the folder it is written
// into, made yet or not.
fs::path song_beside(const std::string& output, const std::string& song) {
    return song_place(folder_of(output), song);
}

bool folder_holds(const std::string& output, const std::string& song) {
    std::error_code ec;
    return fs::is_regular_file(song_beside(output, song), ec);
}

// Whether the show would find itself where it looks for its song, made yet or not.
bool is_own_song(const std::string& output, const std::string& song) {
    const fs::path found = song_beside(output, song);
    if (same_file(found.string(), output)) return true;
    return same_file(folder_of(found), folder_of(output)) &&
           strcasecmp(found.filename().c_str(), fs::path(output).filename().c_str()) == 0;
}

struct Request {
    std::string picture, text, text_file, font, output, player, embed_song;
    std::string module;        // the module beside the show that --song names, imported
    bool output_named = false; // with -o, not the picture's name
    bool song_named = false;   // with --song, not --embed-song's name
    bool force = false;
    bool all_colours = false;
    Fit fit = Fit::letterbox;
    BlockFields fields;
};

// The command line's request, its options checked one by one in the order given.
Request read_request(const CommandLine& line) {
    if (!line.operands.empty())
        throw UsageError("'" + line.operands[0] +
                         "' is not an option; the picture goes with "
                         "--picture");
    Request r;
    bool have_text = false;
    for (const GivenOption& o : line.options) {
        const std::string& n = o.name;
        if (n == "text" || n == "text-file") {
            if (have_text) throw UsageError("give the text once, with --text or --text-file");
            have_text = true;
            (n == "text" ? r.text : r.text_file) = o.value;
        } else if (n == "cycle") {
            r.fields.ranges.push_back(parse_range(o.value));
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
    if (line.has("embed-song") && r.embed_song.empty())
        throw UsageError("--embed-song names the song file to carry");
    r.song_named = line.has("song");
    if (!r.embed_song.empty() && !r.song_named)
        r.fields.song = fs::path(r.embed_song).filename().string();
    if (line.has("fit")) r.fit = parse_fit(line.value("fit"));
    if (r.picture.empty()) throw UsageError("no --picture given (see --help)");
    r.output_named = !r.output.empty();
    if (r.output.empty()) r.output = fs::path(r.picture).stem().string();
    r.force = line.has("force");
    return r;
}

// The output may be a new name, a show that pack wrote, a device or a FIFO; never an
// input, nor the song that the show would open, nor without --force another file.
void check_output(const Request& r) {
    for (const std::string& input :
         {r.picture, r.text_file, r.font, r.player, r.embed_song, r.module})
        if (!input.empty() && same_file(input, r.output))
            throw UsageError("will not write over '" + r.output +
                             "', one of the inputs; name the show with -o");
    if (is_own_song(r.output, r.fields.song))
        throw UsageError("will not write the show as '" + r.output +
                         "', the song that it plays; name the show with -o");
    struct stat st {};
    if (::stat(output_place(r.output).target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        r.force || packed_show(r.output))
        return;
    throw UsageError(
        "will not write over '" + r.output + "'" +
        (r.output_named ? "" : " (the picture's name without its extension)") +
        ", which is not a show made by pack; name the show with -o, or replace it with --force");
}

// The song to carry: --embed-song's file, or the module in it imported, which then
// goes by the module's name with .stm unless --song names it.
Bytes carried_song(Request& r) {
    import::GivenSong given = import::given_song("pack", r.embed_song, read_file(r.embed_song));
    if (given.bytes.empty()) throw PackError("song '" + r.embed_song + "' is empty");
    if (given.imported && !r.song_named) r.fields.song = import::imported_name(r.fields.song);
    return std::move(given.bytes);
}

// Where --song names a module of another layout beside the show, the song imported
// from it, which the show then plays under the module's name with .stm; else nothing.
Bytes song_from_module(Request& r) {
    const fs::path place = song_beside(r.output, r.fields.song);
    std::error_code ec;
    if (!fs::is_regular_file(place, ec)) return {};
    const Bytes file = read_file(place.string());
    if (import::foreign_module(file).empty()) return {};
    const std::string name = import::imported_name(r.fields.song);
    if (strcasecmp(fs::path(name).filename().c_str(), place.filename().c_str()) == 0)
        throw UsageError("--song: '" + place.string() +
                         "' is a module that the show cannot play as it is, and its "
                         "imported song would take its name; rename it, or carry it "
                         "imported with --embed-song");
    r.module = place.string();
    r.fields.song = name;
    return import::given_song("pack", r.module, file).bytes;
}

// The imported song where the show looks for it: a file of the same bytes stays, any
// other only goes with --force.
void place_imported_song(const Request& r, const Bytes& song) {
    const fs::path place = song_beside(r.output, r.fields.song);
    for (const std::string& input : {r.picture, r.text_file, r.font, r.player})
        if (!input.empty() && same_file(input, place.string()))
            throw UsageError("will not write the song imported from '" + r.module + "' over '" +
                             place.string() + "', one of the inputs; name the song with --song");
    std::error_code ec;
    if (fs::exists(fs::symlink_status(place, ec))) {
        if (fs::is_regular_file(place, ec) && read_file(place.string()) == song) return;
        if (!r.force)
            throw UsageError("will not write the song imported from '" + r.module + "' over '" +
                             place.string() +
                             "'; remove it, name the song with --song, or replace it with "
                             "--force");
    }
    write_file(place.string(), {song});
    std::fprintf(stderr, "showtool pack: %s: wrote its song as %s\n", r.module.c_str(),
                 place.string().c_str());
}

// Reads every input, lays out the block and writes the show.
int pack(Request& r) {
    if (r.player.empty()) r.player = default_player();
    Bytes song, imported;
    if (!r.embed_song.empty())
        song = carried_song(r);
    else
        imported = song_from_module(r);
    check_output(r);
    BlockFields& fields = r.fields;
    std::optional<LoadedFont> font;
    if (!r.font.empty()) {
        font = load_font(r.font);
        fields.font = font->glyphs;
    }
    if (!r.text_file.empty()) {
        const Bytes raw = read_file(r.text_file);
        r.text.assign(raw.begin(), raw.end());
        if (!r.text.empty() && r.text.back() == '\n') r.text.pop_back();
        if (!r.text.empty() && r.text.back() == '\r') r.text.pop_back();
    }
    fields.text_codes = encode_text(r.text, font ? &*font : nullptr);

    const Bytes program = read_file(r.player);
    if (program.empty()) throw PackError("show program '" + r.player + "' is empty");
    const PackedPicture packed = load_picture(r.picture, !r.all_colours, r.fit);
    fields.picture = packed.gif;
    const Bytes block = layout_block(fields);
    // The song and its directory stand between the program and the block.
    Bytes directory;
    if (!song.empty())
        directory = pc::embedded_directory({{fields.song, program.size(), song.size()}});
    else if (!imported.empty())
        place_imported_song(r, imported);
    else if (!output_place(r.output).in_place && !folder_holds(r.output, fields.song))
        std::fprintf(stderr,
                     "showtool pack: warning: '%s' holds no song '%s', which the show plays "
                     "from the folder it starts in: the show is silent until the song is "
                     "there; put it there, or carry it in the show with --embed-song FILE\n",
                     folder_of(r.output).c_str(), fields.song.c_str());
    // Without a text there is no band.
    if (!fields.text_codes.empty())
        for (const std::string& line : shared_strip_rows(fields.row))
            std::fprintf(stderr, "showtool pack: warning: --row %u: %s\n", unsigned(fields.row),
                         line.c_str());
    const uint64_t block_start = uint64_t(program.size()) + song.size() + directory.size();
    const uint64_t size = block_start + block.size() + presentation::kTrailerBytes;
    if (size > 0xFFFFFFFFu) throw PackError("the show would be larger than 4 GiB");
    const auto trailer = presentation::make_trailer(uint32_t(block_start));
    write_file(r.output, {program, song, directory, block, trailer}, 0777);

    std::printf("showtool pack: wrote %s (%llu bytes)\n", r.output.c_str(),
                static_cast<unsigned long long>(size));
    std::printf("  picture: %s\n", packed.how.c_str());
    std::printf("  text: %zu characters, %s font\n", fields.text_codes.size(),
                font ? font->kind.c_str() : "built-in");
    std::printf("  ranges: %zu; row %u, colour %u, speed %d; song '%s'%s\n", fields.ranges.size(),
                unsigned(fields.row), unsigned(fields.colour), int(fields.speed),
                fields.song.c_str(), song.empty() ? "" : ", carried in the show");
    return 0;
}

} // namespace

int pack_main(const Args& args) {
    Request request;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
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
    } catch (const UsageError& e) {
        return complain("pack", e.what(), kUsageStatus);
    } catch (const std::runtime_error& e) { // PackError, FileError
        return complain("pack", e.what(), 1);
    }
}

} // namespace showtool
