// The window's picture: the largest 4:3 rectangle, or whole blocks a pixel; every screen
// pixel a block of whole window pixels; and a row redrawn for recoloured entries only
// gives the same pixels as the whole row drawn again.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "host/picture_scaling.h"

namespace {

using host::Scaling;

TEST(PictureScaling, TheLargestCentred4To3Rectangle) {
    struct Case {
        int w, h;
        host::PictureRect want;
    };
    for (Case c : {Case{640, 480, {0, 0, 640, 480}}, Case{1280, 1024, {0, 32, 1280, 960}},
                   Case{1920, 1080, {240, 0, 1440, 1080}}, Case{641, 480, {0, 0, 640, 480}},
                   Case{100, 1000, {0, 462, 100, 75}}, Case{0, 480, {0, 0, 0, 0}}}) {
        const host::PictureRect r = host::picture_rect(c.w, c.h);
        EXPECT_EQ(r.x, c.want.x) << c.w << "x" << c.h;
        EXPECT_EQ(r.y, c.want.y) << c.w << "x" << c.h;
        EXPECT_EQ(r.w, c.want.w) << c.w << "x" << c.h;
        EXPECT_EQ(r.h, c.want.h) << c.w << "x" << c.h;
    }
}

// Whole blocks: the pair nearest to 4:3 in the window, the larger of two as near; a
// window that does not hold the screen once gets the 4:3 rectangle.
TEST(PictureScaling, IntegerScalingTakesWholeBlocksNearestTo4To3) {
    struct Case {
        int w, h, source_w, source_h;
        host::PictureRect want;
        int across, down;
    };
    const Case cases[] = {
        {640, 480, 320, 200, {0, 40, 640, 400}, 2, 2},
        {720, 540, 320, 200, {40, 70, 640, 400}, 2, 2},
        {1920, 1080, 320, 200, {320, 40, 1280, 1000}, 4, 5},
        {1600, 1200, 320, 200, {0, 0, 1600, 1200}, 5, 6},  // exactly 4:3
        {1000, 1000, 320, 200, {20, 100, 960, 800}, 3, 4}, // narrow: 3 across at most
        {720, 540, 720, 400, {0, 70, 720, 400}, 1, 1},
        {2560, 1600, 720, 400, {200, 0, 2160, 1600}, 3, 4}, // 1.35: 4:3 within 2 %
        {300, 200, 320, 200, {}, 0, 0},                     // smaller than the screen: 4:3 fit
        {640, 480, 720, 400, {}, 0, 0},                     // the text screen does not fit once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " of " +
                     std::to_string(c.source_w));
        const host::Scaler s =
            host::make_scaler(c.w, c.h, c.source_w, c.source_h, Scaling::Integer);
        host::PictureRect want = c.want;
        if (c.across == 0) want = host::picture_rect(c.w, c.h);
        EXPECT_EQ(s.rect.x, want.x);
        EXPECT_EQ(s.rect.y, want.y);
        EXPECT_EQ(s.rect.w, want.w);
        EXPECT_EQ(s.rect.h, want.h);
        if (c.across == 0) continue;
        EXPECT_EQ(s.across, c.across);
        EXPECT_EQ(s.down, c.down);
        for (int x = 0; x < c.source_w; ++x)
            ASSERT_EQ(s.first_column_of[std::size_t(x) + 1] - s.first_column_of[std::size_t(x)],
                      c.across);
        for (int y = 0; y < c.source_h; ++y)
            ASSERT_EQ(s.first_row_of[std::size_t(y) + 1] - s.first_row_of[std::size_t(y)], c.down);
    }
}

struct Drawn {
    host::Scaler scaler;
    std::vector<uint32_t> pixels;
};

std::array<uint32_t, 256> table_of(uint32_t base) {
    std::array<uint32_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[std::size_t(i)] = base + uint32_t(i);
    return table;
}

Drawn draw_all(int w, int h, int source_w, int source_h, Scaling scaling,
               const std::vector<uint8_t>& memory, const std::array<uint32_t, 256>& table) {
    Drawn d{host::make_scaler(w, h, source_w, source_h, scaling),
            std::vector<uint32_t>(std::size_t(w) * std::size_t(h), 0xDEADu)};
    for (int y = 0; y < source_h; ++y)
        host::draw_row(d.scaler, memory.data() + std::size_t(y) * std::size_t(source_w), table,
                       reinterpret_cast<uint8_t*>(d.pixels.data()), 4 * w, y);
    return d;
}

std::vector<uint8_t> pattern(int source_w, int source_h) {
    std::vector<uint8_t> memory(std::size_t(source_w) * std::size_t(source_h));
    for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t((i * 7 + i / 320) % 256);
    return memory;
}

