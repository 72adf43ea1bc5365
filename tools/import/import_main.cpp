// showtool import: reads a module through libxmp and writes the song whole or not at
// all, saying on standard error what it kept, left out and changed.
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "import/import.h"
#include "import/import_report.h"
#include "import/xmp_read.h"
#include "showtool.h"

namespace showtool {

namespace {

namespace fs = std::filesystem;
using namespace import;

// The `true` marks an option that takes a value; the others are plain switches.
constexpr Option kOptions[] = {
    {"output", 'o', true}, {"channels", 0, true}, {"keep-speed"}, {"no-pitch-correction"}};

void import_usage(std::FILE* to) {
    std::fprintf(to, R"(usage: showtool import MODULE [-o SONG] [OPTIONS]

Writes a song in the show's layout (Scream Tracker 2, four channels) from MODULE, a
tracker module in any format that libxmp reads: MOD, S3M, XM, IT, MTM, 669, STM and
many more. Four of its channels are kept, its samples made 8-bit and fitted to the
layout, its notes, volumes and effects mapped to the show's; whatever is left out or
changed on the way is counted on standard error. docs/import.md tells the details.
MODULE - is standard input. pack and play import a module on the fly.

  -o, --output SONG      the song to write (default: MODULE's name with .stm, in
                         this folder; for MODULE -, standard output); - is standard
                         output; never MODULE
      --channels LIST    the channels to keep, counted from 1: '1,2,5,6' (default:
                         the four that play the most notes)
      --keep-speed       keep the module's ticks a row (the show's ticks are slower,
                         so the song plays slower); by default the show's ticks a row
                         are chosen to keep the rows a second
      --no-pitch-correction
                         C2 rates as a plain conversion gives them; by default they
                         take back the 0.08 semitone that the show plays sharp
  -q, --quiet            only warnings and errors on standard error
  -v, --verbose          also the samples, patterns, order entries and the notes'
                         mean pitch
  -h, --help             this text

Exit status: 0 written, 1 a file that cannot be read or written or a module that
libxmp refuses (its reason in one line), 2 a command line it cannot take.
)");
}

// Channels counted from 1 become 0-based in the order given: '1,2,5,6' gives 0, 1, 4, 5. Whether
// the module has them can't be known yet; import_song checks that.
std::vector<int> channel_list(const std::string& text) {
    std::vector<int> list;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const int c = int(number_in_range("--channels", item, 1, 64)) - 1;
        // A channel named twice would take two of the show's four places.
        for (int k : list)
            if (k == c) throw UsageError("--channels: channel " + item + " is named twice");
        list.push_back(c);
    }
    // getline yields no empty item after a trailing comma, so '1,2,' has to be caught by its last
    // character. The test for an empty list stands first, which keeps back() from being called on
    // an empty text.
    if (list.empty() || list.size() > 4 || text.back() == ',')
        throw UsageError("--channels: one to four channel numbers with commas between, not '" +
                         text + "'");
    return list;
}

} // namespace

// Works in two stages: the first try block settles the whole command line before a file is read,
// the second reads, converts, reports and writes. Mistakes in the command line end in usage_error,
// failures of the work in status 1.
int import_main(const Args& args) {
    std::string input, output;
    ImportOptions options;
    Messages say("import");
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            import_usage(stdout);
            return 0;
        }
        // Replaces the plain Messages from above once the options are known, so that the reports
        // below follow --quiet and --verbose.
        say = Messages("import", line);
        if (line.operands.empty()) throw UsageError("name the module to import");
        if (line.operands.size() > 1)
            throw UsageError("one module at a time, not also '" + line.operands[1] + "'");
        input = line.operands[0];
        // stem() drops the folder as well as the extension, so "mods/tune.xm" is written to
        // "tune.stm" in the current folder. Standard input has no name to derive one from and goes
        // to standard output.
        output =
            line.value("output", input == "-" ? "-" : fs::path(input).stem().string() + ".stm");
        // The default is never empty; only an -o with an empty value gets here.
        if (output.empty()) throw UsageError("-o needs a file name");
        refuse_terminal_output(output, "a song");
        if (line.has("channels")) options.channels = channel_list(line.value("channels"));
        options.keep_speed = line.has("keep-speed");
        options.correct_pitch = !line.has("no-pitch-correction");
    } catch (const UsageError& e) {
        return usage_error("import", e.what());
    }
    const std::string name = shown_name(input, true);
    try {
        // The default name can hit this by itself: "tune.stm" in the current folder would be its
        // own output. Standard input is no file to compare.
        if (input != "-" && same_file(input, output))
            throw FileError("will not write over '" + output +
                            "', the module it is made from; name another with -o");
        const Bytes module = read_file(input, kMaxModuleBytes, "module");
        const ImportedSong song = import_module(module, options);
        // The report comes before the write, so its warnings are seen even if writing fails.
        say_report("import", name, song.report, say.quiet(), say.verbose());
        // The song is complete in memory by now; a module that is refused leaves an existing
        // output file as it was.
        write_file(output, {song.song});
        say.wrote(output, std::to_string(song.song.size()) + " bytes");
        return 0;
    } catch (const ModuleError& e) {
        import::say("import", name, e.what());
        return 1;
    } catch (const UsageError& e) {
        // A --channels number that the module lacks shows up only after the module is read, yet it
        // is still a mistake in the command line.
        return usage_error("import", e.what());
    } catch (const std::runtime_error& e) { // FileError, ComposeError
        return complain("import", e.what(), 1);
    }
}

} // namespace showtool
