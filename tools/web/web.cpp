// showtool web: a folder that any static web server can serve as it is: the page and
// its WebAssembly (from the site that scripts/web.sh builds), the show and its song,
// the page set to play that show when it is opened without ?show=.
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/files.h"
#include "common/options.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "showtool.h"

#ifndef MUSICSHOW_WEB_SITE
#error "the build gives MUSICSHOW_WEB_SITE, where scripts/web.sh writes the site"
#endif

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr Option kOptions[] = {
    {"out", 'o', true}, {"song", 0, true}, {"site", 0, true}, {"help", 'h'}};

// The page's files, as scripts/web.sh builds them.
constexpr const char* kSiteFiles[] = {"index.html",        "musicshow.js",
                                      "musicshow.css",     "sound-worklet.js",
                                      "musicshow-core.js", "musicshow-core.wasm"};

void web_usage(std::FILE* to) {
    std::fprintf(to,
                 R"(usage: showtool web SHOW --out DIR [--song FILE] [--site DIR]

Writes DIR: a web page that plays SHOW, for any static web server as it is. DIR
gets the page and its WebAssembly, the show, its song under the name the show
gives it, and a README.txt; opened without ?show=, the page plays this show.

  -o, --out DIR   the folder to write (made if missing; files of the same names in
                  it are replaced, nothing else is touched)
  --song FILE     the song to put beside the show (default: the file the show
                  names, looked up beside SHOW as the show program would)
  --site DIR      the built page (default: %s,
                  which 'sh scripts/web.sh' builds)
)",
                 MUSICSHOW_WEB_SITE);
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

} // namespace

int web_main(const Args& args) {
    std::string show, out, song, site;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            web_usage(stdout);
            return 0;
        }
        if (line.operands.size() != 1)
            throw UsageError(line.operands.empty()
                                 ? "no show given (see --help)"
                                 : "one show at a time, not '" + line.operands[1] + "'");
        show = line.operands[0];
        out = line.value("out");
        song = line.value("song");
        site = line.value("site", MUSICSHOW_WEB_SITE);
        if (out.empty()) throw UsageError("no folder given: --out DIR (see --help)");
    } catch (const UsageError& e) {
        return complain("web", e.what(), kUsageStatus);
    }

    try {
        for (const char* f : kSiteFiles)
            if (!fs::is_regular_file(fs::path(site) / f))
                throw FileError("no built page in '" + site + "' (" + f +
                                " is missing): run 'sh scripts/web.sh', or give --site DIR");
        const ShowFile read = read_show(show);
        const std::string name = read.show.song_name.data();
        const std::string show_file = fs::path(show).filename().string();
        Bytes song_bytes;
        fs::path song_at;
        std::string song_from; // the song's file, where it is one
        bool carried = false;
        if (!name.empty()) {
            song_at = site_place(name);
            if (song_at.empty())
                throw FileError("the show's song name '" + name +
                                "' leads out of the show's folder; a page cannot fetch it there");
            if (!song.empty()) {
                song_from = song;
                song_bytes = read_file(song);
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
                    throw FileError(why + " (the song '" + name +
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
        const std::string marker = R"(<meta name="musicshow-show" content="">)";
        const std::size_t at = html.find(marker);
        if (at == std::string::npos)
            throw FileError("the page in '" + site + "' has no place for the show (" + marker +
                            ")");
        html.replace(at, marker.size(),
                     R"(<meta name="musicshow-show" content=")" +
                         html_attribute(url_path(show_file)) + "\">");
        files.emplace_back(dir / "index.html", Bytes(html.begin(), html.end()));
        files.emplace_back(dir / show_file, read.bytes);
        if (!song_at.empty()) files.emplace_back(dir / song_at, song_bytes);
        const std::string readme =
            "This folder is a web page that plays the show '" + show_file +
            "'. Put it on any static web server as it is.\n"
            "To try it here: python3 -m http.server 8000 in this folder, then open "
            "http://localhost:8000/\n";
        files.emplace_back(dir / "README.txt", Bytes(readme.begin(), readme.end()));
        // The inputs stay as they are: nothing is written before every place is known
        // to be none of them.
        for (const auto& [to, bytes] : files)
            if (same_file(to.string(), show) ||
                (!song_from.empty() && same_file(to.string(), song_from)) ||
                same_file(to.string(), site + "/" + to.filename().string()))
                throw FileError("will not write over the input '" + to.string() +
                                "': choose another --out");
        for (const auto& [to, bytes] : files) {
            fs::create_directories(to.parent_path());
            write_file(to.string(), {bytes});
        }
        std::printf("showtool web: wrote %s: the page, '%s'%s\n", out.c_str(), show_file.c_str(),
                    song_at.empty() ? " (it names no song)"
                                    : (" and its song '" + song_at.string() + "'" +
                                       (carried ? ", from the show" : ""))
                                          .c_str());
    } catch (const FileError& e) {
        return complain("web", e.what(), 1);
    } catch (const fs::filesystem_error& e) {
        return complain("web", e.what(), 1);
    }
    return 0;
}

} // namespace showtool