// Inside the rectangle: window pixel (x, y) shows screen pixel (x * source_w / w,
// y * source_h / h) of the rectangle; outside it nothing is written. The same for
// every block width, the whole ones drawn by their own loops.
TEST(PictureScaling, EveryScreenPixelIsABlockOfWholeWindowPixels) {
    for (auto [source_w, source_h] : {std::pair{320, 200}, std::pair{720, 400}})
        for (Scaling scaling : {Scaling::Fit, Scaling::Integer})
            for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 1024}, std::pair{1920, 1080},
                                std::pair{333, 250}, std::pair{200, 150}, std::pair{1600, 1200},
                                std::pair{720, 540}, std::pair{2160, 1600}}) {
                SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + " of " +
                             std::to_string(source_w) + (scaling == Scaling::Fit ? " fit" : ""));
                const std::vector<uint8_t> memory = pattern(source_w, source_h);
                const Drawn d =
                    draw_all(w, h, source_w, source_h, scaling, memory, table_of(0x1000));
                const host::PictureRect& rect = d.scaler.rect;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        const uint32_t got =
                            d.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)];
                        const bool inside = x >= rect.x && x < rect.x + rect.w && y >= rect.y &&
                                            y < rect.y + rect.h;
                        if (!inside) {
                            ASSERT_EQ(got, 0xDEADu) << x << "," << y;
                            continue;
                        }
                        const int sx = int(int64_t(x - rect.x) * source_w / rect.w);
                        const int sy = int(int64_t(y - rect.y) * source_h / rect.h);
                        ASSERT_EQ(
                            got,
                            0x1000u +
                                memory[std::size_t(sy) * std::size_t(source_w) + std::size_t(sx)])
                            << x << "," << y;
                    }
                // Fit at 480 rows: mode 13h's rows are 2 or 3 tall, 2.4 on average.
                if (scaling == Scaling::Fit && h == 480 && source_h == 200)
                    for (int y = 0; y < source_h; ++y) {
                        const int n = d.scaler.first_row_of[std::size_t(y) + 1] -
                                      d.scaler.first_row_of[std::size_t(y)];
                        EXPECT_TRUE(n == 2 || n == 3) << y;
                    }
            }
}

// Palette changes: the rows drawn again for the changed entries only are, pixel for
// pixel, the rows drawn whole with the new colours; again with the same entries (the
// rows' pixel lists kept), with other entries, and after a row's bytes changed.
TEST(PictureScaling, RecolouredEntriesOnlyGiveTheWholeRowsPixels) {
    for (Scaling scaling : {Scaling::Fit, Scaling::Integer})
        for (auto [window_w, window_h] :
             {std::pair{640, 480}, std::pair{1920, 1080}, std::pair{333, 250}}) {
            const int w = window_w, h = window_h; // for the lambda: bindings are not captured
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
            std::vector<uint8_t> memory = pattern(320, 200);
            std::array<uint32_t, 256> colours = table_of(0x1000);
            Drawn d = draw_all(w, h, 320, 200, scaling, memory, colours);
            host::EntryPixels found(320, 200);
            const auto recolour = [&](std::initializer_list<int> changed, uint32_t base) {
                std::array<uint64_t, 4> entries{};
                for (int e : changed) {
                    colours[std::size_t(e)] = base + uint32_t(e);
                    entries[std::size_t(e) >> 6] |= uint64_t(1) << (e & 63);
                }
                for (int y = 0; y < 200; ++y)
                    host::draw_row_entries(d.scaler, memory.data() + std::size_t(y) * 320, colours,
                                           entries, found,
                                           reinterpret_cast<uint8_t*>(d.pixels.data()), 4 * w, y);
                return draw_all(w, h, 320, 200, scaling, memory, colours).pixels == d.pixels;
            };
            EXPECT_TRUE(recolour({0, 63, 64, 109, 143, 200, 255}, 0x777000u));
            EXPECT_TRUE(recolour({0, 63, 64, 109, 143, 200, 255}, 0x555000u));
            EXPECT_TRUE(recolour({1, 2, 3, 64, 201}, 0x333000u));
            // Row 7 drawn whole with new bytes, its list forgotten.
            for (int x = 0; x < 320; ++x) memory[7 * 320 + std::size_t(x)] = uint8_t(200 + x % 5);
            host::draw_row(d.scaler, memory.data() + 7 * 320, colours,
                           reinterpret_cast<uint8_t*>(d.pixels.data()), 4 * w, 7);
            host::entry_pixels_forget(found, 7);
            EXPECT_TRUE(recolour({1, 2, 3, 64, 201}, 0x111000u));
        }
}

} // namespace
