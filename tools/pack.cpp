#include "pack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "presentation/text_key.h"
#include "showtool.h"
#include "text_codes.h"

namespace showtool {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxText = 1024;
constexpr std::size_t kMinText = 30; // shorter texts do not fill the scroller's wrap
constexpr std::size_t kMaxRanges = 30;
constexpr std::size_t kMaxSongName = 14;
constexpr int kFirstRow = 166, kLastRow = 179; // all ten band rows within 166 to 188

void print_help() {
    std::printf(
        "usage: showtool pack --picture FILE [OPTIONS]\n"
        "\n"
        "Writes a show: a copy of the show program with the picture, the scroller text,\n"
        "the palette ranges and the song's name behind it.\n"
        "\n"
        "  --picture FILE     a GIF87a of 320 x 200 that the show can draw is used as it\n"
        "                     is; a PNG or any other GIF is scaled to fill 320 x 200\n"
        "                     (the aspect is not kept) and reduced to its own colours,\n"
        "                     which leave palette entries 100-108 and 144-236 to the\n"
        "                     level bars and the built-in font\n"
        "  --all-colours      with a converted picture, use all 256 entries for it\n"
        "  --text TEXT        the scroller text, 30 to 1024 characters (none: no scroller)\n"
        "  --text-file FILE   the same from a UTF-8 file; line breaks become spaces\n"
        "                     With the built-in font a text may hold A-Z (a-z shown as\n"
        "                     capitals), 0-9, space and \\ / ? ! ( ) . , + - < > [ ] ' : $\n"
        "  --cycle FIRST-LAST rotate palette entries FIRST to LAST (0-255) one step a\n"
        "                     frame; repeatable, up to 30 ranges (212-236 makes the\n"
        "                     built-in font's shading run)\n"
        "  --row N            the scroller band's first row, %d to %d (default 174)\n"
        "  --colour N         the palette entry of a loaded font's pixels (default 225)\n"
        "  --speed N          10 or less: 11 - N columns a frame; above 10: one column\n"
        "                     every N - 9 passes (default 9; -32768 to 32767)\n"
        "  --font FILE        an 8x8 font: 2048 bytes raw, or PSF1/PSF2 (.psf, .psf.gz,\n"
        "                     such as /usr/share/consolefonts/*8x8*); the text is then\n"
        "                     taken by the font's unicode table, or as Latin-1\n"
        "  --song NAME        the song file the show plays, up to 14 characters, looked\n"
        "                     up from the folder where the show starts (default music.stm)\n"
        "  -o, --output FILE  the show to write (default: the picture's name without its\n"
        "                     extension, in this folder)\n"
        "  --player FILE      the show program to copy (default: musicshow beside showtool)\n",
        kFirstRow, kLastRow);
}

long parse_number(const std::string& option, const std::string& text, long low, long high) {
    long v = 0;
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, v);
    if (text.empty() || error != std::errc() || at != end)
        throw PackError(option + ": '" + text + "' is not a number");
    if (v < low || v > high)
        throw PackError(option + ": " + text + " is outside " + std::to_string(low) + " to " +
                        std::to_string(high));
    return v;
}

std::pair<uint8_t, uint8_t> parse_range(const std::string& text) {
    const std::size_t dash = text.find('-', 1);
    if (dash == std::string::npos)
        throw PackError("--cycle: '" + text + "' is not FIRST-LAST (for instance 212-236)");
    const long first = parse_number("--cycle", text.substr(0, dash), 0, 255);
    const long last = parse_number("--cycle", text.substr(dash + 1), 0, 255);
    if (first > last)
        throw PackError("--cycle: " + text + " runs backwards; the first entry comes first");
    return {uint8_t(first), uint8_t(last)};
}

Bytes read_file(const std::string& path, const char* what) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PackError(std::string("cannot open ") + what + " '" + path + "'");
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string default_player() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "musicshow";
    return (self.parent_path() / "musicshow").string();
}

// Whole or not at all: a temporary file beside the output, renamed over it at the end.
void write_output(const std::string& output, const Bytes& player, const Bytes& block) {
    const fs::path target = fs::absolute(output);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX"));
    const int fd = ::mkstemp(temp.data());
    if (fd < 0)
        throw PackError("cannot write in '" + target.parent_path().string() +
                        "': " + std::strerror(errno));
    auto fail = [&](const std::string& why) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw PackError("cannot write '" + output + "': " + why);
    };
    const auto start = uint32_t(player.size());
    const Bytes trailer{uint8_t(start), uint8_t(start >> 8), uint8_t(start >> 16),
                        uint8_t(start >> 24)};
    for (const Bytes* part : {&player, &block, &trailer}) {
        std::size_t done = 0;
        while (done < part->size()) {
            const ssize_t n = ::write(fd, part->data() + done, part->size() - done);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail(std::strerror(errno));
            }
            done += std::size_t(n);
        }
    }
    mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0777 & ~mask) != 0 || ::fsync(fd) != 0) fail(std::strerror(errno));
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        throw PackError("cannot write '" + output + "': " + std::strerror(errno));
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(temp.c_str());
        throw PackError("cannot write '" + output + "': " + why);
    }
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

} // namespace

