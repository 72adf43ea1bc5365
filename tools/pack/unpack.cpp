// showtool unpack: a show's parts back as files, with the pack command that makes the
// show again from them.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/files.h"
#include "common/folder_files.h"
#include "common/gif_read.h"
#include "common/messages.h"
#include "common/options.h"
#include "common/show_file.h"
#include "common/show_song.h"
#include "common/show_text.h"
#include "presentation/block_format.h"
#include "presentation/palette_entries.h"
#include "presentation/scroller.h"
#include "showtool.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr Option kOptions[] = {{"force"}, {"output", 'o', true}};

constexpr const char* kPicture = "picture.gif";
constexpr const char* kText = "text.txt";
constexpr const char* kFont = "font.bin";
constexpr const char* kScript = "pack.sh";

void print_help() {
    std::printf("usage: showtool unpack SHOW [-o] DIR [--force] [-q|-v]\n"
                "\n"
                "Writes what the show carries into DIR (made if missing):\n"
                "\n"
                "  %-10s the picture, as the show holds it\n"
                "  %-10s the scroller text in UTF-8 (none: no scroller); a code that no\n"
                "             character of the font stands for is written as U+E000 plus the\n"
                "             code, which pack takes back\n"
                "  %-10s the 8x8 font, 2048 bytes, where the show carries one\n"
                "  SONG       the song, where the show carries it (pack --embed-song)\n"
                "  %-10s the pack command that makes the show again from these files:\n"
                "             sh DIR/%s [more pack options, such as --player FILE]\n"
                "             (it runs $SHOWTOOL, or showtool from the PATH)\n"
                "\n"
                "  -o, --output DIR  the folder (or give it as the second operand)\n"
                "  --force    write over these files where DIR already holds them\n"
                "  -q, --quiet    say nothing on success\n"
                "  -v, --verbose  also give the pack command that makes the show again\n"
                "  -h, --help     this text\n",
                kPicture, kText, kFont, kScript, kScript);
}

// Whether `word` holds bytes other than printable ASCII: control bytes that a terminal
// acts on, and bytes above ASCII, of which some terminals take 0x80 to 0x9F as controls.
bool has_control_bytes(const std::string& word) {
    return std::any_of(word.begin(), word.end(),
                       [](char c) { return uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F; });
}

// A word as the shell reads it back unchanged, in printable bytes where it holds none
// that a terminal acts on.
std::string quoted(const std::string& word) {
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(uint8_t(c)) ||
               std::string_view("+-./:=@_,").find(c) != std::string_view::npos;
    });
    if (plain) return word;
    std::string q = "'";
    for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A printf format that writes `word` exactly, every byte outside printable ASCII as an
// octal escape, between single quotes.
std::string printf_format(const std::string& word) {
    std::string f = "'";
    for (const char c : word) {
        const auto b = uint8_t(c);
        if (c == '\'' || c == '\\' || c == '%' || b < 0x20 || b >= 0x7F) {
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", unsigned(b));
            f += octal;
        } else {
            f += c;
        }
    }
    return f + "'";
}

// The file name that an embedded song is written as: its name without a folder, each
// byte other than printable ASCII as '_' (pack carries it under the show's song name).
std::string song_file_name(const std::string& song) {
    const std::size_t slash = song.find_last_of("/\\");
    std::string name = slash == std::string::npos ? song : song.substr(slash + 1);
    for (char& c : name)
        if (uint8_t(c) < 0x20 || uint8_t(c) >= 0x7F) c = '_';
    return name;
}

struct Unpacked {
    std::vector<std::pair<std::string, Bytes>> files; // name in DIR, bytes
    std::vector<std::string> pack_args;
    std::vector<std::string> warnings; // what pack will not take back as it is
};

