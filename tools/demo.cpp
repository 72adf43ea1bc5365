// showtool demo: writes the starter kit (demo.h) into a folder.
#include "demo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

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

// Whole or not at all: a temporary file beside the target, renamed over it.
void write_whole(const fs::path& target, const std::string& bytes) {
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) throw PackError("cannot write '" + target.string() + "': " + std::strerror(errno));
    bool ok = true;
    for (std::size_t done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += std::size_t(n);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ok = ok && ::fchmod(fd, 0666 & ~mask) == 0;
    const int saved = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(ok ? errno : saved);
        ::unlink(temp.c_str());
        throw PackError("cannot write '" + target.string() + "': " + why);
    }
}

std::string text_of(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

} // namespace

std::string demo_cycle_options() {
    std::string s;
    for (auto [first, last] : kDemoRanges)
        s += (s.empty() ? "--cycle " : " --cycle ") + std::to_string(first) + "-" +
             std::to_string(last);
    return s;
}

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
    for (const std::string& a : args) {
        if (a == "--help" || a == "-h") {
            print_help();
            return 0;
        }
        if (a == "--force") {
            force = true;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "showtool demo: unknown option '%s' (see --help)\n", a.c_str());
            return 2;
        } else if (!dir.empty()) {
            std::fprintf(stderr, "showtool demo: one folder only, not also '%s'\n", a.c_str());
            return 2;
        } else {
            dir = a;
        }
    }
    if (dir.empty()) {
        std::fprintf(stderr, "showtool demo: name the folder to write into (see --help)\n");
        return 2;
    }
    try {
        std::error_code ec;
        if (fs::exists(dir, ec) && !fs::is_directory(dir, ec))
            throw PackError("'" + dir + "' is not a folder");
        const char* names[] = {kDemoPicture, kDemoSong, kDemoText, kDemoReadme};
        std::string present;
        for (const char* name : names)
            if (fs::symlink_status(fs::path(dir) / name, ec).type() != fs::file_type::not_found)
                present += (present.empty() ? "" : ", ") + std::string(name);
        if (!present.empty() && !force)
            throw PackError("'" + dir + "' already holds " + present +
                            "; give --force to write over them");
        // Everything is made before anything is written.
        const std::string files[] = {text_of(demo_picture()), text_of(demo_song()),
                                     demo_text() + "\n", demo_readme()};
        fs::create_directories(dir, ec);
        if (ec) throw PackError("cannot make the folder '" + dir + "': " + ec.message());
        for (std::size_t i = 0; i < std::size(names); ++i)
            write_whole(fs::path(dir) / names[i], files[i]);
        std::printf("showtool demo: wrote %s, %s, %s and %s in %s\n", names[0], names[1], names[2],
                    names[3], dir.c_str());
        std::printf("Make the show there with\n  showtool pack --picture %s --text-file %s "
                    "--song %s %s -o show\nand run ./show in that folder.\n",
                    kDemoPicture, kDemoText, kDemoSong, demo_cycle_options().c_str());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "showtool demo: %s\n", e.what());
        return 1;
    }
}

} // namespace showtool
