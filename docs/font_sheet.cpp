// Draws the built-in font's glyphs on one sheet, as docs/builtin-font.png shows them:
// every code in a chart of 16 to a row, labelled in hex, then a few lines of text, all
// through the palette of the starter show that `showtool demo` makes. Remake it with
//   cmake --build build --target font_sheet && build/font_sheet docs/builtin-font.png
#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "demo/demo.h"
#include "host/headless.h"
#include "presentation/builtin_font.h"
#include "presentation/builtin_font_codes.h"

namespace {

using presentation::kBuiltinGlyphHeight;
using presentation::kBuiltinGlyphWidth;
using Rgb = std::array<uint8_t, 3>;

// Mode 13h's pixels stand taller than wide on a 4:3 screen; 4 by 5 comes close.
constexpr int kScaleX = 4, kScaleY = 5;
constexpr int kMargin = 24;
constexpr int kCellWidth = kBuiltinGlyphWidth * kScaleX + 12;
constexpr int kLabelHeight = 10, kLabelGap = 4;
constexpr int kCellHeight = kLabelHeight + kLabelGap + kBuiltinGlyphHeight * kScaleY + 14;
constexpr int kChartFirst = 0x40, kChartRows = 5; // codes 0x40 to 0x8F, 16 to a row
constexpr int kWidth = 2 * kMargin + 16 * kCellWidth;
constexpr Rgb kBackground{20, 20, 30};
constexpr Rgb kLabel{150, 150, 170};

constexpr std::string_view kSamples[] = {
    "THE QUICK BROWN FOX", "JUMPS OVER THE LAZY", "DOG. 0123456789 $",
    "(A+B)-[C] <D>? 'E'!", "WAVE, SCROLL: \\ /",
};
// The scroller's band: a blank row above and below the glyphs' 8 rows.
constexpr int kBandHeight = (kBuiltinGlyphHeight + 2) * kScaleY;

struct Canvas {
    int width, height;
    std::vector<uint8_t> rgb;
    Canvas(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3) {
        fill(0, 0, w, h, kBackground);
    }
    void fill(int x, int y, int w, int h, const Rgb& colour) {
        for (int yy = std::max(y, 0); yy < std::min(y + h, height); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + w, width); ++xx)
                std::memcpy(&rgb[(std::size_t(yy) * std::size_t(width) + std::size_t(xx)) * 3],
                            colour.data(), 3);
    }
};

struct GifSource {
    const showtool::Bytes* bytes;
    std::size_t at = 0;
};

int read_gif_bytes(GifFileType* gif, GifByteType* out, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n =
        std::min(std::size_t(std::max(wanted, 0)), source->bytes->size() - source->at);
    std::memcpy(out, source->bytes->data() + source->at, n);
    source->at += n;
    return int(n);
}

// The colours that the show puts on the screen for the starter picture: its colour
// table cut to the DAC's 6 bits, as the decoder loads it, and shown as 8 bits again.
bool starter_palette(std::array<Rgb, 256>& palette) {
    const showtool::Bytes picture = showtool::demo_picture();
    GifSource source{&picture};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, read_gif_bytes, &error);
    if (!gif) return false;
    const ColorMapObject* map = gif->SColorMap;
    const bool ok = map && map->ColorCount == 256;
    for (int e = 0; ok && e < 256; ++e) {
        const GifColorType& c = map->Colors[e];
        auto shown = [](uint8_t v) { return uint8_t(((v >> 2) * 255 + 31) / 63); };
        palette[std::size_t(e)] = {shown(c.Red), shown(c.Green), shown(c.Blue)};
    }
    DGifCloseFile(gif, &error);
    return ok;
}

