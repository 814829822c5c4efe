// Surface::blit on surfaces built in memory: placement by hotspot and scale, colour key,
// mirror, clipping with proportional source cutting, and rectangles that draw nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/Surface.h"

namespace {

// A surface with memory, pixel (x, y) = pixel(x, y).
template <typename F>
std::unique_ptr<Surface> makeSurface(int w, int h, F pixel, uint32_t flags = DDBLT_KEYSRC) {
    auto s = std::make_unique<Surface>(nullptr);
    s->width = w;
    s->height = h;
    s->blitFlags = flags;
    s->pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            s->pixels[static_cast<size_t>(y) * w + x] = static_cast<uint16_t>(pixel(x, y));
        }
    }
    return s;
}

std::unique_ptr<Surface> solid(int w, int h, uint16_t value, uint32_t flags = DDBLT_KEYSRC) {
    return makeSurface(
        w, h, [value](int, int) { return value; }, flags);
}

// A destination page with a clipper, filled with `background`.
std::unique_ptr<Surface> page(int w, int h, uint16_t background) {
    auto s = solid(w, h, background, 0);
    s->hasClipper = true;
    s->clipRect = {0, 0, w, h};
    return s;
}

uint16_t at(const Surface& s, int x, int y) {
    return s.pixels[static_cast<size_t>(y) * s.width + x];
}

// The smallest rectangle holding every pixel that differs from `background`.
Rect written(const Surface& s, uint16_t background) {
    Rect r{s.width, s.height, 0, 0};
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            if (at(s, x, y) != background) {
                r.left = std::min(r.left, x);
                r.top = std::min(r.top, y);
                r.right = std::max(r.right, x + 1);
                r.bottom = std::max(r.bottom, y + 1);
            }
        }
    }
    return r;
}

void expectRect(const Rect& r, int l, int t, int rr, int b) {
    EXPECT_EQ(r.left, l);
    EXPECT_EQ(r.top, t);
    EXPECT_EQ(r.right, rr);
    EXPECT_EQ(r.bottom, b);
}

// Every pixel value of (x, y) in a w x h source is unique and never 0.
uint16_t code(int x, int y) {
    return static_cast<uint16_t>(1 + x + 256 * y);
}

}  // namespace

TEST(BlitPlacement, DestinationRectangleFollowsHotspotAndTruncatedScale) {
    struct Case {
        int w, h, hotX, hotY, x, y;
        double scale;
        Rect expected;
    };
    const Case cases[] = {
        {40, 30, 20, 15, 100, 100, 1.0, {80, 85, 120, 115}},
        // Half size with the top-left where the unscaled image's would be, not centred.
        {40, 30, 20, 15, 100, 100, 0.5, {80, 85, 100, 100}},
        // One pixel narrower and shorter: 39.999996 truncates to 39.
        {40, 30, 0, 0, 80, 85, 0.9999999, {80, 85, 119, 114}},
        // -9.5 truncates toward zero, to -9.
        {41, 30, 0, 0, -30, 0, 0.5, {-30, 0, -9, 15}},
        {10, 10, 5, 5, 0, 0, 2.5, {-5, -5, 20, 20}},
    };
    for (const Case& c : cases) {
        auto s = solid(c.w, c.h, 1);
        s->setHotspot(c.hotX, c.hotY);
        const Rect r = s->destinationRect(c.x, c.y, Rect{0, 0, c.w, c.h}, c.scale);
        SCOPED_TRACE(c.scale);
        expectRect(r, c.expected.left, c.expected.top, c.expected.right, c.expected.bottom);
    }
}

TEST(BlitPlacement, ScaledBlitCoversItsRectangle) {
    auto dst = page(200, 200, 0x1111);
    auto img = solid(40, 30, 0x07E0);
    img->setAnchor(5);
    img->blit(dst.get(), 100, 100, nullptr, nullptr, 0.5);
    expectRect(written(*dst, 0x1111), 80, 85, 100, 100);

    auto dst2 = page(200, 200, 0x1111);
    img->setAnchor(0);
    img->blit(dst2.get(), 80, 85, nullptr, nullptr, 0.9999999);
    expectRect(written(*dst2, 0x1111), 80, 85, 119, 114);
}

