// showtool compose: reads a song source and the sound files beside it, and writes the
// song file whole or not at all.
#include "compose/compose.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/sample_wav.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr Option kOptions[] = {{"output", 'o', true}};

void compose_usage(std::FILE* to) {
    std::fprintf(to, R"(usage: showtool compose SOURCE [-o SONG] [-q|-v]

Writes a song file (the Scream Tracker 2 module layout that the show plays) from
SOURCE, a text that gives the title, the samples, the order list and the patterns
in the notation of 'showtool info --pattern'. Samples come from sound files beside
SOURCE (WAV, or anything libsndfile reads) or from recipes: waveform, pitch,
envelope, noise. docs/compose.md describes the language; 'showtool info SONG
--source -o DIR' writes any song back as such a source. SOURCE - is standard
input, whose sound files are looked up in this folder.

  -o, --output SONG  the song to write (default: SOURCE's name with .stm, in this
                     folder; for SOURCE -, standard output); - is standard output;
                     never one of the files it reads
  -q, --quiet        say nothing on success
  -v, --verbose      also name the sound files read
  -h, --help         this text

Errors and warnings name the source's line and column.
)");
}

} // namespace

// Works in two stages: a mistake on the command line ends in usage_error, and a failure in
// reading, composing or writing ends in status 1. The song is built in memory, so the output is
// not written until everything else has succeeded.
int compose_main(const Args& args) {
    std::string source, output;
    Messages say("compose");
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            compose_usage(stdout);
            return 0;
        }
        say = Messages("compose", line);
        if (line.operands.empty()) throw UsageError("name the source to compose");
        if (line.operands.size() > 1)
            throw UsageError("one source at a time, not also '" + line.operands[1] + "'");
        source = line.operands[0];
        // The stem drops the folder and the last extension: songs/tune.txt gives tune.stm in the
        // current folder.
        output =
            line.value("output", source == "-" ? "-" : fs::path(source).stem().string() + ".stm");
        if (output.empty()) throw UsageError("-o needs a file name");
        refuse_terminal_output(output, "a song");
    } catch (const UsageError& e) {
        return usage_error("compose", e.what());
    }
    try {
        const Bytes text = read_file(source, kMaxSourceBytes, "compose source");
        // Stays empty for a source without a folder, so that names are noted as "kick.wav" and not
        // "./kick.wav"; only the reader is given "." instead.
        const std::string folder = source == "-" ? "" : fs::path(source).parent_path().string();
        const SoundReader files = sound_reader_in(folder.empty() ? "." : folder);
        std::set<std::string> read;
        // Notes each sound file's path on its way to the real reader. The set holds a path once,
        // however many samples use it.
        const SoundReader reading = [&](const std::string& name) {
            read.insert((fs::path(folder) / name).string());
            return files(name);
        };
        const ComposedSong song =
            compose_song(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                         shown_name(source, true), reading);
        // Printed directly and not through say, and before the output is checked, so they appear
        // even when the output is then refused.
        for (const std::string& w : song.warnings) std::fprintf(stderr, "%s\n", w.c_str());
        // Standard input has no path to compare with the output.
        if (source != "-") read.insert(source);
        // This must come before write_file: the output may be one of the inputs under another
        // spelling, and writing would destroy it.
        for (const std::string& input : read) {
            say.detail("read " + input);
            if (same_file(input, output))
                throw FileError("will not write over '" + output +
                                "', which the song is made from; name another with -o");
        }
        // With an error code passed, a path that cannot be examined counts as no folder here
        // instead of throwing.
        std::error_code ec;
        if (fs::is_directory(output, ec))
            throw FileError("the output '" + output + "' is a folder");
        write_file(output, {song.song});
        // The pattern count is read back from the header byte that the builder stored.
        say.wrote(output, std::to_string(song.song.size()) + " bytes, " +
                              std::to_string(song.song[engine::kPatternCountOffset]) + " patterns");
        return 0;
    } catch (const std::runtime_error& e) { // ComposeError, FileError
        return complain("compose", e.what(), 1);
    }
}

} // namespace showtool
