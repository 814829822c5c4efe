#include <gtest/gtest.h>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "tests/support/TestPlatform.h"

TEST(Device, WindowedTakesItsSizeFromTheClientArea) {
    TestPlatform tp;
    tp.display().setClientSize(500, 400);
    KorDX* dx = tp.device();
    EXPECT_EQ(dx->displayWidth, 500);
    EXPECT_EQ(dx->displayHeight, 400);
    EXPECT_EQ(dx->displayDepth, 16);
    EXPECT_TRUE(tp.display().modes.empty());  // no mode change in a window
    EXPECT_EQ(dx->backBuffer->width, 500);
    EXPECT_EQ(dx->frontSurface->height, 400);
    EXPECT_EQ(dx->viewport.right, 500);
    EXPECT_EQ(dx->viewport.bottom, 400);
}
