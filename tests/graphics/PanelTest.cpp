/*
 * Tests the bar and segment panels and the screen-closing shutter. PanelTest loads a 256 x 20
 * gradient whose every pixel encodes its column with codePixel, so codeOf on a back-buffer pixel
 * tells which gradient column was copied there, and expectFrame checks the white rounded frame
 * around a bar. ShutterTest runs once per display mode and reads the pages the headless display
 * recorded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/graphics/Panels.h"
#include "engine/graphics/SurfaceChain.h"
#include "tests/graphics/GraphicsTestPack.h"

using gfxtest::codeOf;
using gfxtest::codePixel;
using gfxtest::makeBmp;

namespace {

// Never equals a codePixel value, since its blue field is 1 and not 16, so codeOf reads it as -1.
constexpr uint16_t kBackground = 0x0841;
constexpr uint16_t kWhite = 0xFFFF;

class PanelTest : public gfxtest::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        // Every gradient pixel tells its column.
        usePack(
            {{"gfx/gradient_0.bmp", makeBmp(256, 20, [](int x, int) { return codePixel(x); })}});
        chain = std::make_unique<SurfaceChain>(dx, "gfx/gradient");
        chain->setAnchor(0);
        gradient = chain->getSurf(0);
        clearBack(kBackground);
    }

    // Checks the white frame of a bar at (x, y) of size w x h and the blank ring inside it.
    void expectFrame(int x, int y, int w, int h) {
        // The frame lies two pixels outside the bar on every side: a bar at x with width w has its
        // left edge at x - 2 and its right edge at x + w + 1, with a one-pixel blank ring between
        // frame and bar.
        const int left = x - 2, top = y - 2, right = x + w + 1, bottom = y + h + 1;
        // Stays four pixels from each corner, where the rounding bends the edge away.
        for (int i = left + 4; i <= right - 4; ++i) {
            EXPECT_EQ(back(i, top), kWhite) << "top " << i;
            EXPECT_EQ(back(i, bottom), kWhite) << "bottom " << i;
        }
        for (int j = top + 4; j <= bottom - 4; ++j) {
            EXPECT_EQ(back(left, j), kWhite) << "left " << j;
            EXPECT_EQ(back(right, j), kWhite) << "right " << j;
        }
        // The corners' curves cut across the ring; along the straight edges it is blank.
        for (int i = left + 4; i <= right - 4; ++i) {
            EXPECT_EQ(back(i, top + 1), kBackground) << "gap row " << i;
            EXPECT_EQ(back(i, bottom - 1), kBackground) << "gap row " << i;
        }
        for (int j = top + 4; j <= bottom - 4; ++j) {
            EXPECT_EQ(back(left + 1, j), kBackground) << "gap column " << j;
            EXPECT_EQ(back(right - 1, j), kBackground) << "gap column " << j;
        }
        // Rounded corners, and nothing white beyond the frame's box.
        for (auto [cx, cy] :
             {std::pair{left, top}, {right, top}, {left, bottom}, {right, bottom}}) {
            // The corner pixel itself must not be white.
            EXPECT_NE(back(cx, cy), kWhite) << cx << "," << cy;
        }
        int whiteInBox = 0;
        for (int j = top; j <= bottom; ++j) {
            for (int i = left; i <= right; ++i) {
                whiteInBox += back(i, j) == kWhite;
            }
        }
        // Every white pixel of the buffer must lie inside the frame's box.
        EXPECT_EQ(whiteInBox, countBack(kWhite));
    }

    std::unique_ptr<SurfaceChain> chain;
    Surface* gradient = nullptr;
};

TEST_F(PanelTest, FullBarFillsTheFrameLeavingAGapOfTwo) {
    // A fill of 200 on a 200-wide bar shows gradient columns 0 to 199 in order, one per bar
    // column.
    drawBar(dx, gradient, 218, 230, 200, 200, 20);
    expectFrame(218, 230, 200, 20);
    for (int y = 230; y < 250; ++y) {
        for (int x = 218; x < 418; ++x) {
            ASSERT_EQ(codeOf(back(x, y)), x - 218) << x << "," << y;
        }
    }
}

TEST_F(PanelTest, PartialEmptyAndImpossibleFills) {
    struct Case {
        int fill;
        int height;
        int filled;  // columns expected to show the gradient
    };
    const Case cases[] = {
        {0, 30, 0},  // the empty frame of the status display
        {37, 10, 37},
        {300, 10, 0},  // wider than the gradient image
        {37, 30, 0},   // taller than the gradient image
    };
    // Each case redraws from a clean buffer; the frame appears whatever the fill, while the
    // gradient shows only when fill and height fit the image's 256 x 20.
    for (const Case& c : cases) {
        clearBack(kBackground);
        drawBar(dx, gradient, 15, 35, c.fill, 100, c.height);
        expectFrame(15, 35, 100, c.height);
        int gradientPixels = 0;
        for (int y = 35; y < 35 + c.height; ++y) {
            for (int x = 15; x < 15 + 100; ++x) {
                gradientPixels += codeOf(back(x, y)) >= 0;
            }
        }
        EXPECT_EQ(gradientPixels, c.filled * c.height) << "fill " << c.fill;
        // The column right after the filled part holds no gradient; for an empty fill that is the
        // bar's first column.
        EXPECT_EQ(codeOf(back(15 + c.filled, 35)), -1) << "fill " << c.fill;
    }
}

TEST_F(PanelTest, SegmentsSampleTheGradientEveryTenColumns) {
    // Ten squares: square i covers columns 100 + 5i to 100 + 5i + 3 and rows 200 to 203 and shows
    // gradient columns 10i to 10i + 3, so column 107 (i = 1, offset 2) holds code 12.
    drawSegments(dx, gradient, 100, 200, 10);
    for (int x = 99; x <= 150; ++x) {
        const int i = (x - 100) / 5;
        const bool inSquare = x >= 100 && x < 150 && (x - 100) % 5 < 4;
        for (int y = 199; y <= 204; ++y) {
            if (inSquare && y >= 200 && y < 204) {
                EXPECT_EQ(codeOf(back(x, y)), 10 * i + (x - 100) % 5) << x << "," << y;
            } else {
                EXPECT_EQ(back(x, y), kBackground) << x << "," << y;
            }
        }
    }
    // Ten 4 x 4 squares change exactly 160 pixels.
    EXPECT_EQ(countBack(kBackground), 640 * 480 - 10 * 16);

    clearBack(kBackground);
    drawSegments(dx, gradient, 100, 200, 0);
    drawSegments(dx, gradient, 100, 200, -3);
    // Zero and negative counts draw nothing.
    EXPECT_EQ(countBack(kBackground), 640 * 480);
}

// The shutter in both display modes: windowed presents by copying, full screen by flipping
// two pages, and it must start from the page on screen either way.
class ShutterTest : public gfxtest::GraphicsTest,
                    public ::testing::WithParamInterface<TestPlatform::Mode> {
protected:
    // GetParam works in the constructor, so the display mode is fixed when tp is built, before
    // SetUp fetches the device.
    ShutterTest() : GraphicsTest(GetParam()) {}
};

TEST_P(ShutterTest, EightFramesCloseOverThePictureOnScreen) {
    // Keeps every presented page, so each shutter frame can be inspected.
    tp.display().keepAllPages = true;
    dx->frameTimer.period = 20;
    // The old picture: each row tells its number.
    uint16_t* pixels = nullptr;
    int32_t pitch = 0;
    // Pitch is in bytes, hence the byte-pointer arithmetic for each row.
    ASSERT_EQ(dx->backBuffer->lock(pixels, pitch), DD_OK);
    for (int y = 0; y < 480; ++y) {
        std::fill_n(reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(pixels) + y * pitch),
                    640, codePixel(y));
    }
    dx->backBuffer->unlock();
    dx->frame();
    // The shutter must start from the page on screen; had it read the back buffer, these pixels
    // would show through.
    clearBack(kBackground);  // not what is on screen: must not appear

    const size_t pagesBefore = tp.display().allPages.size();
    const int64_t startMs = tp.clock().elapsedMs();
    closeShutter(dx);
    // Eight frames at a 20 ms period advance the clock by 160 ms.
    EXPECT_EQ(tp.clock().elapsedMs() - startMs, 8 * 20);
    ASSERT_EQ(tp.display().allPages.size(), pagesBefore + 8);

    // Rows blacked from top and bottom in each frame: frame 0 has none, and from frame 6 on the
    // bands pass row 240 and cover the whole page.
    const int bands[] = {0, 122, 183, 214, 229, 237, 241, 243};
    for (int f = 0; f < 8; ++f) {
        const std::vector<uint16_t>& page = tp.display().allPages[pagesBefore + f];
        for (int y = 0; y < 480; ++y) {
            const bool black = y < bands[f] || y >= 480 - bands[f];
            for (int x : {0, 333, 639}) {
                const uint16_t p = page[static_cast<size_t>(y) * 640 + x];
                if (black) {
                    ASSERT_EQ(p, 0) << "frame " << f << " row " << y;
                } else {
                    // Rows outside the bands still show the old picture's row code.
                    ASSERT_EQ(codeOf(p), y) << "frame " << f << " row " << y;
                }
            }
        }
    }
    // The shutter leaves the back buffer fully black.
    EXPECT_EQ(countBack(0), 640 * 480);
}

INSTANTIATE_TEST_SUITE_P(Modes, ShutterTest,
                         ::testing::Values(TestPlatform::Mode::Windowed,
                                           TestPlatform::Mode::FullScreen),
                         [](const ::testing::TestParamInfo<TestPlatform::Mode>& mode) {
                             // Names each instantiation after its mode.
                             return mode.param == TestPlatform::Mode::Windowed ? "Windowed"
                                                                               : "FullScreen";
                         });

}  // namespace
