// The default show's picture: a sunset over a grid floor, drawn pixel by pixel into
// palette entries chosen for the show's effects. The floor's grid lines (109-143) and
// the stars (237-255) each hold a colour wave that runs seamlessly when the range
// cycles; the four level bars are painted with their own entries (100-108, 176-202);
// the built-in font's shading (212-236) gets a wave of its own; no pixel of the scene
// uses the font's entries, so the letters' colours stay theirs.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "demo/demo.h"
#include "pack/bar_panel.h"
#include "presentation/palette_entries.h"

namespace showtool {

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kHorizon = 120; // first floor row
constexpr double kPi = 3.14159265358979323846;

// Palette layout.
constexpr int kSky = 1, kSkyCount = 63;
constexpr int kSun = 64, kSunCount = 16;
constexpr int kRidge = 80, kRidgeRim = 81, kNearRidge = 82, kNearRim = 83;
constexpr int kHaze = 84, kHazeCount = 6;
constexpr int kGridColumn = 90, kGridColumnCount = 8;
constexpr int kFloor = 109, kFloorCount = 35;
// The effects' entries, painted for them.
using presentation::kFontBlockEntries, presentation::kFontColourBlockEntries,
    presentation::kFontCrossEntries, presentation::kFontShadingEntries,
    presentation::LevelBarEntries;
constexpr int kStars = 237, kStarCount = 19;

struct Rgb {
    double r, g, b; // 0 to 63, the DAC's scale
};

Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Piecewise linear through (position, colour) stops.
template <std::size_t N> Rgb ramp(const std::array<std::pair<double, Rgb>, N>& stops, double t) {
    if (t <= stops[0].first) return stops[0].second;
    for (std::size_t i = 1; i < N; ++i)
        if (t <= stops[i].first)
            return mix(stops[i - 1].second, stops[i].second,
                       (t - stops[i - 1].first) / (stops[i].first - stops[i - 1].first));
    return stops[N - 1].second;
}

constexpr std::array<std::pair<double, Rgb>, 6> kSkyStops{{{0.00, {2, 1, 10}},
                                                           {0.35, {12, 4, 26}},
                                                           {0.60, {30, 8, 38}},
                                                           {0.80, {50, 14, 40}},
                                                           {0.92, {60, 28, 30}},
                                                           {1.00, {63, 44, 22}}}};
constexpr std::array<std::pair<double, Rgb>, 3> kSunStops{
    {{0.0, {63, 62, 26}}, {0.5, {63, 40, 18}}, {1.0, {63, 14, 44}}}};
constexpr Rgb kFloorBase{4, 1, 12};
constexpr Rgb kFloorLine{63, 22, 58};

// A wave over `count` entries that repeats after them: position i of 0 to count - 1
// gives 0 to 1, peaking at 0.
double wave(int i, int count) {
    return 0.5 + 0.5 * std::cos(2 * kPi * i / count);
}

Colours palette() {
    std::array<Rgb, 256> p{};
    for (int i = 0; i < kSkyCount; ++i) p[std::size_t(kSky + i)] = ramp(kSkyStops, i / 62.0);
    for (int i = 0; i < kSunCount; ++i) p[std::size_t(kSun + i)] = ramp(kSunStops, i / 15.0);
    p[kRidge] = {10, 3, 20};
    p[kRidgeRim] = {34, 12, 38};
    p[kNearRidge] = {5, 1, 11};
    p[kNearRim] = {22, 7, 30};
    for (int i = 0; i < kHazeCount; ++i)
        p[std::size_t(kHaze + i)] = mix({63, 36, 44}, kFloorBase, std::pow(i / 5.0, 0.6));
    for (int i = 0; i < kGridColumnCount; ++i)
        p[std::size_t(kGridColumn + i)] = mix({36, 10, 40}, {63, 26, 63}, i / 7.0);
    // The level bars' panel, its plate, frame and bars.
    auto panel = [&](int e) {
        const auto c = bar_panel_colour(e);
        p[std::size_t(e)] = {double(c[0]), double(c[1]), double(c[2])};
    };
    panel(kBarPanelEntry);
    panel(kBarPanelFrameEntry);
    for (const auto& bar : LevelBarEntries)
        for (int e = bar.first; e <= bar.last; ++e) panel(e);
    // The floor's lines: one bright entry with a glow either side. Entries rise
    // towards the viewer, so the rotation carries each line nearer.
    for (int i = 0; i < kFloorCount; ++i) {
        const int from_line = std::min(kFloorCount - 1 - i, i + 1); // 0 at the line
        const double lit = from_line == 0 ? 1.0 : from_line == 1 ? 0.45 : from_line == 2 ? 0.12 : 0;
        p[std::size_t(kFloor + i)] = mix(kFloorBase, kFloorLine, lit);
    }
    // The font's two shapes and its block, which this text does not use.
    for (int i = 0; i < kFontColourBlockEntries.size(); ++i) {
        const double h = i / 32.0 * 6;
        const double r = std::clamp(std::abs(h - 3) - 1, 0.0, 1.0);
        const double g = std::clamp(2 - std::abs(h - 2), 0.0, 1.0);
        const double b = std::clamp(2 - std::abs(h - 4), 0.0, 1.0);
        p[std::size_t(kFontColourBlockEntries.first + i)] = {r * 63, g * 63, b * 63};
    }
    for (int i = 0; i < kFontBlockEntries.size(); ++i)
        p[std::size_t(kFontBlockEntries.first + i)] = mix({24, 24, 30}, {60, 60, 63}, i / 4.0);
    for (int i = 0; i < kFontCrossEntries.size(); ++i)
        p[std::size_t(kFontCrossEntries.first + i)] = mix({20, 40, 63}, {50, 60, 63}, i / 3.0);
    // Letters: pink to gold and back, so the cycling runs through them without a seam.
    const int shades = kFontShadingEntries.size();
    for (int i = 0; i < shades; ++i)
        p[std::size_t(kFontShadingEntries.first + i)] =
            mix({63, 18, 46}, {63, 60, 22}, wave(i, shades));
    // Stars: each star takes one entry, so each twinkles in its own phase.
    for (int i = 0; i < kStarCount; ++i) {
        const double level = 22 + 41 * wave(i, kStarCount);
        p[std::size_t(kStars + i)] = {level * 0.85, level * 0.88, level};
    }

    Colours out{};
    for (std::size_t e = 0; e < 256; ++e) {
        auto eight = [](double v) {
            const long six = std::clamp(std::lround(v), 0L, 63L);
            return uint8_t(six * 255 / 63); // exact after the show's cut to 6 bits
        };
        out[e] = {eight(p[e].r), eight(p[e].g), eight(p[e].b)};
    }
    return out;
}

// Ordered dithering between neighbouring entries of a gradient.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
int dithered(double t, int first, int count, int x, int y) {
    const double v = t * (count - 1) + (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
    return first + std::clamp(int(std::floor(v + 0.5)), 0, count - 1);
}

struct Canvas {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(std::size_t(kWidth) * kHeight, 0);
    void set(int x, int y, int entry) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            pixels[std::size_t(y) * kWidth + std::size_t(x)] = uint8_t(entry);
    }
};

// The level bars' panel stands where pack puts it by default, in the top left corner.
bool in_panel(int x, int y, int margin) {
    return x >= kBarPanelLeft - margin && x < kBarPanelLeft + kBarPanelWidth + margin &&
           y >= kBarPanelTop - margin && y < kBarPanelTop + kBarPanelHeight + margin;
}

constexpr int kSunX = 160, kSunY = kHorizon, kSunRadius = 54;

void sky_and_stars(Canvas& c) {
    for (int y = 0; y < kHorizon; ++y)
        for (int x = 0; x < kWidth; ++x)
            c.set(x, y, dithered(double(y) / (kHorizon - 1), kSky, kSkyCount, x, y));
    // Positions from a fixed sequence, so the picture is the same on every run.
    uint32_t seed = 12345;
    auto next = [&seed](int n) {
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % uint32_t(n));
    };
    for (int i = 0; i < 90; ++i) {
        const int x = next(kWidth), y = 2 + next(72), entry = kStars + next(kStarCount);
        const double dx = x - kSunX, dy = y - kSunY;
        if (in_panel(x, y, 3) || std::sqrt(dx * dx + dy * dy) < kSunRadius + 8) continue;
        c.set(x, y, entry);
        if (i % 12 == 0) { // a few bigger ones
            c.set(x - 1, y, entry);
            c.set(x + 1, y, entry);
            c.set(x, y - 1, entry);
            c.set(x, y + 1, entry);
        }
    }
}