TEST(BlitKey, BlackIsTransparentOnlyInKeyedSources) {
    // A checkerboard of black and colour.
    auto board = [](int x, int y) { return ((x + y) & 1) ? 0xF800 : 0x0000; };
    auto loaded = makeSurface(6, 4, board, DDBLT_KEYSRC);
    auto displayPage = makeSurface(6, 4, board, 0);

    auto dstA = page(10, 10, 0x1234);
    loaded->blit(dstA.get(), 2, 3, nullptr, nullptr, 1.0);
    auto dstB = page(10, 10, 0x1234);
    displayPage->blit(dstB.get(), 2, 3, nullptr, nullptr, 1.0);

    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const uint16_t src = static_cast<uint16_t>(board(x, y));
            EXPECT_EQ(at(*dstA, 2 + x, 3 + y), src != 0 ? src : 0x1234);
            EXPECT_EQ(at(*dstB, 2 + x, 3 + y), src);
        }
    }
    EXPECT_EQ(written(*dstB, 0x1234).left, 2);  // nothing outside the image was touched
    expectRect(written(*dstA, 0x1234), 2, 3, 8, 7);
}

TEST(BlitMirror, ReversesEachRowAndKeepsTheKey) {
    auto img = makeSurface(4, 2, [](int x, int y) { return x == 3 ? 0 : code(x, y); });
    auto dst = page(6, 2, 0x5555);
    BltFx fx;
    fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
    img->blit(dst.get(), 1, 0, nullptr, &fx, 1.0);
    for (int y = 0; y < 2; ++y) {
        EXPECT_EQ(at(*dst, 0, y), 0x5555);
        EXPECT_EQ(at(*dst, 1, y), 0x5555);  // the black column, now on the left
        EXPECT_EQ(at(*dst, 2, y), code(2, y));
        EXPECT_EQ(at(*dst, 3, y), code(1, y));
        EXPECT_EQ(at(*dst, 4, y), code(0, y));
        EXPECT_EQ(at(*dst, 5, y), 0x5555);
    }
}

TEST(BlitClip, OverhangAtTheViewportEdgeShowsTheRightPartOnly) {
    auto dst = page(100, 60, 0x2222);
    dst->clipRect = {20, 10, 90, 50};
    auto img = makeSurface(30, 12, code);
    img->setAnchor(0);
    img->blit(dst.get(), 10, 20, nullptr, nullptr, 1.0);  // hangs over x = 20 by 10 pixels

    for (int y = 0; y < 60; ++y) {
        for (int x = 0; x < 100; ++x) {
            const bool inImage = x >= 20 && x < 40 && y >= 20 && y < 32;
            const uint16_t want = inImage ? code(x - 10, y - 20) : 0x2222;
            ASSERT_EQ(at(*dst, x, y), want) << x << "," << y;
        }
    }
}

TEST(BlitClip, ClippedPixelsEqualTheUnclippedBlit) {
    // Against a big unclipped reference, every pixel inside the clip rectangle must match
    // and every pixel outside must be untouched, for stretches, shrinks and mirrors.
    auto img = makeSurface(23, 17, [](int x, int y) { return (x * y) % 7 == 0 ? 0 : code(x, y); });
    img->setAnchor(5);
    const double scales[] = {1.0, 0.5, 0.9999999, 1.37, 3.0, 0.21};
    for (double scale : scales) {
        for (bool mirror : {false, true}) {
            BltFx fx;
            fx.dwDDFX = mirror ? DDBLTFX_MIRRORLEFTRIGHT : 0;
            auto reference = page(160, 120, 0x3333);
            img->blit(reference.get(), 60, 50, nullptr, &fx, scale);

            auto clipped = page(160, 120, 0x3333);
            const Rect clip{52, 45, 71, 58};
            clipped->setClipRect(&clip);
            img->blit(clipped.get(), 60, 50, nullptr, &fx, scale);

            for (int y = 0; y < 120; ++y) {
                for (int x = 0; x < 160; ++x) {
                    const bool inside =
                        x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
                    ASSERT_EQ(at(*clipped, x, y), inside ? at(*reference, x, y) : 0x3333)
                        << "scale " << scale << " mirror " << mirror << " at " << x << "," << y;
                }
            }
        }
    }
}

TEST(BlitClip, StretchSamplesEverySourcePixelEvenly) {
    // Doubling shows each source pixel as a 2 x 2 block; halving takes every second one.
    auto img = makeSurface(4, 4, code);
    img->setAnchor(0);
    auto big = page(8, 8, 0);
    img->blit(big.get(), 0, 0, nullptr, nullptr, 2.0);
    auto small = page(2, 2, 0);
    img->blit(small.get(), 0, 0, nullptr, nullptr, 0.5);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(at(*big, x, y), code(x / 2, y / 2));
        }
    }
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(at(*small, x, y), code(2 * x + 1, 2 * y + 1));
        }
    }
}