Unpacked unpack_show(const ShowFile& read) {
    using namespace presentation;
    const Show& show = read.show;
    Unpacked u;
    const std::span<const uint8_t> picture = show_picture(read);
    u.files.push_back({kPicture, Bytes(picture.begin(), picture.end())});
    u.pack_args = {"--picture", kPicture};
    // A picture without bars of its own was packed so; pack would warn of it again.
    std::size_t bar_pixels = 0;
    read_gif(picture, [&](const GifFacts&, int, std::span<const uint8_t> row) {
        for (uint8_t v : row) bar_pixels += presentation::level_bar_entry(v);
    });
    if (bar_pixels == 0) u.pack_args.insert(u.pack_args.end(), {"--bars", "none"});
    const bool block_font = show.font_kind == kBlockFontKind;
    if (show.text_length > 0) {
        const std::string text = show_text(show) + "\n";
        u.files.push_back({kText, Bytes(text.begin(), text.end())});
        u.pack_args.insert(u.pack_args.end(), {"--text-file", kText});
        if (show.text_length < kShortestWrappingText)
            u.warnings.push_back("the text has " + std::to_string(show.text_length) +
                                 " characters, and pack takes " +
                                 std::to_string(kShortestWrappingText) + " or more");
    }
    for (int i = 0; i < show.cycle_count; ++i) {
        const auto first = show.cycle_first[std::size_t(i)], last = show.cycle_last[std::size_t(i)];
        u.pack_args.insert(u.pack_args.end(),
                           {"--cycle", std::to_string(first) + "-" + std::to_string(last)});
        if (first > last)
            u.warnings.push_back("range " + std::to_string(first) + "-" + std::to_string(last) +
                                 " runs backwards, which pack does not take");
    }
    u.pack_args.insert(u.pack_args.end(), {"--row", std::to_string(show.scroll_row), "--colour",
                                           std::to_string(show.text_colour), "--speed",
                                           std::to_string(show.scroll_speed)});
    if (block_font) {
        u.files.push_back({kFont, Bytes(show.block_font.begin(), show.block_font.end())});
        u.pack_args.insert(u.pack_args.end(), {"--font", kFont});
    }
    const std::string song(show.song_name.data());
    u.pack_args.insert(u.pack_args.end(), {"--song", song});
    if (std::any_of(song.begin(), song.end(), [](char c) { return uint8_t(c) < 0x20; }))
        u.warnings.push_back("the song's name '" + escaped_name(song) +
                             "' holds control bytes, which pack does not take");
    if (const auto carried = carried_song(read)) {
        const std::string name = song_file_name(song);
        if (name.empty() || name == "." || name == ".." ||
            std::any_of(u.files.begin(), u.files.end(),
                        [&](const auto& f) { return f.first == name; }) ||
            name == kScript) {
            u.warnings.push_back("the song's name '" + escaped_name(song) +
                                 "' is no file name to write");
        } else {
            const auto at = read.bytes.begin() + std::ptrdiff_t(carried->offset);
            u.files.push_back({name, Bytes(at, at + std::ptrdiff_t(carried->length))});
            u.pack_args.insert(u.pack_args.end(), {"--embed-song", name});
        }
    }
    u.pack_args.insert(u.pack_args.end(), {"-o", fs::path(read.path).filename().string()});
    return u;
}

std::string script(const std::string& show_path, const std::vector<std::string>& args) {
    // The name goes into a comment: no line break of it may end the comment.
    std::string show = fs::path(show_path).filename().string();
    for (char& c : show)
        if (uint8_t(c) < 0x20 || c == 0x7F) c = '?';
    std::string s = "#!/bin/sh\n"
                    "# Makes the show '" +
                    show +
                    "' again from the files beside this one, which showtool unpack\n"
                    "# wrote: sh pack.sh [more pack options, such as --player FILE]\n"
                    "cd \"$(dirname \"$0\")\" || exit 1\n";
    // A word with bytes that a terminal acts on is made by printf, so that the script
    // shows none of them; the x kept after it keeps a last line break from $(...).
    std::string words;
    int made = 0;
    for (const std::string& a : args) {
        if (!has_control_bytes(a)) {
            words += " " + quoted(a);
            continue;
        }
        const std::string v = "word" + std::to_string(++made);
        s += v + "=$(printf " + printf_format(a + "x") + ")\n" + v + "=${" + v + "%x}\n";
        words += " \"$" + v + "\"";
    }
    return s + "exec \"${SHOWTOOL:-showtool}\" pack" + words + " \"$@\"\n";
}

} // namespace

int unpack_main(const Args& args) {
    std::string show_path, dir;
    Messages say("unpack");
    bool force = false;
    try {
        const CommandLine line = parse_command_line(args, kOptions);
        if (line.has("help")) {
            print_help();
            return 0;
        }
        say = Messages("unpack", line);
        const std::size_t wanted = line.has("output") ? 1 : 2;
        if (line.operands.size() != wanted)
            throw UsageError(line.operands.size() > wanted ? "one show and one folder, not also '" +
                                                                 line.operands[wanted] + "'"
                                                           : "name the show and a folder (-o DIR)");
        show_path = line.operands[0];
        dir = line.has("output") ? line.value("output") : line.operands[1];
        if (dir.empty()) throw UsageError("-o needs a folder");
        force = line.has("force");
    } catch (const UsageError& e) {
        return usage_error("unpack", e.what());
    }
    try {
        Unpacked u = unpack_show(read_show(show_path));
        const std::string pack_script = script(show_path, u.pack_args);
        u.files.push_back({kScript, Bytes(pack_script.begin(), pack_script.end())});

        std::vector<FolderFile> files;
        for (const auto& [name, bytes] : u.files)
            files.push_back({name, bytes, mode_t(name == kScript ? 0777 : 0666)});
        write_into_folder(dir, files, force,
                          {show_path, [](const std::string& place) {
                               return "'" + place +
                                      "' is the show itself; unpack into another folder";
                           }});

        std::string names;
        for (std::size_t i = 0; i < u.files.size(); ++i)
            names += (i == 0                    ? ""
                      : i + 1 == u.files.size() ? " and "
                                                : ", ") +
                     escaped_name(u.files[i].first);
        say.wrote(dir, names);
        if (std::any_of(u.pack_args.begin(), u.pack_args.end(), has_control_bytes)) {
            // The song's name would reach the terminal raw; the script gives it exactly.
            say.detail("The show again, from that folder: sh " + std::string(kScript) +
                       " (the song's name holds control bytes, which it gives)");
        } else {
            std::string again =
                "The show again, from that folder (" + std::string(kScript) + "):\n  showtool pack";
            for (const std::string& a : u.pack_args) again += " " + quoted(a);
            say.detail(again);
        }
        for (const std::string& w : u.warnings) say.warning(w);
        return 0;
    } catch (const std::exception& e) { // FileError, no memory
        return complain("unpack", e.what(), 1);
    }
}

} // namespace showtool