void sun(Canvas& c) {
    const int top = kSunY - kSunRadius, stripes = kSunY - 26;
    for (int y = top; y < kHorizon; ++y) {
        const int k = y - stripes;
        if (k >= 0 && k % 7 < 1 + k / 8) continue; // the gaps widen towards the horizon
        for (int x = kSunX - kSunRadius; x <= kSunX + kSunRadius; ++x) {
            const double dx = x - kSunX + 0.5, dy = y - kSunY + 0.5;
            if (dx * dx + dy * dy > kSunRadius * kSunRadius) continue;
            c.set(x, y, dithered(double(y - top) / kSunRadius, kSun, kSunCount, x, y));
        }
    }
}

void ridges(Canvas& c) {
    for (int x = 0; x < kWidth; ++x) {
        const double side = std::abs(x - 160.0) / 160.0;
        const double far = 6 + 24 * std::pow(side, 1.3) + 4 * std::sin(x * 0.09 + 1) +
                           3 * std::sin(x * 0.23) + 1.5 * std::sin(x * 0.51 + 2);
        const double near = 34 * side * side - 5 + 3 * std::sin(x * 0.13) + std::sin(x * 0.37);
        const int far_top = kHorizon - std::max(2, int(far));
        for (int y = far_top; y < kHorizon; ++y) c.set(x, y, y == far_top ? kRidgeRim : kRidge);
        if (near >= 1) {
            const int near_top = kHorizon - int(near);
            for (int y = near_top; y < kHorizon; ++y)
                c.set(x, y, y == near_top ? kNearRim : kNearRidge);
        }
    }
}

