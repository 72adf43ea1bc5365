// showtool web: a folder that any static web server can serve as it is: the page and
// its WebAssembly (from the site that scripts/web.sh builds), the show's block and its
// song, the page set to play that block when it is opened without ?show=. The native
// program that the show file carries is no use to a browser and stays out.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "presentation/block_format.h"
#include "showtool.h"
#include "web/show_archive.h"

#ifndef MUSICSHOW_WEB_SITE
#error "the build gives MUSICSHOW_WEB_SITE, where scripts/web.sh writes the site"
#endif

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr Option kOptions[] = {{"output", 'o', true},
                               {"song", 0, true},
                               {"site", 0, true},
                               {"download"},
                               {"out", 0, true, "output"}};

// The page's files, as scripts/web.sh builds them.
constexpr const char* kSiteFiles[] = {"index.html",        "musicshow.js",
                                      "musicshow.css",     "sound-worklet.js",
                                      "musicshow-core.js", "musicshow-core.wasm"};

// Where the built page is: in the data folder of an install (beside the programs'
// folder, under the same prefix), or for a showtool run from its build, where
// scripts/web.sh builds it.
std::string default_site() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path installed =
        self.parent_path().parent_path() / MUSICSHOW_INSTALL_DATADIR / "musicshow" / "web";
    if (!ec && fs::equivalent(self.parent_path(), MUSICSHOW_BUILD_DIR, ec))
        return MUSICSHOW_WEB_SITE;
    return installed.string();
}

void web_usage(std::FILE* to) {
    std::fprintf(to,
                 R"(usage: showtool web SHOW -o DIR [--song FILE] [--site DIR] [--download] [-q|-v]

Writes DIR: a web page that plays SHOW, for any static web server as it is. DIR
gets the page and its WebAssembly, SHOW's block as SHOW.block (all of the show but
its program, which a browser cannot run), its song under the name the show gives
it (a song that the show carries too), and a README.txt; opened without ?show=,
the page plays this show.

  -o, --output DIR  the folder to write (made if missing; files of the same names
                    in it are replaced, nothing else is touched)
  --song FILE       the song to put beside the show (default: the file the show
                    names, looked up beside SHOW as the show program would)
  --site DIR        the built page (default: %s,
                    where the install puts it, or 'sh scripts/web.sh' builds it)
  --download        offer the show for Linux too: SHOW.tar.gz, the show and the
                    song beside it (not one that it carries), with a link on the
                    page; the archive keeps the show's run bit, which a downloaded
                    file loses
  -q, --quiet       say nothing on success
  -v, --verbose     also name each file written
  -h, --help        this text
)",
                 default_site().c_str());
}

// The song's place under DIR: its DOS name's parts as folders, none leading out.
fs::path site_place(const std::string& name) {
    std::string path = name;
    for (char& c : path)
        if (c == '\\') c = '/';
    fs::path place;
    for (const auto& part : fs::path(path)) {
        const std::string p = part.string();
        if (p.empty() || p == "/" || p == ".") continue;
        if (p == "..") return {};
        place /= part;
    }
    return place;
}

