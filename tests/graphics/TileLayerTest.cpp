/*
 * Checks how a tile layer places and repeats surfaces on the page: the fixture packs bitmaps whose
 * pixels encode their own row or column with codePixel, loads them as surface chains anchored at
 * their top-left corner, and each test draws one layer through update() and reads the presented
 * page back with shown(). The cases cover the construction log line, a sky with no horizontal
 * parallax, a sea wrapped sideways, how tileAt maps columns and rows outside the grid, the strip
 * left before the layer's origin, and tiles advancing along their animation links.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/SurfaceChain.h"
#include "engine/graphics/TileLayer.h"
#include "tests/graphics/GraphicsTestPack.h"

using gfxtest::codeOf;
using gfxtest::codePixel;
using gfxtest::makeBmp;
using gfxtest::solidBmp;

namespace {

// A value no bitmap here uses, so any pixel the layer left unpainted is seen as background.
constexpr uint16_t kBackground = 0x0841;

// Layers are drawn by update(), then the page goes through the display device to the
// headless display, where the test reads it back.
class TileLayerTest : public gfxtest::GraphicsTest {
protected:
    // The pack must be in place before the chains are built, since each chain loads the files
    // named by its prefix followed by _0, _1 and so on.
    void SetUp() override {
        GraphicsTest::SetUp();
        gfxtest::PackFiles files;
        // Each pixel tells its own column (sea) or row (sky) of the image.
        files.emplace_back("gfx/sky_0.bmp",
                           makeBmp(640, 240, [](int, int y) { return codePixel(y); }));
        files.emplace_back("gfx/sea_0.bmp",
                           makeBmp(540, 120, [](int x, int) { return codePixel(x); }));
        files.emplace_back("gfx/tile_0.bmp", solidBmp(100, 100, codePixel(1000)));
        files.emplace_back("gfx/tile_1.bmp", solidBmp(100, 100, codePixel(1001)));
        files.emplace_back("gfx/out_0.bmp", solidBmp(100, 100, codePixel(1500)));
        usePack(files);
        sky = std::make_unique<SurfaceChain>(dx, "gfx/sky");
        sea = std::make_unique<SurfaceChain>(dx, "gfx/sea");
        tiles = std::make_unique<SurfaceChain>(dx, "gfx/tile");
        outside = std::make_unique<SurfaceChain>(dx, "gfx/out");
        for (SurfaceChain* chain : {sky.get(), sea.get(), tiles.get(), outside.get()}) {
            // Code 0 puts the hotspot at (0, 0), as the anchor table in SurfaceTest shows, so
            // every surface is drawn from its top-left corner.
            chain->setAnchor(0);
        }
    }

    // Clearing first makes every check see only what this update drew; frame() then presents the
    // page to the headless display.
    void drawAndShow(TileLayer& layer) {
        clearBack(kBackground);
        layer.update();
        dx->frame();
    }

    std::unique_ptr<SurfaceChain> sky, sea, tiles, outside;
};

// The log gives the last pixel as origin plus count times size minus one: 0 + 640 - 1 = 639 and
// 120 + 240 - 1 = 359.
TEST_F(TileLayerTest, ConstructionLogsTheLayer) {
    TileLayer layer(dx, 0, 120, 1, 1, 640, 240);
    ASSERT_FALSE(logRecord.lines.empty());
    EXPECT_EQ(logRecord.lines.back(), "New 1x1 tile layer, (0,120)-(639,359), tile size 640x240.");
    // Tile height 0 takes the width, 16, so the corner is -10 + 3 * 16 - 1 = 37 and 5 + 2 * 16 - 1
    // = 36; no cell has been set, so tileAt gives nullptr.
    TileLayer square(dx, -10, 5, 3, 2, 16, 0);
    EXPECT_EQ(square.tileHeight, 16);
    EXPECT_EQ(logRecord.lines.back(), "New 3x2 tile layer, (-10,5)-(37,36), tile size 16x16.");
    EXPECT_EQ(square.tileAt(2, 1), nullptr);
}

// With parallaxX 0, scrollX has no effect (777 and -300 give the same rows as 0), while scrollY 50
// lifts the top from 120 to 70.
TEST_F(TileLayerTest, SkyMovesOnlyVertically) {
    TileLayer layer(dx, 0, 120, 1, 1, 640, 240);
    layer.parallaxX = 0.0;
    layer.setAll(sky->getSurf(0));
    struct Case {
        int32_t scrollX;
        int32_t scrollY;
        int top;  // screen row of the sky's first row
    };
    for (const Case& c :
         {Case{0, 0, 120}, Case{0, 50, 70}, Case{777, 50, 70}, Case{-300, 0, 120}}) {
        dx->scrollX = c.scrollX;
        dx->scrollY = c.scrollY;
        drawAndShow(layer);
        for (int x : {0, 320, 639}) {
            EXPECT_EQ(shown(x, c.top - 1), kBackground) << c.scrollX << "," << c.scrollY;
            EXPECT_EQ(codeOf(shown(x, c.top)), 0) << c.scrollX << "," << c.scrollY;
            EXPECT_EQ(codeOf(shown(x, c.top + 239)), 239) << c.scrollX << "," << c.scrollY;
        }
        // The row below the sky is checked only while it is still on the 480-line page: 120 + 240
        // = 360 and 70 + 240 = 310.
        if (c.top + 240 < 480) {
            EXPECT_EQ(shown(0, c.top + 240), kBackground);
        }
    }
}

// -6400 mod 540 is 80, since 12 * 540 = 6480, so copies land at -460, 80 and 620 and cover the
// whole width; at x = 80, (80 + 460) mod 540 = 0.
TEST_F(TileLayerTest, SeaWrapsSidewaysFromItsOrigin) {
    TileLayer layer(dx, -6400, 360, 1, 1, 540, 120);
    layer.wrapX = true;
    layer.setAll(sea->getSurf(0));
    dx->scrollX = 0;
    dx->scrollY = 0;
    drawAndShow(layer);
    // Drawn at x -460, 80 and 620: page column x shows image column (x + 460) mod 540.
    for (int x = 0; x < 640; ++x) {
        ASSERT_EQ(codeOf(shown(x, 360)), (x + 460) % 540) << "x " << x;
        ASSERT_EQ(codeOf(shown(x, 479)), (x + 460) % 540) << "x " << x;
        ASSERT_EQ(shown(x, 359), kBackground) << "x " << x;
    }

    // Scrolling 100 right moves the origin to -6500, whose copies start at -20, so x 0 shows
    // column 20 and x 639 shows (639 + 20) mod 540 = 119, the same as (639 + 560) mod 540;
    // scrolling 60 down puts the sea at rows 300 to 419.
    dx->scrollX = 100;
    dx->scrollY = 60;
    drawAndShow(layer);
    EXPECT_EQ(codeOf(shown(0, 300)), 20);
    EXPECT_EQ(codeOf(shown(639, 419)), (639 + 560) % 540);
    EXPECT_EQ(shown(0, 420), kBackground);
}

// Cells are numbered row * 3 + col, tile 0 and tile 1 alternating. Wrapping takes the C++
// remainder, which keeps the sign, so with wrapX column 4 becomes 1 but -1 and -4 stay negative
// and fall back to outsideTile; (7, 5) with both wraps is (1, 1), cell 4.
TEST_F(TileLayerTest, TileAtWrapsByTheRemainderOnly) {
    TileLayer layer(dx, 0, 0, 3, 2, 100, 100);
    for (int i = 0; i < 6; ++i) {
        layer.cells[i] = tiles->getSurf(i % 2);
    }
    Surface* out = outside->getSurf(0);
    layer.outsideTile = out;
    struct Case {
        bool wrapX;
        bool wrapY;
        int32_t col;
        int32_t row;
        int cell;  // expected cell index, -1 for outsideTile
    };
    const Case cases[] = {
        {false, false, 4, 0, -1}, {true, false, 4, 0, 1},   {false, false, -1, 0, -1},
        {true, false, -1, 0, -1}, {true, false, -4, 1, -1}, {false, false, 2, 1, 5},
        {false, true, 2, 3, 5},   {false, true, 2, -1, -1}, {true, true, 7, 5, 4},
    };
    for (const Case& c : cases) {
        layer.wrapX = c.wrapX;
        layer.wrapY = c.wrapY;
        // A cell of -1 in the table stands for outsideTile.
        Surface* expected = c.cell < 0 ? out : layer.cells[c.cell];
        EXPECT_EQ(layer.tileAt(c.col, c.row), expected)
            << "wrap " << c.wrapX << c.wrapY << " cell " << c.col << "," << c.row;
    }
}

TEST_F(TileLayerTest, ViewportLeftOfTheOriginLeavesAStripUnpainted) {
    // Origin 30 right of and 20 below the viewport's corner: the first tile drawn is
    // column 0 at (30, 20); the outside tile before it is not drawn.
    TileLayer layer(dx, 30, 20, 2, 2, 100, 100);
    layer.setAll(tiles->getSurf(0));
    layer.outsideTile = outside->getSurf(0);
    layer.wrapX = true;
    drawAndShow(layer);
    // Left of and above the origin nothing is drawn, not even the outside tile.
    EXPECT_EQ(shown(29, 50), kBackground);
    EXPECT_EQ(shown(50, 19), kBackground);
    EXPECT_EQ(shown(30, 20), codePixel(1000));
    EXPECT_EQ(shown(229, 219), codePixel(1000));
    // Two columns of 100 starting at 30 end at 229, so x 230 is column 2, which wraps to column 0.
    EXPECT_EQ(shown(230, 50), codePixel(1000));  // wrapped column 0 again
    // Rows do not wrap, so row 2, starting at y 220, gives the outside tile.
    EXPECT_EQ(shown(50, 220), codePixel(1500));  // row 2 is outside
}

// holdFrames 2 keeps each tile for two updates: tile 0 twice, tile 1 twice, and then the link runs
// out, the cell becomes nullptr and the fifth page shows only the background.
TEST_F(TileLayerTest, TilesFollowTheirAnimationLinks) {
    tiles->setSequence(0, 0, -1);  // tile 0, tile 1, then nothing
    TileLayer layer(dx, 0, 0, 1, 1, 100, 100);
    layer.setAll(tiles->getSurf(0));
    layer.holdFrames = 2;
    const uint16_t expected[] = {codePixel(1000), codePixel(1000), codePixel(1001), codePixel(1001),
                                 kBackground};
    for (uint16_t pixel : expected) {
        drawAndShow(layer);
        EXPECT_EQ(shown(50, 50), pixel);
    }
    EXPECT_EQ(layer.cells[0], nullptr);
}

}  // namespace