void floor_grid(Canvas& c) {
    constexpr double kDepth = 64;    // horizontal lines: one where kDepth / distance is whole
    constexpr double kSpacing = 0.8; // vertical lines: kSpacing * distance pixels apart
    for (int y = kHorizon; y < kHeight; ++y) {
        const int d = y - kHorizon + 1; // rows below the horizon, 1 at the horizon
        if (d <= kHazeCount) {
            // Too far for lines: one row would span several of them.
            for (int x = 0; x < kWidth; ++x) c.set(x, y, kHaze + d - 1);
            continue;
        }
        const double phase = kDepth / d;
        const double frac = phase - std::floor(phase);
        // Dithering between neighbouring entries lets a line fade from row to row
        // instead of jumping, and gives every entry of the range some pixels.
        for (int x = 0; x < kWidth; ++x) {
            const double v = frac * kFloorCount + (kBayer[y & 3][x & 3] + 0.5) / 16.0 - 0.5;
            const int step = (int(std::floor(v)) + kFloorCount) % kFloorCount;
            c.set(x, y, kFloor + kFloorCount - 1 - step);
        }
        // Each line covers the span it crosses within the row, so it stays unbroken.
        const int column = kGridColumn + std::min(kGridColumnCount - 1, (d - kHazeCount) / 9);
        for (int n = -int(200 / (kSpacing * d)) - 1; n <= int(200 / (kSpacing * d)) + 1; ++n) {
            const double a = 160 + n * kSpacing * (d - 0.5), b = 160 + n * kSpacing * (d + 0.5);
            for (int x = int(std::lround(std::min(a, b))); x <= int(std::lround(std::max(a, b)));
                 ++x)
                c.set(x, y, column);
        }
    }
}

} // namespace

Bytes demo_picture() {
    Canvas c;
    sky_and_stars(c);
    sun(c);
    ridges(c);
    floor_grid(c);
    paint_bar_panel(c.pixels, kBarPanelLeft, kBarPanelTop);
    return screen_gif87a(c.pixels, palette());
}

} // namespace showtool
