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

}  // namespace
