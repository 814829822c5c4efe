// Surfaces: colour conversion, anchors, fills cut to the clip rectangle, the display's two
// surfaces, and bitmaps loaded from a pack written by the test.

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "engine/graphics/Surface.h"
#include "tests/graphics/GraphicsTestPack.h"

using gfxtest::codeOf;
using gfxtest::codePixel;
using gfxtest::GraphicsTest;
using gfxtest::makeBmp;
using gfxtest::solidBmp;

namespace {

std::unique_ptr<Surface> blank(int w, int h, uint16_t value) {
    auto s = std::make_unique<Surface>(nullptr);
    s->width = w;
    s->height = h;
    s->pixels.assign(static_cast<size_t>(w) * h, value);
    return s;
}

uint16_t at(const Surface& s, int x, int y) {
    return s.pixels[static_cast<size_t>(y) * s.width + x];
}

int countOf(const Surface& s, uint16_t value) {
    int n = 0;
    for (uint16_t p : s.pixels) {
        n += p == value;
    }
    return n;
}

}  // namespace

TEST(SurfaceColour, MatchColourGivesTheRgb565Value) {
    auto s = blank(2, 2, 0);
    const struct {
        uint32_t rgb;
        uint32_t pixel;
    } cases[] = {
        {0x000000, 0x0000}, {0xFFFFFF, 0xFFFF},   {0x0000FF, 0xF800},  // red in the low byte
        {0x00FF00, 0x07E0}, {0xFF0000, 0x001F},   {0x070307, 0x0000},  // below one step: black
        {0x080408, 0x0821}, {0xFF123456, 0x51A2},                      // top byte ignored
    };
    for (const auto& c : cases) {
        EXPECT_EQ(s->matchColour(c.rgb), c.pixel) << std::hex << c.rgb;
    }
    Surface none(nullptr);
    EXPECT_EQ(none.matchColour(0xFFFFFF), 0xFFFFFFFFU);
    EXPECT_EQ(none.getCornerPixel(), 0xFFFFFFFFU);
}

TEST(SurfaceAnchor, CodesPlaceTheHotspotLikeAKeypad) {
    auto s = blank(5, 3, 0);
    const struct {
        int code, x, y;
    } cases[] = {{0, 0, 0}, {1, 0, 3}, {2, 2, 3}, {3, 5, 3}, {4, 0, 1},
                 {5, 2, 1}, {6, 5, 1}, {7, 0, 0}, {8, 2, 0}, {9, 5, 0}};
    for (const auto& c : cases) {
        s->setHotspot(-7, -7);
        s->setAnchor(c.code);
        EXPECT_EQ(s->hotspotX, c.x) << c.code;
        EXPECT_EQ(s->hotspotY, c.y) << c.code;
    }
    for (int code : {-1, 10, 55}) {
        s->setHotspot(4, 4);
        s->setAnchor(code);
        EXPECT_EQ(s->hotspotX, 4);
        EXPECT_EQ(s->hotspotY, 4);
    }
}

TEST(SurfaceFill, CutToTheClipRectangleAndTheSurface) {
    auto s = blank(20, 10, 0x1111);
    s->hasClipper = true;
    const Rect viewport{3, 2, 15, 8};
    s->setClipRect(&viewport);

    s->fill(nullptr, 0xABCD);  // no rectangle: only the clip rectangle, not the whole surface
    EXPECT_EQ(countOf(*s, 0xABCD), 12 * 6);
    EXPECT_EQ(at(*s, 3, 2), 0xABCD);
    EXPECT_EQ(at(*s, 14, 7), 0xABCD);
    EXPECT_EQ(at(*s, 2, 2), 0x1111);
    EXPECT_EQ(at(*s, 15, 7), 0x1111);

    const Rect hanging{-5, -5, 5, 5};
    s->fill(&hanging, 0x2222);
    EXPECT_EQ(countOf(*s, 0x2222), 2 * 3);  // x 3..4, y 2..4

    s->setClipRect(nullptr);  // back to the whole surface
    s->fill(&hanging, 0x3333);
    EXPECT_EQ(countOf(*s, 0x3333), 5 * 5);
    s->fill(nullptr, 0x4444);
    EXPECT_EQ(countOf(*s, 0x4444), 200);
    EXPECT_EQ(s->getCornerPixel(), 0x4444U);

    // Without a clipper a fill is still cut to the surface's own memory.
    auto plain = blank(4, 4, 0);
    const Rect huge{-100, 2, 100, 100};
    EXPECT_EQ(plain->fill(&huge, 0x5555), DD_OK);
    EXPECT_EQ(countOf(*plain, 0x5555), 8);
    EXPECT_NE(plain->setClipRect(&viewport), DD_OK);  // it has no clip rectangle to set
}

class SurfaceDisplay : public GraphicsTest {};

