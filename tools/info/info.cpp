// showtool info: what a song file or a show holds.
#include <cstdio>
#include <cstring>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "engine/song_file.h"
#include "info/info.h"
#include "showtool.h"

namespace showtool {

namespace {

// The last entry names "output" in its fourth field, and info_main asks only for "output", so the
// spelling --out needs no test of its own there. help has no entry here although info_main asks
// for it.
constexpr Option kOptions[] = {
    {"pattern", 0, true}, {"source"}, {"output", 'o', true}, {"force"}, {"out", 0, true, "output"}};

void info_usage(std::FILE* to) {
    std::fprintf(
        to, "usage: showtool info FILE [--pattern N]\n"
            "       showtool info SONG --source -o DIR [--force] [-q|-v]\n"
            "  FILE is a song (Scream Tracker 2 module) or a show made by 'showtool pack';\n"
            "  - is standard input. The report goes to standard output.\n"
            "  Of a song it prints the title, tracker mark, pattern count, its 31 sample\n"
            "  records, the order list, the effects that its patterns use and how long it\n"
            "  plays through its order list once, in the show and at a tracker's 125 BPM;\n"
            "  of a show the fields of its resource block.\n"
            "  --pattern N   with a song: also print stored pattern N as 64 rows of four cells:\n"
            "                note and octave, sample, volume, effect letter and parameter\n"
            "                (... no note, ^^^ note cut, .. none)\n"
            "  --source      write the song as a 'showtool compose' source instead: DIR/NAME.txt\n"
            "                and its samples as WAV files beside it (NAME-01.wav ...), which\n"
            "                compose into the same song file again, byte for byte\n"
            "  -o, --output DIR  the folder for --source (made if missing); - writes the\n"
            "                source to standard output, for a song without samples\n"
            "  --force       with --source, write over files of those names in DIR\n"
            "  -q, --quiet   with --source, say nothing on success\n"
            "  -v, --verbose with --source, also name each file written\n"
            "  -h, --help    this text\n");
}

// The length test keeps the subtraction from wrapping on short paths, and a path that is only
// ".stm" does not count. Case is ignored, so SONG.STM passes. Standard input arrives as "-" and
// fails here, which leaves the tracker mark alone to decide for it.
bool stm_name(const std::string& path) {
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".stm") == 0;
}

// A song carries the tracker mark behind its 20-byte title, or at least the name of
// one; anything else is taken for a show.
bool looks_like_song(const std::string& path, const Bytes& file) {
    // A file that ends before the mark does cannot be compared without reading past its bytes, so
    // there the name alone decides.
    constexpr auto mark_end = engine::kTrackerMarkOffset + engine::kTrackerMarkBytes;
    if (file.size() < mark_end) return stm_name(path);
    return std::memcmp(file.data() + engine::kTrackerMarkOffset, "!Scream!",
                       engine::kTrackerMarkBytes) == 0 ||
           stm_name(path);
}

} // namespace

// Works in three steps: the command line is checked whole, then the file is read once into memory,
// then one of the three reports gets those bytes. Mistakes in usage end in usage_error, a file
// that cannot be read in status 1.
int info_main(const Args& args) {
    std::string path, out;
    Messages say("info");
    // -1 stands for no --pattern, since 0 is a pattern that can be asked for.
    int pattern = -1;
    bool source = false, force = false;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        // Help is answered before the operands are counted, so --help works without a FILE.
        if (line.has("help")) {
            info_usage(stdout);
            return 0;
        }
        say = Messages("info", line);
        if (line.operands.empty()) throw UsageError("name the song or show");
        if (line.operands.size() > 1)
            throw UsageError("one file at a time, not also '" + line.operands[1] + "'");
        path = line.operands[0];
        if (const GivenOption* o = line.last("pattern")) pattern = int(number_value(*o, 0, 127));
        source = line.has("source");
        out = line.value("output");
        force = line.has("force");
        if (source && pattern >= 0) throw UsageError("--source and --pattern go one at a time");
        // Testing the value rather than the option's presence also turns away an -o given an empty
        // name.
        if (source && out.empty()) throw UsageError("--source needs the folder to write: -o DIR");
        if (!source && (line.has("output") || force))
            throw UsageError(
                (line.has("output") ? line.last("output")->spelled : std::string("--force")) +
                " goes with --source");
    } catch (const UsageError& e) {
        return usage_error("info", e.what());
    }
    Bytes file;
    // A song from standard input is walked from a file of its own.
    Temporary piped;
    // The destructor removes the temporary file on every return below. It is declared after piped,
    // so it is destroyed first, while the reference it holds is still good.
    struct Removed {
        Temporary& t;
        ~Removed() { remove_temporary(t); }
    } removed{piped};
    // The length walk opens its song by path, but read_file has already used up standard input, so
    // walked is then pointed at a copy of the bytes. --source works from the bytes alone and needs
    // no copy.
    std::string walked = path;
    try {
        file = read_file(path, kMaxShowBytes, "song or show");
        if (path == "-" && !source) walked = bytes_as_file(file, piped);
    } catch (const FileError& e) {
        return complain("info", e.what(), 1);
    }
    if (source && !looks_like_song(path, file))
        return complain("info",
                        (path == "-" ? "standard input" : "'" + path + "'") +
                            "' has no Scream Tracker mark and no .stm name: it looks like a "
                            "show, not a song (a copy named NAME.stm is taken as a song)",
                        1);
    if (source) return info_source(path, file, out, force, say);
    // walked is the path to open and shown_name's result the one to print; for standard input they
    // differ, so the report does not name the temporary file.
    if (looks_like_song(path, file))
        return info_song(walked, shown_name(path, true), file, pattern);
    // This can be refused only now, because it takes the file's contents to tell a show from a
    // song.
    if (pattern >= 0) return usage_error("info", "--pattern is for a song; a show takes none");
    return info_show(shown_name(path, true), file);
}

} // namespace showtool
