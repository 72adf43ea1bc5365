// The window's picture: the largest 4:3 rectangle, and every screen pixel a block of
// whole window pixels.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/picture_scaling.h"

namespace {

using host::kPictureRows;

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

TEST(PictureScaling, EveryScreenPixelIsABlockOfWholeWindowPixels) {
    for (auto [w, h] : {std::pair{640, 480}, std::pair{1280, 1024}, std::pair{1920, 1080},
                        std::pair{333, 250}, std::pair{200, 150}}) {
        const host::PictureRect rect = host::picture_rect(w, h);
        const host::Scaler s = host::make_scaler(rect);
        std::vector<uint8_t> memory(320 * 200);
        for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i % 256);
        std::array<uint32_t, 256> table{};
        for (int i = 0; i < 256; ++i) table[i] = 0x1000u + uint32_t(i);
        std::vector<uint32_t> pixels(std::size_t(w) * h, 0xDEADu);
        for (int y = 0; y < kPictureRows; ++y)
            host::draw_row(s, memory.data(), table, reinterpret_cast<uint8_t*>(pixels.data()),
                           4 * w, y);
        // Inside the rectangle: window pixel (x, y) shows screen pixel (x * 320 / w,
        // y * 200 / h) of the rectangle; outside it nothing is written.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t got = pixels[std::size_t(y) * w + x];
                const bool inside =
                    x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
                if (!inside) {
                    ASSERT_EQ(got, 0xDEADu) << w << "x" << h << " at " << x << "," << y;
                    continue;
                }
                const int sx = (x - rect.x) * 320 / rect.w;
                const int sy = int((int64_t(y - rect.y) * 200) / rect.h);
                ASSERT_EQ(got, 0x1000u + memory[std::size_t(sy) * 320 + sx])
                    << w << "x" << h << " at " << x << "," << y;
            }
        // Each screen row covers 2 or 3 window rows at 480: 2.4 on average.
        for (int y = 0; y < kPictureRows && h == 480; ++y) {
            const int n = s.first_row_of[std::size_t(y) + 1] - s.first_row_of[std::size_t(y)];
            EXPECT_TRUE(n == 2 || n == 3) << y;
        }
    }
}

} // namespace
