/*
 * Tests Sprite drawing, visibility, collision, hit areas, animation and blit effects on the
 * headless device. The fixture loads single-colour images of chosen sizes, each marked with its
 * own codePixel value, into SurfaceChains; setAnchor(0) moves the hotspot of three of them to the
 * top-left, and the rest keep the image centre as their hotspot, as the hit-area test shows.
 * backUntouched checks that a call drew nothing at all.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/graphics/Sprite.h"
#include "engine/graphics/SurfaceChain.h"
#include "tests/graphics/GraphicsTestPack.h"

using gfxtest::codePixel;
using gfxtest::makeBmp;
using gfxtest::solidBmp;

namespace {

constexpr uint16_t kBackground = 0x0841;

class SpriteTest : public gfxtest::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        gfxtest::PackFiles files;
        files.emplace_back("gfx/wide50_0.bmp", solidBmp(50, 10, codePixel(1)));
        files.emplace_back("gfx/wide800_0.bmp", solidBmp(800, 10, codePixel(2)));
        files.emplace_back("gfx/box20_0.bmp", solidBmp(20, 20, codePixel(3)));
        files.emplace_back("gfx/box21_0.bmp", solidBmp(21, 21, codePixel(4)));
        // Left half code 5, right half code 6: shows a mirror.
        files.emplace_back("gfx/halves_0.bmp",
                           makeBmp(8, 4, [](int x, int) { return codePixel(x < 4 ? 5 : 6); }));
        for (int i = 0; i < 3; ++i) {
            files.emplace_back("gfx/anim_" + std::to_string(i) + ".bmp",
                               solidBmp(4, 4, codePixel(10 + i)));
        }
        usePack(files);
        wide50 = std::make_unique<SurfaceChain>(dx, "gfx/wide50");
        wide800 = std::make_unique<SurfaceChain>(dx, "gfx/wide800");
        box20 = std::make_unique<SurfaceChain>(dx, "gfx/box20");
        box21 = std::make_unique<SurfaceChain>(dx, "gfx/box21");
        halves = std::make_unique<SurfaceChain>(dx, "gfx/halves");
        anim = std::make_unique<SurfaceChain>(dx, "gfx/anim");
        wide50->setAnchor(0);
        halves->setAnchor(0);
        anim->setAnchor(0);
        clearBack(kBackground);
    }

    // Whether the whole back buffer still holds the background.
    bool backUntouched() const {
        for (uint16_t p : dx->backBuffer->pixels) {
            if (p != kBackground) {
                return false;
            }
        }
        return true;
    }

    std::unique_ptr<SurfaceChain> wide50, wide800, box20, box21, halves, anim;
};

TEST_F(SpriteTest, WorldSpriteDrawsRelativeToTheCamera) {
    dx->scrollX = 1000;
    dx->scrollY = 20;
    // Screen position is world position minus scroll, (1000 - 1000, 120 - 20) = (0, 100), and
    // anchor 0 puts the image's top-left there.
    Sprite sprite(dx, 1000, 120, wide50->getSurf(0));
    sprite.update();
    EXPECT_EQ(back(0, 100), codePixel(1));
    EXPECT_EQ(back(49, 109), codePixel(1));
    EXPECT_EQ(back(50, 100), kBackground);
    EXPECT_EQ(back(0, 99), kBackground);

    clearBack(kBackground);
    sprite.screenFixed = true;  // the same numbers as screen coordinates: off the display
    EXPECT_FALSE(sprite.isVisible());
    sprite.update();
    EXPECT_TRUE(backUntouched());
}

TEST_F(SpriteTest, VisibilityLooksAtTheLeftEdgeAndTheColumnAfterTheRightEdge) {
    struct Case {
        int32_t x;
        int32_t y;
        bool wide;
        bool visible;
    };
    // With anchor 0 a 50-wide sprite at x spans x to x + 49 and is visible when x or x + 50 falls
    // in 0 to 639, so -50 is visible through column 0 and -51 is not; rows work the same with
    // height 10. The 800-wide one is centred, so -80 and 720 are both off the display.
    const Case cases[] = {
        {-50, 100, false, true},  // right-edge column 0 is on the display
        {-51, 100, false, false}, {590, 100, false, true}, {639, 100, false, true},
        {640, 100, false, false}, {100, -10, false, true}, {100, -11, false, false},
        {100, 480, false, false}, {320, 100, true, false},  // 800 wide, centred: overhangs both
                                                            // edges
    };
    for (const Case& c : cases) {
        Sprite sprite(dx, c.x, c.y, c.wide ? wide800->getSurf(0) : wide50->getSurf(0));
        sprite.screenFixed = true;
        EXPECT_EQ(sprite.isVisible(), c.visible) << c.x << "," << c.y;
        if (c.wide || c.x == -50) {
            // Neither draws anything that shows: the wide one is skipped, the other lies
            // wholly left of column 0.
            sprite.update();
            EXPECT_TRUE(backUntouched()) << c.x << "," << c.y;
        }
    }
    // A sprite without a surface is never on screen, and updating it neither draws nor marks it
    // dead.
    Sprite empty(dx, 100, 100, nullptr);
    EXPECT_FALSE(empty.onScreenX());
    EXPECT_FALSE(empty.onScreenY());
    empty.update();
    EXPECT_FALSE(empty.dead);
}

TEST_F(SpriteTest, CollisionIsAStrictCircleTestAfterABoxTest) {
    struct Case {
        int32_t dx;
        int32_t dy;
        bool hit;
    };
    // Each box20 sprite has radius 10, so the circles touch at distance 20; a hit needs d²
    // strictly below 400, hence (20, 0) misses and (14, 14) at 392 hits, while (15, 15) overlaps
    // as boxes but fails the circle at 450.
    const Case cases[] = {
        {20, 0, false},                   // d² 400 = R²
        {19, 0, true},   {14, 14, true},  // 392 < 400
        {15, 15, false}, {0, 21, false},  // boxes apart
        {0, 0, true},
    };
    for (const Case& c : cases) {
        Sprite a(dx, 100, 100, box20->getSurf(0));
        Sprite b(dx, 100 + c.dx, 100 + c.dy, box20->getSurf(0));
        EXPECT_EQ(a.collides(b), c.hit) << c.dx << "," << c.dy;
        // Collision gives the same answer in both directions for every case.
        EXPECT_EQ(b.collides(a), c.hit) << c.dx << "," << c.dy;
    }
    Sprite a(dx, 100, 100, box20->getSurf(0));
    Sprite empty(dx, 100, 100, nullptr);
    // A missing surface on either side means no collision.
    EXPECT_FALSE(a.collides(empty));
    EXPECT_FALSE(empty.collides(a));
}

TEST_F(SpriteTest, HitAreaScalesTheTruncatedHalfSize) {
    box21->setHitScale(0.9);
    int32_t cx = 0, cy = 0, rx = 0, ry = 0;
    Surface* s = box21->getSurf(0);  // hotspot (10, 10)
    // Half size 21 / 2 truncates to 10 and scales by 0.9 to 9; the centre is the sprite position
    // because the hotspot sits at the image centre.
    s->hitArea(100, 50, cx, cy, rx, ry);
    EXPECT_EQ(cx, 100);
    EXPECT_EQ(cy, 50);
    EXPECT_EQ(rx, 9);
    EXPECT_EQ(ry, 9);
    s->setAnchor(0);
    // With anchor 0 the hotspot is the top-left, so the centre shifts by the half size to (110,
    // 60).
    s->hitArea(100, 50, cx, cy, rx, ry);
    EXPECT_EQ(cx, 110);
    EXPECT_EQ(cy, 60);
}

TEST_F(SpriteTest, OneShotAnimationEndsInTheUpdateThatDrawsItsLastImage) {
    anim->setSequence(0, 0, -1);
    Sprite sprite(dx, 10, 10, anim->getSurf(0));
    sprite.screenFixed = true;
    for (int i = 0; i < 3; ++i) {
        // The sprite dies in the third update, the one that draws image 2, and not in a later one.
        EXPECT_FALSE(sprite.dead);
        sprite.update();
        EXPECT_EQ(back(10, 10), codePixel(10 + i)) << "update " << i;
    }
    EXPECT_TRUE(sprite.dead);
}

TEST_F(SpriteTest, AnimationRunsOffTheDisplayToo) {
    anim->setSequence(0, 0, -1);
    Sprite sprite(dx, -500, 10, anim->getSurf(0));
    sprite.screenFixed = true;
    // Off the display the image still advances each update and the sprite still dies after three,
    // while nothing is drawn.
    sprite.update();
    EXPECT_EQ(sprite.surface, anim->getSurf(1));
    sprite.update();
    sprite.update();
    EXPECT_TRUE(sprite.dead);
    EXPECT_TRUE(backUntouched());
}

TEST_F(SpriteTest, MirrorAndScaleReachTheBlit) {
    Sprite sprite(dx, 100, 100, halves->getSurf(0));
    sprite.screenFixed = true;
    sprite.fx.dwDDFX = DDBLTFX_MIRRORLEFTRIGHT;
    // Mirroring left to right puts the right half's code 6 at the left edge.
    sprite.update();
    EXPECT_EQ(back(100, 100), codePixel(6));
    EXPECT_EQ(back(107, 100), codePixel(5));

    clearBack(kBackground);
    sprite.fx.dwDDFX = 0;
    // Scale 2 doubles the 8 x 4 image to 16 x 8, covering columns 100 to 115 and rows 100 to 107.
    sprite.scale = 2.0;
    sprite.update();
    EXPECT_EQ(back(100, 100), codePixel(5));
    EXPECT_EQ(back(115, 107), codePixel(6));
    EXPECT_EQ(back(116, 100), kBackground);
    EXPECT_EQ(back(100, 108), kBackground);
}

TEST_F(SpriteTest, DebugLevelAboveOneOutlinesTheHitArea) {
    Surface* s = box20->getSurf(0);  // hit box (90, 90)-(110, 110) around the centre
    Sprite sprite(dx, 100, 100, s);
    sprite.screenFixed = true;
    dx->debugLevel = 1;
    sprite.update();
    EXPECT_EQ(back(100, 110), kBackground);

    // At level 2 the hit box is outlined in white over the image, its right and bottom edges at
    // 109, one inside the exclusive bound 110.
    dx->debugLevel = 2;
    sprite.update();
    EXPECT_EQ(back(100, 90), 0xFFFF);   // top edge, drawn over the image
    EXPECT_EQ(back(90, 100), 0xFFFF);   // left edge
    EXPECT_EQ(back(109, 100), 0xFFFF);  // right edge (right exclusive)
    EXPECT_EQ(back(100, 109), 0xFFFF);  // bottom edge
    EXPECT_EQ(back(110, 100), kBackground);
    EXPECT_NE(back(90, 90), 0xFFFF);  // rounded corner
}

}  // namespace
