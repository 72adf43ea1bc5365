// Draws docs/speaker-filter.png: above, the speaker stage's magnitude response, taken
// from the impulse response of the stage itself (pc/sound_output.h); below, where the
// sound of a corpus song lies with the PC speaker, the stage off and on, and with the
// Sound Blaster. Remake it with
//   cmake --build build --target speaker_plot && build/speaker_plot docs/speaker-filter.png
#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/support/frequency_bands.h"
#include "engine/devices.h"
#include "host/headless.h"
#include "pc/sound_output.h"
#include "render/render.h"

namespace {

using Rgb = std::array<uint8_t, 3>;

// Both panels plot columns 70 to 979, so a curve has 910 values, one a column.
constexpr int kWidth = 1000, kPanelHeight = 340, kMarginLeft = 70, kMarginRight = 20;
constexpr int kMarginTop = 20, kGap = 60;
// The upper end is half of the 48 kHz frame rate, the highest frequency that the mix can hold.
constexpr double kLowHz = 20, kHighHz = 24'000;
// kStage and kOn are the same orange, which ties the response above to the stage-on spectrum
// below.
constexpr Rgb kBackground{24, 24, 32}, kGrid{60, 60, 76}, kGridStrong{95, 95, 115},
    kLabel{170, 170, 190}, kCarrier{200, 60, 60}, kStage{255, 170, 40}, kOff{130, 130, 140},
    kOn{255, 170, 40}, kSb{90, 160, 255};

// Digits, K, H, Z, D, B and minus, 3 pixels wide and 5 high, a row's bits from the left.
constexpr std::string_view kGlyphs = "0123456789KHZDB-";
// Rows follow the order of kGlyphs, so a new character needs an entry at the same place in both. A
// row of 6 is binary 110: the left two pixels lit.
constexpr std::array<std::array<uint8_t, 5>, 16> kFont{{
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
    {5, 6, 4, 6, 5},
    {5, 5, 7, 5, 5},
    {7, 1, 2, 4, 7},
    {6, 5, 5, 5, 6},
    {6, 5, 6, 5, 6},
    {0, 0, 7, 0, 0},
}};

// Pixels are stored row by row, three bytes each, with pixel (x, y) at byte (y * width + x) * 3.
struct Canvas {
    int width, height;
    std::vector<uint8_t> rgb;
    Canvas(int w, int h) : width(w), height(h), rgb(std::size_t(w) * std::size_t(h) * 3) {
        fill(0, 0, w, h, kBackground);
    }
    // The rectangle is clipped to the canvas, so callers may pass one that hangs over an edge; it
    // is not clipped to a panel.
    void fill(int x, int y, int w, int h, const Rgb& colour) {
        for (int yy = std::max(y, 0); yy < std::min(y + h, height); ++yy)
            for (int xx = std::max(x, 0); xx < std::min(x + w, width); ++xx)
                std::memcpy(&rgb[(std::size_t(yy) * std::size_t(width) + std::size_t(xx)) * 3],
                            colour.data(), 3);
    }
    // Text in the little font, 2 screen pixels to a font pixel; right-aligned to x
    // when `right`.
    void text(int x, int y, std::string_view s, const Rgb& colour, bool right = false) {
        // A character advances 8 pixels, 6 of glyph and 2 of gap, so "100" starts 24 pixels left
        // of x.
        if (right) x -= int(s.size()) * 8;
        for (char c : s) {
            // A character that the font lacks draws nothing but still takes its 8 pixels.
            const std::size_t g = kGlyphs.find(c);
            if (g != std::string_view::npos)
                for (int r = 0; r < 5; ++r)
                    for (int k = 0; k < 3; ++k)
                        if (kFont[g][std::size_t(r)] >> (2 - k) & 1)
                            fill(x + 2 * k, y + 2 * r, 2, 2, colour);
            x += 8;
        }
    }
};

// A panel: log frequency across, dB up.
struct Panel {
    int top;
    // db_high lies at the top edge and must be greater than db_low, since y_of divides by their
    // difference.
    double db_high, db_low;
    int left() const { return kMarginLeft; }
    int right() const { return kWidth - kMarginRight; }
    int bottom() const { return top + kPanelHeight; }
    // Equal steps in x multiply the frequency by an equal factor, about 1.0078 a column. The left
    // edge gives 20 Hz, the middle (x = 525) about 693 Hz and right() 24 kHz.
    double hz_at(int x) const {
        return kLowHz * std::pow(kHighHz / kLowHz, double(x - left()) / (right() - left()));
    }
    // The inverse of hz_at, rounded to the nearest column: 1000 Hz lands at x = 572. The frequency
    // must be above zero for the logarithm.
    int x_of(double hz) const {
        return left() + int(std::lround((right() - left()) * std::log(hz / kLowHz) /
                                        std::log(kHighHz / kLowHz)));
    }
    // Levels outside the range run along the panel's edge instead of leaving it. With 10 to -100
    // dB, a level of -20 is 340 * 30 / 110, or 93 pixels, below the top.
    int y_of(double db) const {
        db = std::clamp(db, db_low, db_high);
        return top + int(std::lround(kPanelHeight * (db_high - db) / (db_high - db_low)));
    }
};

void draw_grid(Canvas& c, const Panel& p) {
    for (double decade : {10.0, 100.0, 1'000.0, 10'000.0})
        for (int m = 1; m <= 9; ++m) {
            const double hz = decade * m;
            // The decades start at 10 and end at 90,000, so the lines outside the axis, such as 10
            // Hz and 30 kHz, are dropped here.
            if (hz < kLowHz || hz > kHighHz) continue;
            c.fill(p.x_of(hz), p.top, 1, kPanelHeight, m == 1 ? kGridStrong : kGrid);
        }
    // Whole tens are exact in a double, so the loop does reach db_low and draws the bottom line.
    for (double db = p.db_high; db >= p.db_low; db -= 10) {
        c.fill(p.left(), p.y_of(db), p.right() - p.left(), 1,
               std::fmod(-db, 20) == 0 ? kGridStrong : kGrid);
        // Only multiples of 20 get a label: the panel that starts at 10 dB is first labelled at 0.
        if (std::fmod(-db, 20) == 0)
            c.text(p.left() - 8, p.y_of(db) - 5, std::to_string(int(db)), kLabel, true);
    }
    const std::pair<double, const char*> labels[] = {
        {20, "20"},   {50, "50"},   {100, "100"}, {200, "200"},   {500, "500"},
        {1000, "1K"}, {2000, "2K"}, {5000, "5K"}, {10000, "10K"}, {20000, "20K"},
    };
    // Half of a character's 8 pixels, times the length, centres the label under its line.
    for (const auto& [hz, label] : labels)
        c.text(p.x_of(hz) - int(std::strlen(label)) * 4, p.bottom() + 8, label, kLabel);
    c.text(p.right() - 16, p.bottom() + 24, "HZ", kLabel);
    c.text(p.left() - 8, p.top - 24, "DB", kLabel, true);
    // The carrier and its second harmonic.
    for (double hz : {1'193'180.0 / 132, 2 * 1'193'180.0 / 132})
        for (int y = p.top; y < p.bottom(); y += 6) c.fill(p.x_of(hz), y, 1, 3, kCarrier);
}

// A curve of dB by pixel column, joined up.
void draw_curve(Canvas& c, const Panel& p, const std::vector<double>& db, const Rgb& colour) {
    // Each column is filled from its own level to the next column's, so steep slopes have no
    // holes, and the extra 2 pixels keep a flat stretch visible. The last column has no neighbour
    // and uses itself. db must hold one value for each column of the panel.
    for (int x = p.left(); x < p.right(); ++x) {
        const int y0 = p.y_of(db[std::size_t(x - p.left())]);
        const int y1 = p.y_of(db[std::size_t(std::min(x + 1, p.right() - 1) - p.left())]);
        c.fill(x, std::min(y0, y1) - 1, 2, std::abs(y1 - y0) + 2, colour);
    }
}

// Feeds a fresh stage one frame driven for its full length, then silence, and keeps 16,384
// outputs, about a third of a second. Dividing by the scale turns them into gains; the minus sign
// does not alter a magnitude. The response at each column's frequency then comes from these
// values.
std::vector<double> stage_response(const Panel& p) {
    pc::SpeakerStage st;
    std::vector<double> h;
    for (int k = 0; k < 16'384; ++k)
        h.push_back(-double(pc::speaker_stage(st, k == 0 ? int64_t(pc::kTimerHz) : 0)) /
                    (double(pc::kSpeakerScale) * 256));
    std::vector<double> db;
    for (int x = p.left(); x < p.right(); ++x) db.push_back(spectrum::response_db(h, p.hz_at(x)));
    return db;
}

// The mean power of a render by frequency, from Hann-windowed blocks, in dB of a
// full-scale sine, one value a pixel column.
std::vector<double> spectrum_of(const std::vector<int16_t>& x, const Panel& p) {
    const std::size_t n = spectrum::kBlock;
    std::vector<double> power(n / 2 + 1, 0);
    std::vector<std::complex<double>> a(n);
    std::size_t blocks = 0;
    // Skips the first second and takes blocks end to end; a remainder shorter than a block is
    // dropped. A render too short for one block leaves the power at zero, which ends up as a line
    // along the panel's bottom.
    for (std::size_t start = 48'000; start + n <= x.size(); start += n, ++blocks) {
        for (std::size_t i = 0; i < n; ++i)
            a[i] = double(x[start + i]) *
                   (0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(n)));
        spectrum::fft(a);
        // The input is real, so the upper half of the transform mirrors the lower and bins 0 to n
        // / 2 are enough.
        for (std::size_t k = 0; k <= n / 2; ++k) power[k] += std::norm(a[k]);
    }
    // A sine of amplitude A gives a bin of A * n / 2, and the Hann window's mean of one half makes
    // that A * n / 4; it is squared because power holds squares.
    const double full = std::pow(32768.0 * double(n) / 4, 2); // a full-scale sine's bin
    std::vector<double> db;
    const double bin_hz = 48'000.0 / double(n);
    for (int x = p.left(); x < p.right(); ++x) {
        // A column is about 0.16 Hz wide at 20 Hz but some 186 Hz at the top. Low columns
        // therefore take at least one bin, often the same as their neighbour, while high ones span
        // many.
        const double lo = p.hz_at(x), hi = p.hz_at(x + 1);
        std::size_t k0 = std::size_t(std::lround(lo / bin_hz)),
                    k1 = std::max(k0 + 1, std::size_t(std::lround(hi / bin_hz)));
        k1 = std::min(k1, power.size());
        double sum = 0;
        for (std::size_t k = k0; k < k1; ++k) sum += power[k];
        // The mean over the column's bins, not their sum, keeps wide columns from reading louder
        // just for being wide; a lone tone in a wide column reads lower for the same reason.
        const double mean = sum / double(std::max<std::size_t>(k1 - k0, 1)) /
                            double(std::max<std::size_t>(blocks, 1));
        // The floor of 1e-30, or -300 dB, keeps the logarithm off zero.
        db.push_back(10 * std::log10(std::max(mean / full, 1e-30)));
    }
    return db;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage = "Usage: speaker_plot OUTPUT.png [SONG]\n"
                        "Draws the speaker stage's response and, from 20 s of SONG (by default\n"
                        "the corpus's axel_f.stm, when it is there), the spectra of the PC\n"
                        "speaker with the stage off and on and of the Sound Blaster.\n";
    if (argc >= 2 && std::string_view(argv[1]) == "--help") {
        std::fputs(usage, stdout);
        return 0;
    }
    if (argc < 2 || argc > 3) {
        std::fputs(usage, stderr);
        return 2;
    }
    const std::filesystem::path song = argc == 3 ? std::filesystem::path(argv[2])
                                                 : std::filesystem::path(__FILE__).parent_path() /
                                                       ".." / ".." / "shared" / "corpus" / "songs" /
                                                       "axel_f.stm";
    // A song that is not there is no error: the picture then holds the response panel alone, on a
    // shorter canvas.
    const bool with_song = std::filesystem::exists(song);
    if (!with_song) std::fprintf(stderr, "speaker_plot: no %s: the response alone\n", song.c_str());

    const Panel response{kMarginTop + 16, 10, -100};
    // The gap has to fit the first panel's frequency labels and "HZ" below it, and this panel's
    // "DB" above its top.
    const Panel spectra{response.bottom() + kGap, 0, -110};
    // The 50 pixels below the last panel hold its frequency labels and the "HZ" that ends 34
    // pixels down.
    Canvas canvas(kWidth, (with_song ? spectra.bottom() : response.bottom()) + 50);
    draw_grid(canvas, response);
    draw_curve(canvas, response, stage_response(response), kStage);
    if (with_song) {
        const pc::Clock duration = host::seconds(20);
        // Every call renders the song again from its start for 20 s, so the three curves cover the
        // same stretch of music.
        auto mix = [&](uint8_t mode, bool filter) {
            showtool::SoundTake take =
                showtool::render_song(song.string(), mode, duration, true, filter);
            if (take.result != 0) std::fprintf(stderr, "speaker_plot: cannot play the song\n");
            return take.mix;
        };
        draw_grid(canvas, spectra);
        // Later curves paint over earlier ones, so the order puts the stage-on curve on top.
        draw_curve(canvas, spectra, spectrum_of(mix(engine::kOutputSpeaker, false), spectra), kOff);
        draw_curve(canvas, spectra, spectrum_of(mix(engine::kOutputSoundBlaster, true), spectra),
                   kSb);
        draw_curve(canvas, spectra, spectrum_of(mix(engine::kOutputSpeaker, true), spectra), kOn);
    }
    if (!host::write_png(argv[1], canvas.rgb.data(), canvas.width, canvas.height)) {
        std::fprintf(stderr, "speaker_plot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
