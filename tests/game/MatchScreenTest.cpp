#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/graphics/SurfaceChain.h"
#include "tests/game/MatchFixture.h"

namespace {

class MatchScreenTest : public MatchFixture {
protected:
    // Whether every opaque pixel of `image`, placed by its hotspot at (x, y), shows on `page`.
    static bool shows(const std::vector<uint16_t>& page, const Surface& image, int x, int y) {
        for (int iy = 0; iy < image.height; ++iy) {
            for (int ix = 0; ix < image.width; ++ix) {
                const uint16_t p = image.pixels[static_cast<size_t>(iy) * image.width + ix];
                const int px = x - image.hotspotX + ix;
                const int py = y - image.hotspotY + iy;
                if (p != 0 && pixelOf(page, px, py) != p) {
                    return false;
                }
            }
        }
        return true;
    }
    // Whether columns [x, x + fill) of the gradient's top `height` rows show at (x0, y0).
    bool gradientAt(int x0, int y0, int fill, int height) {
        const Surface& g = *form().gradient;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < fill; ++x) {
                if (shown(x0 + x, y0 + y) != g.pixels[static_cast<size_t>(y) * g.width + x]) {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(MatchScreenTest, PhaseIntroShowsBothUnitsSideBySide) {
    display().keepAllPages = true;
    startMatch();
    const Surface& plane = *form().planeImages->getSurf(8);
    const Surface& cannon = *form().cannonImages->getSurf(16);
    bool found = false;
    for (const std::vector<uint16_t>& page : display().allPages) {
        if (pixelOf(page, 0, 0) == form().skyColour && shows(page, plane, 160, 240) &&
            shows(page, cannon, 480, 240)) {
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST_F(MatchScreenTest, StatusBarsShowHealthAndEnergyOfBothUnits) {
    startMatch();
    // Both units on the screen: no off-screen pictures beside the bars.
    unit(0).posX = 1200;
    unit(0).posY = 200;
    unit(0).energy = 39;  // 41 after two frames' regain
    unit(1).energy = 98;
    frames(2);  // the camera follows at the end of a frame: the second one is drawn by it
    ASSERT_TRUE(unit(1).isVisible());
    EXPECT_TRUE(gradientAt(15, 5, 100, 8));  // left health, full
    EXPECT_TRUE(gradientAt(15, 20, 41, 8));  // left energy
    EXPECT_FALSE(gradientAt(15, 20, 42, 8));
    EXPECT_TRUE(gradientAt(525, 5, 100, 8));   // right health
    EXPECT_TRUE(gradientAt(525, 20, 100, 8));  // right energy
    EXPECT_NE(shown(609, 33), 0xFFFF);

    // Off the screen the cannon is shown in a white frame below its bars.
    unit(0).posX = 200;
    frames(2);
    ASSERT_FALSE(unit(1).isVisible());
    EXPECT_EQ(shown(609, 33), 0xFFFF);
}

}  // namespace