TEST_F(SurfaceDisplay, BackBufferAndFrontSurfaceAreBlackOpaquePages) {
    Surface* back = dx->backBuffer.get();
    Surface* front = dx->frontSurface.get();
    ASSERT_NE(back, nullptr);
    ASSERT_NE(front, nullptr);
    for (Surface* s : {back, front}) {
        EXPECT_EQ(s->width, 640);
        EXPECT_EQ(s->height, 480);
        EXPECT_EQ(s->blitFlags, 0U);
        EXPECT_EQ(s->next, s);
    }
    EXPECT_TRUE(back->hasClipper);
    uint16_t* memory = nullptr;
    int32_t pitch = 0;
    ASSERT_EQ(back->lock(memory, pitch), DD_OK);
    EXPECT_EQ(pitch, 1280);
    EXPECT_EQ(memory, back->pixels.data());
    back->unlock();
    EXPECT_EQ(front->matchColour(0xFFFFFF), 0xFFFFU);

    // fillRGB converts through the front surface, afresh on every call: while the front
    // surface cannot be locked the conversion fails and its 0xFFFFFFFF lands as 0xFFFF.
    const Rect bar{10, 10, 20, 12};
    back->fillRGB(&bar, 0x00FF00);
    EXPECT_EQ(at(*back, 10, 10), 0x07E0);
    std::vector<uint16_t> frontMemory;
    std::swap(frontMemory, front->pixels);
    back->fillRGB(&bar, 0x00FF00);
    EXPECT_EQ(at(*back, 19, 11), 0xFFFF);
    std::swap(frontMemory, front->pixels);

    // A black pixel of the back buffer overwrites what it is copied onto.
    const Rect corner{0, 0, 4, 4};
    front->fill(nullptr, 0x1234);
    back->fill(&corner, 0);
    back->blit(front, 0, 0, &corner, nullptr, 1.0);
    EXPECT_EQ(at(*front, 0, 0), 0);
    EXPECT_EQ(at(*front, 4, 0), 0x1234);
}

class SurfaceLoad : public GraphicsTest {};

TEST_F(SurfaceLoad, BitmapFromThePackHasItsSizeCentreHotspotAndBlackKey) {
    // 5 x 3, black in the middle column, a distinct code everywhere else.
    usePack({{"gfx/five.bmp", makeBmp(5, 3, [](int x, int y) {
                  return x == 2 ? uint16_t{0} : codePixel(x + 5 * y);
              })}});
    auto img = std::make_unique<Surface>(dx, "gfx/five.bmp");
    EXPECT_EQ(img->width, 5);
    EXPECT_EQ(img->height, 3);
    EXPECT_EQ(img->hotspotX, 2);
    EXPECT_EQ(img->hotspotY, 1);
    EXPECT_EQ(img->blitFlags, DDBLT_KEYSRC);
    EXPECT_EQ(img->next, img.get());
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            EXPECT_EQ(codeOf(at(*img, x, y)), x == 2 ? -1 : x + 5 * y);
        }
        EXPECT_EQ(at(*img, 2, y), 0);
    }
    ASSERT_FALSE(logRecord.lines.empty());
    EXPECT_EQ(logRecord.lines.back(), "Loading file [gfx/five.bmp].");

    clearBack(0x0F0F);
    img->blit(dx->backBuffer.get(), 100, 50, nullptr, nullptr, 1.0);
    EXPECT_EQ(codeOf(back(98, 49)), 0);
    EXPECT_EQ(back(100, 50), 0x0F0F);  // the black column stays transparent
    EXPECT_EQ(codeOf(back(102, 51)), 14);
}

TEST_F(SurfaceLoad, LoadBmpCentresAndCutsTheBitmap) {
    usePack({{"gfx/card.bmp", solidBmp(200, 100, 0x7BEF)},
             {"gfx/wide.bmp", makeBmp(700, 20, [](int x, int) { return codePixel(x); })},
             {"gfx/dark.bmp", solidBmp(10, 10, 0)}});
    Surface* back = dx->backBuffer.get();
    clearBack(0);
    back->loadBMP("gfx/card.bmp", centreOnAxis, centreOnAxis);
    EXPECT_EQ(countOf(*back, 0x7BEF), 200 * 100);
    EXPECT_EQ(back->pixels[190 * 640 + 220], 0x7BEF);
    EXPECT_EQ(back->pixels[289 * 640 + 419], 0x7BEF);
    EXPECT_EQ(back->pixels[190 * 640 + 219], 0);
    EXPECT_EQ(logRecord.lines.back(), "Loading BMP onto surface [gfx/card.bmp].");

    // 60 pixels too wide: x = -30, so columns 30..669 show.
    back->loadBMP("gfx/wide.bmp", centreOnAxis, 5);
    EXPECT_EQ(codeOf(back->pixels[5 * 640 + 0]), 30);
    EXPECT_EQ(codeOf(back->pixels[24 * 640 + 639]), 669);
    EXPECT_EQ(back->width, 640);  // the surface itself is unchanged
    EXPECT_EQ(back->hotspotX, 0);

    // A loaded picture is copied whole, black included.
    back->loadBMP("gfx/dark.bmp", 215, 185);
    EXPECT_EQ(back->pixels[190 * 640 + 220], 0);
}

TEST_F(SurfaceLoad, PalettedBitmapsDecode) {
    // An 8-bit bitmap, 3 x 2, with a two-colour palette: index 1 is pure green.
    std::vector<uint8_t> bmp(14 + 40 + 2 * 4 + 2 * 4, 0);
    auto put32 = [&bmp](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bmp[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    bmp[0] = 'B';
    bmp[1] = 'M';
    put32(2, static_cast<uint32_t>(bmp.size()));
    put32(10, 14 + 40 + 8);
    put32(14, 40);
    put32(18, 3);
    put32(22, 2);
    bmp[26] = 1;
    bmp[28] = 8;
    put32(46, 2);                  // colours used
    put32(14 + 40 + 4, 0x00FF00);  // palette[1] = green (B, G, R, 0)
    const size_t rows = 14 + 40 + 8;
    bmp[rows + 0] = 1;  // bottom row: green, black, green
    bmp[rows + 2] = 1;
    bmp[rows + 4 + 1] = 1;  // top row: black, green, black
    usePack({{"p.bmp", bmp}});
    auto img = std::make_unique<Surface>(dx, "p.bmp");
    ASSERT_EQ(img->width, 3);
    const uint16_t want[2][3] = {{0, 0x07E0, 0}, {0x07E0, 0, 0x07E0}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(at(*img, x, y), want[y][x]);
        }
    }
}
