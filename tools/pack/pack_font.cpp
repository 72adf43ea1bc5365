/*
 * Turns a font file, or standard input for "-", into 8 x 8 glyphs and, where the font carries a
 * table, a map from characters to glyph numbers. load_font first gathers the whole unpacked file
 * in memory, and parse_font then works on those bytes alone, telling the format by its leading
 * bytes and, failing that, by its exact size. Each format's branch proves that the glyph data is
 * there before it is copied, since the copying helper checks nothing itself. Refusals are thrown
 * as PackError with the path in the text.
 */
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "common/files.h"
#include "common/utf8.h"
#include "pack/pack.h"

namespace showtool {

namespace {

constexpr std::size_t kMaxFontFile = 4 << 20;

// The file's bytes, unpacked when it is gzipped (gzread passes other files through).
Bytes read_maybe_gzipped(const std::string& path) {
    // gzclose closes the descriptor it was given, so standard input goes in as a duplicate and
    // descriptor 0 stays open.
    const int fd = path == "-" ? ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open_for_reading(path);
    if (fd < 0) throw FileError(std::string("cannot read standard input: ") + std::strerror(errno));
    gzFile f = gzdopen(fd, "rb");
    // A failed gzdopen does not take over the descriptor, so it is still to be closed here.
    if (!f) {
        ::close(fd);
        throw FileError("cannot open '" + path + "': " + std::strerror(ENOMEM));
    }
    Bytes out;
    uint8_t chunk[65536];
    for (;;) {
        const int n = gzread(f, chunk, sizeof chunk);
        if (n < 0) {
            gzclose(f);
            throw PackError("cannot read font '" + path + "': damaged gzip data");
        }
        if (n == 0) break;
        out.insert(out.end(), chunk, chunk + n);
        // The limit counts unpacked bytes and is tested after each chunk, so a small gzip file
        // that unpacks to a huge one stops at most 64 KiB past 4 MiB.
        if (out.size() > kMaxFontFile) {
            gzclose(f);
            throw PackError("font '" + path + "' is too big for an 8x8 font");
        }
    }
    // A stream cut short reads as far as it goes; only the close tells.
    if (gzclose(f) == Z_BUF_ERROR)
        throw PackError("cannot read font '" + path + "': its gzip data is cut short");
    return out;
}

// The caller makes sure that at + 3 is inside `b`. Each byte is widened before its shift, as a top
// byte of 0x80 or more would not fit a signed int.
uint32_t le32(const Bytes& b, std::size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

void copy_glyphs(LoadedFont& font, const Bytes& b, std::size_t at, std::size_t glyphs) {
    // At most 256 glyphs, 2048 bytes, are taken: a font of 512 gives its first half. The caller
    // has checked that `b` holds them.
    const std::size_t n = std::min<std::size_t>(glyphs, 256) * 8;
    std::memcpy(font.glyphs.data(), b.data() + at, n);
}

} // namespace

LoadedFont load_font(const std::string& path) {
    return parse_font(path, read_maybe_gzipped(path));
}

LoadedFont parse_font(const std::string& path, const Bytes& b) {
    LoadedFont font;
    const std::string wrong = "font '" + path + "': ";
    if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
        font.kind = "PSF1";
        const uint8_t mode = b[2], height = b[3];
        if (height != 8)
            throw PackError(wrong + "PSF1 glyphs 8 x " + std::to_string(height) +
                            ", the show needs 8 x 8");
        const std::size_t glyphs = (mode & 0x01) ? 512 : 256;
        // With 512 glyphs that is 4 + 512 * 8 = 4100 bytes at least.
        if (b.size() < 4 + glyphs * 8) throw PackError(wrong + "cut short");
        copy_glyphs(font, b, 4, glyphs);
        if (mode & 0x02) { // a unicode table: 16-bit values, 0xFFFF ends a glyph's list
            std::size_t at = 4 + glyphs * 8;
            // Values after 0xFFFE spell sequences of several characters and are skipped. emplace
            // keeps the first glyph listed for a character, and a table that ends early just ends
            // the map.
            for (std::size_t g = 0; g < glyphs && at + 1 < b.size(); ++g) {
                bool in_sequence = false;
                for (; at + 1 < b.size(); at += 2) {
                    const uint16_t v = uint16_t(b[at] | b[at + 1] << 8);
                    if (v == 0xFFFF) break;
                    if (v == 0xFFFE)
                        in_sequence = true;
                    else if (!in_sequence && g < 256)
                        font.unicode.emplace(char32_t(v), uint8_t(g));
                }
                at += 2;
            }
        }
        return font;
    }
    if (b.size() >= 32 && le32(b, 0) == 0x864AB572u) {
        font.kind = "PSF2";
        const uint32_t header = le32(b, 8), flags = le32(b, 12), glyphs = le32(b, 16),
                       size = le32(b, 20), height = le32(b, 24), width = le32(b, 28);
        if (width != 8 || height != 8)
            throw PackError(wrong + "PSF2 glyphs " + std::to_string(width) + " x " +
                            std::to_string(height) + ", the show needs 8 x 8");
        if (glyphs == 0) throw PackError(wrong + "PSF2 font without glyphs");
        // The cap on glyphs keeps the product in the size test small. The header may be longer
        // than 32 bytes, so the glyphs are found by its declared length.
        if (size != 8 || header < 32 || glyphs > 65536 ||
            b.size() < std::size_t(header) + std::size_t(glyphs) * 8)
            throw PackError(wrong + "damaged PSF2 header or cut short");
        copy_glyphs(font, b, header, glyphs);
        if (flags & 0x01) { // a unicode table: UTF-8, 0xFF ends a glyph's list
            std::size_t at = std::size_t(header) + std::size_t(glyphs) * 8;
            for (uint32_t g = 0; g < glyphs && at < b.size(); ++g) {
                std::size_t end = at;
                while (end < b.size() && b[end] != 0xFF) ++end;
                // Neither 0xFE nor 0xFF occurs in UTF-8, so both can be searched for bytewise.
                // Only the single characters before the first 0xFE are decoded, and a list that
                // fails to decode costs that glyph its characters, not the font.
                std::size_t single_end = at;
                while (single_end < end && b[single_end] != 0xFE) ++single_end;
                std::u32string chars;
                std::size_t bad = 0;
                if (g < 256 && decode_utf8(std::string(b.begin() + std::ptrdiff_t(at),
                                                       b.begin() + std::ptrdiff_t(single_end)),
                                           chars, bad))
                    for (char32_t c : chars) font.unicode.emplace(c, uint8_t(g));
                at = end + 1;
            }
        }
        return font;
    }
    // Size comes last because a PSF2 font of 252 glyphs is also 32 + 252 * 8 = 2048 bytes long.
    if (b.size() == font.glyphs.size()) {
        font.kind = "raw";
        std::memcpy(font.glyphs.data(), b.data(), font.glyphs.size());
        return font;
    }
    throw PackError(wrong + "not an 8x8 font (a raw font is 2048 bytes, 8 a glyph; or a "
                            "PSF1/PSF2 font with 8x8 glyphs, gzipped or not)");
}

} // namespace showtool
