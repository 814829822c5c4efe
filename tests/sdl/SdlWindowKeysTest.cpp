// Alt+Enter and F11 on the SDL back end under the dummy driver: they switch between full
// screen and a window, the page keeps whole-factor scaling, and the key state stays clean.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

// USB HID usage numbers, which SDL's scancodes are.
constexpr int kHidReturn = 40, kHidF11 = 68;

class SdlWindowKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
};

}  // namespace

TEST_F(SdlWindowKeys, AltEnterAndF11SwitchFullScreenAndAWindow) {
    platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
    auto* display = static_cast<platform::SdlDisplay*>(machine.display.get());
    platform::WindowSpec windowSpec;
    windowSpec.caption = "test";
    std::string error;
    ASSERT_EQ(display->open(windowSpec, error), platform::kOk) << error;
    ASSERT_TRUE(display->isFullScreen());

    int events = 0;
    const auto sink = [&events](platform::WindowEvent) { ++events; };
    platform::SdlDisplay::postKeyDown(kHidReturn, true);
    display->pumpEvents(sink);
    EXPECT_FALSE(display->isFullScreen());
    int width = 0, height = 0;
    display->clientSize(width, height);
    EXPECT_EQ(width % 640, 0);  // a whole multiple of the page
    EXPECT_EQ(width * 3, height * 4);

    // Enter without Alt is the game's business.
    platform::SdlDisplay::postKeyDown(kHidReturn, false);
    display->pumpEvents(sink);
    EXPECT_FALSE(display->isFullScreen());

    platform::SdlDisplay::postKeyDown(kHidF11, false);
    display->pumpEvents(sink);
    EXPECT_TRUE(display->isFullScreen());

    // A re-open, as after a lost surface, keeps what the player chose.
    platform::SdlDisplay::postKeyDown(kHidF11, false);
    display->pumpEvents(sink);
    ASSERT_EQ(display->open(windowSpec, error), platform::kOk) << error;
    EXPECT_FALSE(display->isFullScreen());

    std::vector<uint16_t> page(640 * 480, 0x001F);
    EXPECT_EQ(display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    const platform::PictureRect rect = display->pictureRect(640, 480);
    EXPECT_GE(rect.factor, 1);

    uint8_t keys[256];
    ASSERT_TRUE(machine.keyboard->read(keys));
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(keys[code] & 0x80, 0) << code;
    }
    display->close();
}
