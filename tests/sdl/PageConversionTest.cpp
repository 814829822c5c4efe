#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/sdl/PageConversion.h"

namespace {

using platform::WideLayout;
using platform::widenPixel;
using platform::widenRow;

TEST(PageConversion, ChannelsWidenToFullRangeInBothLayouts) {
    struct Case {
        uint16_t pixel;
        uint32_t xrgb;
        uint32_t xbgr;
    };
    const Case cases[] = {
        {0x0000, 0xFF000000U, 0xFF000000U},  // black
        {0xFFFF, 0xFFFFFFFFU, 0xFFFFFFFFU},  // white stays white
        {0xF800, 0xFFFF0000U, 0xFF0000FFU},  // full red
        {0x07E0, 0xFF00FF00U, 0xFF00FF00U},  // full green
        {0x001F, 0xFF0000FFU, 0xFFFF0000U},  // full blue
        {0x0821, 0xFF080408U, 0xFF080408U},  // lowest step of each channel
        {0x8410, 0xFF848284U, 0xFF848284U},  // top bit of each channel
    };
    for (const Case& c : cases) {
        EXPECT_EQ(widenPixel(c.pixel, WideLayout::Xrgb), c.xrgb) << std::hex << c.pixel;
        EXPECT_EQ(widenPixel(c.pixel, WideLayout::Xbgr), c.xbgr) << std::hex << c.pixel;
    }
}

// Rows of every length around the eight-pixel steps, from unaligned starts, must match the
// pixel-by-pixel widening and leave the words after the row alone.
TEST(PageConversion, RowsMatchSinglePixelsAtAnyLengthAndOffset) {
    std::mt19937 rng(3);
    std::vector<uint16_t> source(80);
    for (auto& p : source) {
        p = static_cast<uint16_t>(rng());
    }
    for (WideLayout layout : {WideLayout::Xrgb, WideLayout::Xbgr}) {
        for (size_t offset : {0U, 1U, 3U}) {
            for (size_t count : {0U, 1U, 7U, 8U, 9U, 16U, 23U, 64U}) {
                std::vector<uint32_t> row(count + 1, 0x12345678U);
                widenRow(source.data() + offset, row.data(), count, layout);
                for (size_t i = 0; i < count; ++i) {
                    ASSERT_EQ(row[i], widenPixel(source[offset + i], layout))
                        << "count " << count << " offset " << offset << " pixel " << i;
                }
                EXPECT_EQ(row[count], 0x12345678U) << "count " << count;
            }
        }
    }
}

// Every page pixel becomes a factor x factor square of its widened colour, at any factor
// and any width around the eight-pixel steps, with padded pitches on both sides; nothing
// outside the scaled area is written.
TEST(PageConversion, ScalingMakesExactSquaresAndStaysInsideItsArea) {
    using Scale = void (*)(const platform::PageView&, int, const platform::WideTarget&, WideLayout);
    const Scale scalers[] = {platform::widenScalePage, platform::widenScalePagePortable};
    constexpr uint32_t kUntouched = 0x5A5A5A5AU;
    std::mt19937 rng(11);
    for (Scale scale : scalers) {
        for (WideLayout layout : {WideLayout::Xrgb, WideLayout::Xbgr}) {
            for (int factor = 1; factor <= 6; ++factor) {
                for (int width : {1, 7, 8, 9, 17, 40}) {
                    for (int pad :
                         {4, 5}) {  // 4: rows on 16-byte boundaries where the width allows
                        const int height = 3;
                        const int pagePitch = width + 3;  // in pixels
                        std::vector<uint16_t> page(static_cast<size_t>(pagePitch) * height);
                        for (auto& p : page) {
                            p = static_cast<uint16_t>(rng());
                        }
                        const int outWidth = width * factor;
                        const int outPitch = outWidth + pad;  // in pixels
                        const int outRows = height * factor + 1;
                        std::vector<uint32_t> out(static_cast<size_t>(outPitch) * outRows,
                                                  kUntouched);
                        scale({page.data(), width, height, pagePitch * 2}, factor,
                              {reinterpret_cast<uint8_t*>(out.data()), outWidth, height * factor,
                               outPitch * 4},
                              layout);
                        for (int y = 0; y < outRows; ++y) {
                            for (int x = 0; x < outPitch; ++x) {
                                const uint32_t got = out[static_cast<size_t>(y) * outPitch + x];
                                const bool inside = x < outWidth && y < height * factor;
                                const uint32_t want =
                                    inside ? widenPixel(
                                                 page[static_cast<size_t>(y / factor) * pagePitch +
                                                      x / factor],
                                                 layout)
                                           : kUntouched;
                                ASSERT_EQ(got, want) << "factor " << factor << " width " << width
                                                     << " at " << x << "," << y;
                            }
                        }
                    }
                }
            }
        }
    }
}

// A target smaller than the page keeps an even spread of its pixels; one the page's own size
// is the plain widening.
TEST(PageConversion, ResamplingPicksNearestPixels) {
    std::vector<uint16_t> page(8 * 6);
    for (size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<uint16_t>(i * 1237);
    }
    const platform::PageView view{page.data(), 8, 6, 16};
    std::vector<uint32_t> half(4 * 3);
    platform::widenResamplePage(view, {reinterpret_cast<uint8_t*>(half.data()), 4, 3, 16},
                                WideLayout::Xrgb);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            EXPECT_EQ(half[static_cast<size_t>(y) * 4 + x],
                      widenPixel(page[static_cast<size_t>(y) * 2 * 8 + x * 2], WideLayout::Xrgb));
        }
    }
    std::vector<uint32_t> same(8 * 6);
    platform::widenResamplePage(view, {reinterpret_cast<uint8_t*>(same.data()), 8, 6, 32},
                                WideLayout::Xbgr);
    for (size_t i = 0; i < page.size(); ++i) {
        EXPECT_EQ(same[i], widenPixel(page[i], WideLayout::Xbgr));
    }
}

}  // namespace