Bytes encode_text(const std::string& utf8, const LoadedFont* font) {
    std::u32string chars;
    std::size_t bad = 0;
    if (!decode_utf8(utf8, chars, bad))
        throw PackError("text: not UTF-8 at byte " + std::to_string(bad + 1));
    Bytes codes;
    std::size_t line = 1, column = 0;
    const bool several_lines = chars.find(U'\n') != std::u32string::npos;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        ++column;
        if (c == U'\r' && i + 1 < chars.size() && chars[i + 1] == U'\n') continue;
        if (c == U'\n' || c == U'\r' || c == U'\t') c = U' ';
        std::optional<uint8_t> code;
        if (!font)
            code = builtin_code_for(c);
        else if (!font->unicode.empty()) {
            auto it = font->unicode.find(c);
            if (it != font->unicode.end()) code = it->second;
        } else if (c < 256)
            code = uint8_t(c);
        if (!code) {
            char unicode[16];
            std::snprintf(unicode, sizeof unicode, "U+%04X", unsigned(c));
            std::string where = "character " + std::to_string(i + 1);
            if (several_lines)
                where +=
                    " (line " + std::to_string(line) + ", column " + std::to_string(column) + ")";
            throw PackError("text: '" + utf8_of(c) + "' (" + unicode + "), " + where +
                            ", has no glyph in " +
                            (font ? std::string("the font")
                                  : std::string("the built-in font, which has A-Z, 0-9, space and "
                                                "\\ / ? ! ( ) . , + - < > [ ] ' : $")));
        }
        codes.push_back(*code);
        if (chars[i] == U'\n') {
            ++line;
            column = 0;
        }
    }
    return codes;
}

Bytes layout_block(const BlockFields& f) {
    if (f.text_codes.size() > kMaxText)
        throw PackError("text: " + std::to_string(f.text_codes.size()) +
                        " characters, the show holds at most 1024");
    if (!f.text_codes.empty() && f.text_codes.size() < kMinText)
        throw PackError("text: " + std::to_string(f.text_codes.size()) +
                        " characters; a scroller text needs at least 30 (pad it with spaces)");
    if (f.ranges.size() > kMaxRanges)
        throw PackError("--cycle: " + std::to_string(f.ranges.size()) +
                        " ranges, the show holds at most 30");
    for (auto [first, last] : f.ranges)
        if (first > last) throw PackError("--cycle: a range runs backwards");
    if (f.row < kFirstRow || f.row > kLastRow)
        throw PackError("--row: " + std::to_string(f.row) + " is outside " +
                        std::to_string(kFirstRow) + " to " + std::to_string(kLastRow));
    if (f.song.size() > kMaxSongName)
        throw PackError("--song: '" + f.song + "' is " + std::to_string(f.song.size()) +
                        " characters long, the show holds at most 14");
    for (char c : f.song)
        if (uint8_t(c) < 0x20) throw PackError("--song: the name holds a control character");
    if (f.picture.empty()) throw PackError("no picture");

    Bytes b;
    auto u16 = [&](uint16_t v) {
        b.push_back(uint8_t(v));
        b.push_back(uint8_t(v >> 8));
    };
    u16(uint16_t(f.text_codes.size()));
    for (uint8_t c : f.text_codes) b.push_back(uint8_t(c ^ presentation::text_key));
    b.push_back(uint8_t(f.ranges.size()));
    for (auto [first, last] : f.ranges) {
        b.push_back(first);
        b.push_back(last);
    }
    u16(f.row);
    b.push_back(f.colour);
    u16(uint16_t(f.speed));
    b.push_back(f.font ? 1 : 2); // 2: the built-in font, no font bytes
    if (f.font) b.insert(b.end(), f.font->begin(), f.font->end());
    b.push_back(uint8_t(f.song.size()));
    b.insert(b.end(), f.song.begin(), f.song.end());
    b.insert(b.end(), f.picture.begin(), f.picture.end());
    return b;
}