TEST(BlitSource, RectanglesOfZeroSizeOrOutsideTheImageDrawNothing) {
    auto img = solid(10, 8, 0x7777);
    img->setAnchor(0);
    const Rect bad[] = {
        {0, 0, 0, 8},   // zero width (an empty gauge)
        {0, 3, 10, 3},  // zero height
        {-1, 0, 5, 5},  // starts left of the image
        {0, 0, 11, 8},  // ends right of it
        {0, 0, 10, 9},  // ends below it
        {6, 0, 4, 8},   // reversed
    };
    for (const Rect& r : bad) {
        auto dst = page(30, 30, 0);
        EXPECT_NE(img->blit(dst.get(), 5, 5, &r, nullptr, 1.0), DD_OK);
        EXPECT_EQ(written(*dst, 0).right, 0) << r.left << " " << r.top << " " << r.right;
    }
}

TEST(BlitSource, SubRectangleIsPlacedByTheImageHotspot) {
    auto img = makeSurface(10, 8, code);
    img->setHotspot(2, 1);
    auto dst = page(30, 30, 0);
    const Rect part{3, 2, 7, 5};
    EXPECT_EQ(img->blit(dst.get(), 10, 10, &part, nullptr, 1.0), DD_OK);
    expectRect(written(*dst, 0), 8, 9, 12, 12);
    EXPECT_EQ(at(*dst, 8, 9), code(3, 2));
    EXPECT_EQ(at(*dst, 11, 11), code(6, 4));
}

TEST(BlitSource, WhollyOutsideTheClipIsNotAnError) {
    auto img = solid(10, 10, 0x7777);
    auto dst = page(30, 30, 0);
    EXPECT_EQ(img->blit(dst.get(), -100, 5, nullptr, nullptr, 1.0), DD_OK);
    EXPECT_EQ(img->blit(dst.get(), 5, 1000000, nullptr, nullptr, 1.0), DD_OK);
    EXPECT_EQ(written(*dst, 0).right, 0);
}

TEST(BlitSource, ExtremePositionsAndScalesStayInsideMemory) {
    auto img = makeSurface(16, 16, code);
    img->setHotspot(INT32_MAX, INT32_MIN);
    auto dst = page(64, 64, 0);
    const double scales[] = {1.0,
                             1e12,
                             -2.0,
                             1e-12,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};
    const int32_t coords[] = {INT32_MIN, -1, 0, 32, INT32_MAX};
    for (double scale : scales) {
        for (int32_t x : coords) {
            for (int32_t y : coords) {
                img->blit(dst.get(), x, y, nullptr, nullptr, scale);  // must not crash or overrun
            }
        }
    }
    // A huge stretch over the whole page samples the source's first pixel region only.
    img->setAnchor(0);
    img->blit(dst.get(), 0, 0, nullptr, nullptr, 1e9);
    EXPECT_EQ(at(*dst, 63, 63), code(0, 0));
}

TEST(BlitSource, OverlappingBlitOntoItselfReadsTheOriginalPixels) {
    auto pattern = [](int x, int y) { return code(x, y); };
    auto s = makeSurface(12, 12, pattern, 0);
    s->setAnchor(0);
    const Rect part{0, 0, 8, 8};
    s->blit(s.get(), 2, 3, &part, nullptr, 1.0);
    for (int y = 0; y < 12; ++y) {
        for (int x = 0; x < 12; ++x) {
            const bool moved = x >= 2 && x < 10 && y >= 3 && y < 11;
            EXPECT_EQ(at(*s, x, y), moved ? code(x - 2, y - 3) : code(x, y));
        }
    }
}

TEST(BlitKey, OpaqueWholeRowsLandOnTheirRows) {
    // Source and destination of the same width: the rows are copied as one run of memory.
    auto img = makeSurface(8, 6, code, 0);
    img->setAnchor(0);
    auto dst = page(8, 10, 0x4444);
    const Rect rows{0, 3, 8, 7};
    dst->setClipRect(&rows);
    img->blit(dst.get(), 0, 2, nullptr, nullptr, 1.0);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(at(*dst, x, y), y >= 3 && y < 7 ? code(x, y - 2) : 0x4444) << x << "," << y;
        }
    }
}