// Hex digits 3 pixels wide and 5 high, a row's bits from the left.
constexpr std::array<std::array<uint8_t, 5>, 16> kHexDigits{{
    {7, 5, 5, 5, 7},
    {2, 6, 2, 2, 7},
    {7, 1, 7, 4, 7},
    {7, 1, 3, 1, 7},
    {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7},
    {7, 4, 7, 5, 7},
    {7, 1, 1, 2, 2},
    {7, 5, 7, 5, 7},
    {7, 5, 7, 1, 7},
    {2, 5, 7, 5, 5},
    {6, 5, 6, 5, 6},
    {3, 4, 4, 4, 3},
    {6, 5, 5, 5, 6},
    {7, 4, 6, 4, 7},
    {7, 4, 6, 4, 4},
}};

void draw_hex(Canvas& canvas, int x, int y, int value) {
    for (int d = 0; d < 2; ++d) {
        const auto& digit = kHexDigits[std::size_t(value >> (4 - 4 * d) & 15)];
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 3; ++c)
                if (digit[std::size_t(r)] >> (2 - c) & 1)
                    canvas.fill(x + d * 8 + c * 2, y + r * 2, 2, 2, kLabel);
    }
}

// A glyph as the scroller takes it: column numbers from the index, pixels from the
// columns, entry 0 drawn in its own colour.
void draw_glyph(Canvas& canvas, int x, int y, int code, const std::array<Rgb, 256>& palette) {
    const auto& row =
        presentation::builtin_font_index[std::size_t(code - presentation::kBuiltinFontFirstCode)];
    for (int k = 0; k < kBuiltinGlyphWidth; ++k)
        for (int r = 0; r < kBuiltinGlyphHeight; ++r) {
            const uint8_t entry =
                presentation::builtin_font_columns[row[std::size_t(k)]][std::size_t(r)];
            canvas.fill(x + k * kScaleX, y + r * kScaleY, kScaleX, kScaleY, palette[entry]);
        }
}

void draw_chart(Canvas& canvas, const std::array<Rgb, 256>& palette) {
    for (int code = kChartFirst; code < kChartFirst + 16 * kChartRows; ++code) {
        if (code < presentation::kBuiltinFontFirstCode || code > presentation::kBuiltinFontLastCode)
            continue;
        const int x = kMargin + (code - kChartFirst) % 16 * kCellWidth;
        const int y = kMargin + (code - kChartFirst) / 16 * kCellHeight;
        draw_hex(canvas, x, y, code);
        draw_glyph(canvas, x, y + kLabelHeight + kLabelGap, code, palette);
    }
}

void draw_samples(Canvas& canvas, int top, const std::array<Rgb, 256>& palette) {
    for (std::size_t line = 0; line < std::size(kSamples); ++line) {
        const int y = top + int(line) * (kBandHeight + 6);
        canvas.fill(kMargin, y, canvas.width - 2 * kMargin, kBandHeight, palette[0]);
        int x = kMargin + kScaleX;
        for (char c : kSamples[line]) {
            const auto code = presentation::builtin_code_for(char32_t(uint8_t(c)));
            if (code && *code != 0x20) draw_glyph(canvas, x, y + kScaleY, *code, palette);
            x += kBuiltinGlyphWidth * kScaleX;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string usage = "Usage: font_sheet OUTPUT.png\n"
                              "Draws the built-in font's glyphs through the starter show's "
                              "palette into a PNG.\n";
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(usage.c_str(), stdout);
        return 0;
    }
    if (argc != 2) {
        std::fputs(usage.c_str(), stderr);
        return 2;
    }
    std::array<Rgb, 256> palette{};
    if (!starter_palette(palette)) {
        std::fputs("font_sheet: the starter picture has no 256-colour table\n", stderr);
        return 1;
    }
    const int samples_top = kMargin + kChartRows * kCellHeight + 8;
    const int height = samples_top + int(std::size(kSamples)) * (kBandHeight + 6) - 6 + kMargin;
    Canvas canvas(kWidth, height);
    draw_chart(canvas, palette);
    draw_samples(canvas, samples_top, palette);
    if (!host::write_png(argv[1], canvas.rgb.data(), canvas.width, canvas.height)) {
        std::fprintf(stderr, "font_sheet: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
