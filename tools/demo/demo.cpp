// showtool demo: writes the default show's sources (demo.h) into a folder.
#include "demo/demo.h"

#include <cstdio>
#include <stdexcept>

#include "common/files.h"
#include "common/folder_files.h"
#include "common/messages.h"
#include "common/options.h"
#include "compose/compose.h"
#include "showtool.h"

// kDemoSongText and kDemoTextText: the files of demo/, made into strings by the build.
#include "demo_sources.inc"

namespace showtool {

namespace {

// Writes the sources of the default show into one folder: a drawn picture, the built-in song
// source and scroller text, and a readme with the commands that turn them into a show. demo_main
// settles the command line first, then gathers the four contents and hands them to
// write_into_folder in a single call. The song goes out as source, so demo.stm has to be composed
// before pack can use it; demo_song does that composing in memory for other callers.
constexpr Option kOptions[] = {{"force"}, {"output", 'o', true}};

// Five names fill five fields: kDemoSong goes into the plain %s inside the song's description, so
// it must stay between kDemoSongSource and kDemoText in the arguments.
void print_help() {
    std::printf("usage: showtool demo [-o] DIR [--force] [-q|-v]\n"
                "\n"
                "Writes the sources of the default show into DIR (made if missing), to make\n"
                "a show from and to change:\n"
                "\n"
                "  %-12s a 320 x 200 GIF87a with palette entries painted for cycling and\n"
                "               for the level bars\n"
                "  %-12s the song as a compose source (showtool compose makes %s)\n"
                "  %-12s the scroller text\n"
                "  %-12s what they are and the commands that make the show\n"
                "\n"
                "  -o, --output DIR  the folder (or give it as the operand)\n"
                "  --force           write over these files where DIR already holds them\n"
                "  -q, --quiet       say nothing on success\n"
                "  -v, --verbose     also give the commands that make the show\n"
                "  -h, --help        this text\n",
                kDemoPicture, kDemoSongSource, kDemoSong, kDemoText, kDemoReadme);
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

// The separating space is added only once s holds something, so the result starts directly with
// "--cycle 109-143" and ends with "212-236".
std::string demo_cycle_options() {
    std::string s;
    for (auto [first, last] : kDemoRanges)
        s += (s.empty() ? "--cycle " : " --cycle ") + std::to_string(first) + "-" +
             std::to_string(last);
    return s;
}

// Returns a view of the built-in text rather than a new string; demo_main makes a std::string of
// it because bytes_of takes one.
std::string_view demo_song_source() {
    return kDemoSongText;
}

Bytes demo_song() {
    const ComposedSong composed =
        compose_song(kDemoSongText, kDemoSongSource, [](const std::string& name) -> SampleSound {
            // The song source has to get by without sound files: a request for one ends the
            // composing with this error. The lambda has no return statement, so its result type
            // must be spelled out.
            throw std::runtime_error("the demo song reads no sound file, not '" + name + "'");
        });
    return composed.song;
}

// Strips every line break at the end, so "abc\r\n" gives "abc", but keeps trailing spaces. Text
// made of line breaks alone becomes empty, which the loop tests before it calls back().
std::string demo_text() {
    std::string text(kDemoTextText);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// The doubled backslash before the line break prints one backslash, so that the pack command can
// be pasted into a shell as two lines.
std::string demo_readme() {
    return std::string("The default show's sources, written by \"showtool demo\"\n"
                       "\n"
                       "  picture.gif  the picture: GIF87a, 320 x 200, 256 colours. Palette\n"
                       "               entries 109-143 (the floor's lines) and 237-255 (the\n"
                       "               stars) are painted to cycle; 100-108 and 176-202 are\n"
                       "               the four level bars, 212-236 the letters' shading.\n"
                       "  song.txt     the song as a compose source: four channels in the\n"
                       "               Scream Tracker 2 module layout, two minutes and more.\n"
                       "  text.txt     the scroller text.\n"
                       "\n"
                       "Make the show in this folder and run it here, where it finds the song:\n"
                       "\n"
                       "  showtool compose song.txt -o demo.stm\n"
                       "  showtool pack --picture picture.gif --text-file text.txt \\\n"
                       "      --song demo.stm ") +
           demo_cycle_options() +
           " -o show\n"
           "  ./show\n"
           "\n"
           "Give pack --embed-song demo.stm instead of --song demo.stm and the show\n"
           "carries its song: one file to share. A video of it, with its sound:\n"
           "\n"
           "  showtool render show --seconds 60 --video show.mp4\n"
           "\n"
           "Change anything you like. A picture of your own may be any PNG or GIF:\n"
           "pack fits it to 320 x 200 and to the colours that the level bars and the\n"
           "letters leave free. \"showtool pack --help\" tells of the scroller's row,\n"
           "speed and font; the compose language is in the docs (compose.md).\n";
}

int demo_main(const Args& args) {
    std::string dir;
    Messages say("demo");
    bool force = false;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            print_help();
            return 0;
        }
        // Replaces the plain Messages made above, now that the parsed options are known. It is
        // declared outside the try block because the writing step below reports through it too.
        say = Messages("demo", line);
        std::vector<std::string> dirs = line.operands;
        // The folder from -o goes in front of the operands, so one count covers both ways of
        // naming it: "-o a b" gives {a, b} and the complaint names b.
        if (line.has("output")) dirs.insert(dirs.begin(), line.value("output"));
        if (dirs.empty()) throw UsageError("name the folder to write into");
        if (dirs.size() > 1) throw UsageError("one folder only, not also '" + dirs[1] + "'");
        dir = dirs[0];
        // An empty name still counts as one entry, so the size checks above let it through.
        if (dir.empty()) throw UsageError("-o needs a folder");
        force = line.has("force");
    } catch (const UsageError& e) {
        return usage_error("demo", e.what());
    }
    try {
        const char* names[] = {kDemoPicture, kDemoSongSource, kDemoText, kDemoReadme};
        // All four contents are built as arguments before the call begins, so a failure in making
        // one of them leaves the folder untouched.
        write_into_folder(dir,
                          {{names[0], demo_picture()},
                           {names[1], bytes_of(std::string(demo_song_source()))},
                           {names[2], bytes_of(demo_text() + "\n")},
                           {names[3], bytes_of(demo_readme())}},
                          force);
        say.wrote(dir,
                  std::string(names[0]) + ", " + names[1] + ", " + names[2] + " and " + names[3]);
        // The compose command comes first because pack's --song names demo.stm, which is not among
        // the files just written.
        say.detail(std::string("Make the show there with\n  showtool compose ") + kDemoSongSource +
                   " -o " + kDemoSong + "\n  showtool pack --picture " + kDemoPicture +
                   " --text-file " + kDemoText + " --song " + kDemoSong + " " +
                   demo_cycle_options() + " -o show\nand run ./show in that folder.");
        return 0;
    } catch (const std::exception& e) { // FileError, no memory
        return complain("demo", e.what(), 1);
    }
}

} // namespace showtool
