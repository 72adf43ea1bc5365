// showtool demo: writes the starter kit (demo.h) into a folder.
#include "demo.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "files.h"
#include "options.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

// Writes a ready-made set of show sources into the one folder named on the command line. The
// picture and the song come as bytes from their own makers, while the two texts are put together
// here. demo_main first settles the command line, then checks the folder, builds the contents in
// memory and writes them. Mistakes in the command line are reported with kUsageStatus, later
// failures with 1.
constexpr Option kOptions[] = {{"force"}, {"help", 'h'}};

// Two spaces, a field of 12 and one more space start each description at column 15, which the
// continuation lines match with 15 spaces. A file name longer than 12 characters would push its
// line out of step.
void print_help() {
    std::printf("usage: showtool demo DIR [--force]\n"
                "\n"
                "Writes a starter kit into DIR (made if missing), all of it made by showtool's\n"
                "own code, to make a show from and to change:\n"
                "\n"
                "  %-12s a 320 x 200 GIF87a with palette entries painted for cycling and\n"
                "               for the level bars\n"
                "  %-12s a four-channel song in the Scream Tracker 2 module layout\n"
                "  %-12s a scroller text\n"
                "  %-12s what they are and the pack command that makes the show\n"
                "\n"
                "  --force      write over these files where DIR already holds them\n",
                kDemoPicture, kDemoSong, kDemoText, kDemoReadme);
}

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

} // namespace

// Gives "--cycle 109-143 --cycle 237-255 --cycle 212-236" for the present ranges, in table order.
// There is no space at either end, so the texts that embed it supply their own.
std::string demo_cycle_options() {
    std::string s;
    for (auto [first, last] : kDemoRanges)
        s += (s.empty() ? "--cycle " : " --cycle ") + std::to_string(first) + "-" +
             std::to_string(last);
    return s;
}

// The literals join into one line without a break; demo_main adds the line break when it writes
// the file. The range and the file names in here are typed by hand and do not follow the constants
// in demo.h.
std::string demo_text() {
    // Lower case shows as capitals; the spaces at the end keep the last words clear of
    // the jump back to the start.
    return "Welcome to musicshow!   This starter show was made from nothing by showtool demo: "
           "the picture, the tune and this text.   Make a show of your own:   showtool pack "
           "--picture yours.gif --text-file yours.txt --song yours.stm --cycle 212-236 -o "
           "myshow   then run ./myshow in the folder that holds the song.   A PNG will do as "
           "the picture: pack fits it to 320 x 200 and to the show's colours.   Change "
           "picture.gif, text.txt or demo.stm and pack again to see what they do.   Press any "
           "key to end the show.          ";
}

// Only the --cycle options in the command are derived from kDemoRanges; the ranges and file names
// in the prose have to be changed by hand along with them.
std::string demo_readme() {
    return std::string("musicshow starter kit, written by \"showtool demo\"\n"
                       "\n"
                       "  picture.gif  the picture: GIF87a, 320 x 200, 256 colours. Palette\n"
                       "               entries 109-143 (the floor's lines) and 237-255 (the\n"
                       "               stars) are painted to cycle; 100-108 and 176-202 are\n"
                       "               the four level bars, 212-236 the letters' shading.\n"
                       "  demo.stm     the song: four channels in the Scream Tracker 2 module\n"
                       "               layout, about a minute long, looping.\n"
                       "  text.txt     the scroller text.\n"
                       "\n"
                       "Make the show in this folder and run it here, where it finds the song:\n"
                       "\n"
                       "  showtool pack --picture picture.gif --text-file text.txt \\\n"
                       "      --song demo.stm ") +
           demo_cycle_options() +
           " -o show\n"
           "  ./show\n"
           "\n"
           "All of it was made by showtool's own code; change anything you like.\n"
           "A picture of your own may be any PNG or GIF: pack fits it to 320 x 200\n"
           "and to the colours that the level bars and the letters leave free.\n"
           "See \"showtool pack --help\" for the scroller's row, speed and font.\n";
}

int demo_main(const Args& args) {
    std::string dir;
    bool force = false;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            // Asked before the operands are counted, so that --help works without a folder.
            print_help();
            return 0;
        }
        if (line.operands.empty()) throw UsageError("name the folder to write into (see --help)");
        if (line.operands.size() > 1)
            throw UsageError("one folder only, not also '" + line.operands[1] + "'");
        dir = line.operands[0];
        force = line.has("force");
    } catch (const UsageError& e) {
        return complain("demo", e.what(), kUsageStatus);
    }
    try {
        // With an error code these queries do not throw. If the path cannot be examined, exists
        // gives false and the run goes on to create_directories, which reports its own error.
        std::error_code ec;
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
            throw PackError("'" + dir + "' is not a folder");
        // The order is that of files[] below, as the write loop pairs the two by index.
        const char* names[] = {kDemoPicture, kDemoSong, kDemoText, kDemoReadme};
        std::string present;
        // symlink_status looks at a link itself, so even a link to nowhere counts as present and
        // is not written through without --force.
        for (const char* name : names)
            if (fs::symlink_status(fs::path(dir) / name, ec).type() != fs::file_type::not_found)
                present += (present.empty() ? "" : ", ") + std::string(name);
        if (!present.empty() && !force)
            throw PackError("'" + dir + "' already holds " + present +
                            "; give --force to write over them");
        // Everything is made before anything is written.
        const Bytes files[] = {demo_picture(), demo_song(), bytes_of(demo_text() + "\n"),
                               bytes_of(demo_readme())};
        // The result is false for a folder that already exists, so success is judged by ec alone,
        // which the call clears when nothing went wrong.
        fs::create_directories(dir, ec);
        if (ec) throw PackError("cannot make the folder '" + dir + "': " + ec.message());
        for (std::size_t i = 0; i < std::size(names); ++i)
            write_file((fs::path(dir) / names[i]).string(), {files[i]});
        std::printf("showtool demo: wrote %s, %s, %s and %s in %s\n", names[0], names[1], names[2],
                    names[3], dir.c_str());
        std::printf("Make the show there with\n  showtool pack --picture %s --text-file %s "
                    "--song %s %s -o show\nand run ./show in that folder.\n",
                    kDemoPicture, kDemoText, kDemoSong, demo_cycle_options().c_str());
        return 0;
    } catch (const std::exception& e) { // PackError, FileError, no memory
        return complain("demo", e.what(), 1);
    }
}

} // namespace showtool