int pack_main(const Args& args) {
    try {
        std::string picture, text, text_file, font_path, output, player;
        bool have_text = false, all_colours = false;
        BlockFields fields;
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string option = args[i], value;
            static constexpr std::string_view kFlags[] = {"--help", "-h", "--all-colours"};
            static constexpr std::string_view kWithValue[] = {
                "--picture", "--text", "--text-file", "--cycle", "--row",    "--colour", "--color",
                "--speed",   "--font", "--song",      "-o",      "--output", "--player"};
            const std::string name =
                option.rfind("--", 0) == 0 ? option.substr(0, option.find('=')) : option;
            const bool flag =
                std::find(std::begin(kFlags), std::end(kFlags), name) != std::end(kFlags);
            if (!flag && std::find(std::begin(kWithValue), std::end(kWithValue), name) ==
                             std::end(kWithValue))
                throw PackError("unknown option '" + args[i] + "' (see --help)");
            if (!flag) {
                const std::size_t eq = option.find('=');
                if (option.rfind("--", 0) == 0 && eq != std::string::npos) {
                    value = option.substr(eq + 1);
                    option.resize(eq);
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    throw PackError(option + " needs a value (see --help)");
                }
            }
            if (option == "--help" || option == "-h") {
                print_help();
                return 0;
            } else if (option == "--all-colours") {
                all_colours = true;
            } else if (option == "--picture") {
                picture = value;
            } else if (option == "--text" || option == "--text-file") {
                if (have_text) throw PackError("give the text once, with --text or --text-file");
                have_text = true;
                (option == "--text" ? text : text_file) = value;
            } else if (option == "--cycle") {
                fields.ranges.push_back(parse_range(value));
                if (fields.ranges.size() > kMaxRanges)
                    throw PackError("--cycle: more than 30 ranges, the show holds at most 30");
            } else if (option == "--row") {
                fields.row = uint16_t(parse_number(option, value, kFirstRow, kLastRow));
            } else if (option == "--colour" || option == "--color") {
                fields.colour = uint8_t(parse_number(option, value, 0, 255));
            } else if (option == "--speed") {
                fields.speed = int16_t(parse_number(option, value, -32768, 32767));
            } else if (option == "--font") {
                font_path = value;
            } else if (option == "--song") {
                fields.song = value;
            } else if (option == "-o" || option == "--output") {
                output = value;
            } else if (option == "--player") {
                player = value;
            } else {
                throw PackError("unknown option '" + args[i] + "' (see --help)");
            }
        }
        if (picture.empty()) throw PackError("no --picture given (see --help)");
        if (player.empty()) player = default_player();
        if (output.empty()) output = fs::path(picture).stem().string();
        for (const std::string& input : {picture, text_file, font_path, player})
            if (!input.empty() &&
                (same_file(input, output) ||
                 fs::absolute(input).lexically_normal() == fs::absolute(output).lexically_normal()))
                throw PackError("the output '" + output +
                                "' is one of the inputs; name another with -o");
        std::error_code ec;
        if (fs::is_directory(output, ec))
            throw PackError("the output '" + output + "' is a folder");

        std::optional<LoadedFont> font;
        if (!font_path.empty()) {
            font = load_font(font_path);
            fields.font = font->glyphs;
        }
        if (!text_file.empty()) {
            Bytes raw = read_file(text_file, "text file");
            text.assign(raw.begin(), raw.end());
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
        }
        fields.text_codes = encode_text(text, font ? &*font : nullptr);

        const Bytes program = read_file(player, "show program");
        if (program.empty()) throw PackError("show program '" + player + "' is empty");
        const PackedPicture packed = load_picture(picture, !all_colours);
        fields.picture = packed.gif;
        const Bytes block = layout_block(fields);
        if (program.size() + block.size() + 4 > 0xFFFFFFFFu)
            throw PackError("the show would be larger than 4 GiB");
        write_output(output, program, block);

        std::printf("showtool pack: wrote %s (%zu bytes)\n", output.c_str(),
                    program.size() + block.size() + 4);
        std::printf("  picture: %s\n", packed.how.c_str());
        std::printf("  text: %zu characters, %s font\n", fields.text_codes.size(),
                    font ? font->kind.c_str() : "built-in");
        std::printf("  ranges: %zu; row %u, colour %u, speed %d; song '%s'\n", fields.ranges.size(),
                    unsigned(fields.row), unsigned(fields.colour), int(fields.speed),
                    fields.song.c_str());
        return 0;
    } catch (const PackError& e) {
        std::fprintf(stderr, "showtool pack: %s\n", e.what());
        return 1;
    }
}

} // namespace showtool
