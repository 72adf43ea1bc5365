// showtool info: what a song file or a show holds.
#include <cstdio>
#include <cstring>

#include "common/options.h"
#include "engine/song_file.h"
#include "info/info.h"
#include "showtool.h"

namespace showtool {

namespace {

constexpr Option kOptions[] = {
    {"pattern", 0, true}, {"source"}, {"out", 0, true}, {"force"}, {"help", 'h'}};

void info_usage(std::FILE* to) {
    std::fprintf(
        to, "usage: showtool info FILE [--pattern N]\n"
            "       showtool info SONG --source --out DIR [--force]\n"
            "  FILE is a song (Scream Tracker 2 module) or a show made by 'showtool pack'.\n"
            "  Of a song it prints the title, tracker mark, pattern count, its 31 sample\n"
            "  records, the order list, the effects that its patterns use and how long it\n"
            "  plays through its order list once; of a show the fields of its resource block.\n"
            "  --pattern N   with a song: also print stored pattern N as 64 rows of four cells:\n"
            "                note and octave, sample, volume, effect letter and parameter\n"
            "                (... no note, ^^^ note cut, .. none)\n"
            "  --source      write the song as a 'showtool compose' source instead: DIR/NAME.txt\n"
            "                and its samples as WAV files beside it (NAME-01.wav ...), which\n"
            "                compose into the same song file again, byte for byte\n"
            "  --out DIR     the folder for --source (made if missing)\n"
            "  --force       with --source, write over files of those names in DIR\n");
}

bool stm_name(const std::string& path) {
    return path.size() > 4 && strcasecmp(path.c_str() + path.size() - 4, ".stm") == 0;
}

// A song carries the tracker mark behind its 20-byte title, or at least the name of
// one; anything else is taken for a show.
bool looks_like_song(const std::string& path, const Bytes& file) {
    constexpr auto mark_end = engine::kTrackerMarkOffset + engine::kTrackerMarkBytes;
    if (file.size() < mark_end) return stm_name(path);
    return std::memcmp(file.data() + engine::kTrackerMarkOffset, "!Scream!",
                       engine::kTrackerMarkBytes) == 0 ||
           stm_name(path);
}

} // namespace

int info_main(const Args& args) {
    if (args.empty()) {
        info_usage(stderr);
        return kUsageStatus;
    }
    std::string path, out;
    int pattern = -1;
    bool source = false, force = false;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            info_usage(stdout);
            return 0;
        }
        if (line.operands.empty()) throw UsageError("name the song or show (see --help)");
        if (line.operands.size() > 1)
            throw UsageError("one file at a time, not also '" + line.operands[1] + "'");
        path = line.operands[0];
        if (const GivenOption* o = line.last("pattern")) pattern = int(number_value(*o, 0, 127));
        source = line.has("source");
        out = line.value("out");
        force = line.has("force");
        if (source && pattern >= 0) throw UsageError("--source and --pattern go one at a time");
        if (source && out.empty())
            throw UsageError("--source needs the folder to write: --out DIR");
        if (!source && (line.has("out") || force))
            throw UsageError(std::string(line.has("out") ? "--out" : "--force") +
                             " goes with --source");
    } catch (const UsageError& e) {
        return complain("info", e.what(), kUsageStatus);
    }
    Bytes file;
    try {
        file = read_file(path);
    } catch (const FileError& e) {
        return complain("info", e.what(), 1);
    }
    if (source && !looks_like_song(path, file))
        return complain("info",
                        "'" + path +
                            "' has no Scream Tracker mark and no .stm name: it looks like a "
                            "show, not a song (a copy named NAME.stm is taken as a song)",
                        1);
    if (source) return info_source(path, file, out, force);
    if (looks_like_song(path, file)) return info_song(path, file, pattern);
    if (pattern >= 0) return complain("info", "a show takes no options", kUsageStatus);
    return info_show(path, file);
}

} // namespace showtool