std::string html_attribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string url_path(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// A name as a shell takes it: in single quotes where it holds more than letters, digits
// and . _ - / +.
std::string shell_word(const std::string& name) {
    bool plain = !name.empty();
    for (unsigned char c : name)
        plain = plain && (std::isalnum(c) ||
                          std::string_view("._-/+").find(char(c)) != std::string_view::npos);
    if (plain) return name;
    std::string out = "'";
    for (char c : name) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// What the page plays: the show without the program in front of it and without a song
// that it carries (the site has that as a file of its own), its trailer pointing at
// the block's new place, the file's start.
Bytes block_file(const ShowFile& show) {
    const auto from = show.bytes.begin() + std::ptrdiff_t(show.block_start);
    Bytes out(from, show.bytes.end() - presentation::kTrailerBytes);
    const auto trailer = presentation::make_trailer(0);
    out.insert(out.end(), trailer.begin(), trailer.end());
    return out;
}

} // namespace

int web_main(const Args& args) {
    std::string show, out, song, site;
    Messages say("web");
    bool download = false;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            web_usage(stdout);
            return 0;
        }
        say = Messages("web", line);
        if (line.operands.size() != 1)
            throw UsageError(line.operands.empty()
                                 ? "no show given"
                                 : "one show at a time, not '" + line.operands[1] + "'");
        show = line.operands[0];
        if (show == "-")
            throw UsageError("the page plays the show by its file's name: name it, not -");
        out = line.value("output");
        song = line.value("song");
        site = line.has("site") ? line.value("site") : default_site();
        download = line.has("download");
        if (out.empty()) throw UsageError("no folder given: -o DIR");
    } catch (const UsageError& e) {
        return usage_error("web", e.what());
    }

    try {
        for (const char* f : kSiteFiles)
            if (!fs::is_regular_file(fs::path(site) / f))
                throw FileError("no built page in '" + site + "' (" + f +
                                " is missing): run 'sh scripts/web.sh', or give --site DIR");
        const ShowFile read = read_show(show);
        const std::string name = read.show.song_name.data();
        const std::string show_name = fs::path(show).filename().string();
        const std::string show_file = show_name + ".block";
        Bytes song_bytes;
        fs::path song_at;
        std::string song_from; // the song's file, where it is one
        bool carried = false;
        if (!name.empty()) {
            song_at = site_place(name);
            if (song_at.empty() || song_outside_folder(name))
                throw FileError("the show's song name '" + escaped_name(name) +
                                "' leads out of the show's folder; a page cannot fetch it there");
            if (!song.empty()) {
                song_from = song;
                song_bytes = read_file(song, kMaxSongFileBytes, "song");
            } else {
                // Beside the show, as the show program finds it there, or carried in it;
                // the page fetches either from beside the show.
                const ShowSong found = find_show_song(read, fs::path(show).parent_path().string());
                if (!found.found()) {
                    std::string why = "cannot open '" + found.place + "'";
                    try {
                        ::close(open_for_reading(found.place)); // the system's reason
                    } catch (const FileError& e) {
                        why = e.what();
                    }
                    throw FileError(escaped_name(why) + " (the song '" + escaped_name(name) +
                                    "' that the show plays; give it with --song FILE)");
                }
                if (found.in_folder) song_from = found.place;
                carried = found.carried;
                song_bytes = found.bytes;
            }
        }

        const fs::path dir(out);
        std::vector<std::pair<fs::path, Bytes>> files;
        for (const char* f : kSiteFiles)
            if (std::string(f) != "index.html")
                files.emplace_back(dir / f, read_file((fs::path(site) / f).string()));
        const Bytes page = read_file((fs::path(site) / "index.html").string());
        std::string html(page.begin(), page.end());
        auto set_meta = [&](const std::string& meta, const std::string& file, const char* what) {
            const std::string marker = "<meta name=\"" + meta + "\" content=\"\">";
            const std::size_t at = html.find(marker);
            if (at == std::string::npos)
                throw FileError("the page in '" + site + "' has no place for " + what + " (" +
                                marker + "): run 'sh scripts/web.sh' again");
            html.replace(at, marker.size(),
                         "<meta name=\"" + meta + "\" content=\"" + html_attribute(url_path(file)) +
                             "\">");
        };
        set_meta("musicshow-show", show_file, "the show");
        const std::string archive = show_name + ".tar.gz";
        if (download) set_meta("musicshow-download", archive, "the download");
        files.emplace_back(dir / "index.html", Bytes(html.begin(), html.end()));
        files.emplace_back(dir / show_file, block_file(read));
        if (!song_at.empty()) files.emplace_back(dir / song_at, song_bytes);
        if (download) {
            std::vector<ArchivedFile> kept = {{show_name, read.bytes, true}};
            if (!song_at.empty() && !carried) kept.push_back({song_at.string(), song_bytes});
            struct stat st {};
            const int64_t mtime = ::stat(show.c_str(), &st) == 0 ? int64_t(st.st_mtime) : 0;
            files.emplace_back(dir / archive, tar_gz(kept, mtime));
        }
        const std::string readme =
            "This folder is a web page that plays the show '" + show_name +
            "'. Put it on any static web server as it is.\n"
            "To try it here: python3 -m http.server 8000 in this folder, then open "
            "http://localhost:8000/\n" +
            "The page plays '" + show_file +
            "', the show without its program. To run the show on Linux, share the show "
            "file itself" +
            (download ? " (" + archive + " here holds it, and the page links to it)" : "") +
            ". A download loses its run bit: run it with 'musicshow " + shell_word(show_name) +
            "', or after 'chmod +x " + shell_word(show_name) +
            "', or share it in a tar or zip archive, which keeps the bit.\n";
        files.emplace_back(dir / "README.txt", Bytes(readme.begin(), readme.end()));
        // Two of them in one place would leave the page one of them.
        for (std::size_t i = 0; i < files.size(); ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (files[i].first == files[j].first)
                    throw FileError("the show's song name '" + escaped_name(name) +
                                    "' is the name of '" + files[j].first.filename().string() +
                                    "' in the page's folder; pack the show with another --song");
        // The inputs stay as they are: nothing is written before every place is known
        // to be none of them.
        for (const auto& [to, bytes] : files)
            if (same_file(to.string(), show) ||
                (!song_from.empty() && same_file(to.string(), song_from)) ||
                same_file(to.string(), site + "/" + to.filename().string()))
                throw FileError("will not write over the input '" + to.string() +
                                "': choose another -o DIR");
        for (const auto& [to, bytes] : files) {
            fs::create_directories(to.parent_path());
            write_file(to.string(), {bytes});
            say.detail(escaped_name(to.string()));
        }
        say.wrote(out, "the page, '" + show_file + "' (the show's block)" +
                           (song_at.empty() ? " (it names no song)"
                                            : " and its song '" + escaped_name(song_at.string()) +
                                                  "'" + (carried ? ", from the show" : "")) +
                           (download ? "; the show for download in '" + archive + "'" : ""));
    } catch (const FileError& e) {
        return complain("web", e.what(), 1);
    } catch (const fs::filesystem_error& e) {
        return complain("web", e.what(), 1);
    }
    return 0;
}

} // namespace showtool
