// The SDL back end under SDL's dummy video driver: the window opens, pages are shown, the
// keyboard reads, and the key map covers the keys the game reads. The real-window checks
// need a display and live with the Xvfb runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "engine/core/FrameTimer.h"
#include "platform/KeyCodes.h"
#include "platform/sdl/SdlKeyMap.h"
#include "platform/sdl/SdlPlatform.h"

namespace {

// USB HID usage numbers, which SDL's scancodes are.
constexpr int kHidA = 4, kHidD = 7, kHidW = 26, kHidX = 27, kHidY = 28;
constexpr int kHidReturn = 40, kHidEscape = 41;
constexpr int kHidRight = 79, kHidLeft = 80, kHidDown = 81, kHidUp = 82;
constexpr int kHidKp2 = 90, kHidKp4 = 92, kHidKp6 = 94, kHidKp8 = 96;
constexpr int kHidLShift = 225, kHidRShift = 229;

class SdlBackend : public ::testing::Test {
protected:
    // The dummy driver unless the caller chose one (SDL_VIDEODRIVER=x11 under Xvfb, say).
    static void SetUpTestSuite() { setenv("SDL_VIDEODRIVER", "dummy", 0); }
};

}  // namespace

TEST_F(SdlBackend, MapsEveryKeyTheGameReads) {
    struct Key {
        int scancode;
        uint8_t code;
    };
    const Key keys[] = {
        {kHidEscape, DIK_ESCAPE}, {kHidY, DIK_Y},           {kHidReturn, DIK_RETURN},
        {kHidW, DIK_W},           {kHidX, DIK_X},           {kHidA, DIK_A},
        {kHidD, DIK_D},           {kHidLShift, DIK_LSHIFT}, {kHidKp8, DIK_NUMPAD8},
        {kHidKp2, DIK_NUMPAD2},   {kHidKp4, DIK_NUMPAD4},   {kHidKp6, DIK_NUMPAD6},
        {kHidUp, DIK_UP},         {kHidDown, DIK_DOWN},     {kHidLeft, DIK_LEFT},
        {kHidRight, DIK_RIGHT},   {kHidRShift, DIK_RSHIFT},
    };
    for (const Key& key : keys) {
        EXPECT_EQ(platform::dikFromScancode(key.scancode), key.code) << key.scancode;
    }
    EXPECT_EQ(platform::dikFromScancode(0), 0);  // SDL's "unknown" has no code
}

TEST_F(SdlBackend, NoTwoKeysShareACode) {
    std::set<uint8_t> seen;
    int mapped = 0;
    for (int scancode = 0; scancode < 512; ++scancode) {
        const uint8_t code = platform::dikFromScancode(scancode);
        if (code != 0) {
            ++mapped;
            EXPECT_TRUE(seen.insert(code).second) << "scancode " << scancode;
        }
    }
    EXPECT_GE(mapped, 104);  // a full standard keyboard at least
}

TEST_F(SdlBackend, OpensShowsPagesAndReadsTheKeyboardOnTheDummyDriver) {
    platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
    uint8_t keys[256];
    EXPECT_FALSE(machine.keyboard->read(keys));  // no window, no keyboard

    platform::WindowSpec windowSpec;
    windowSpec.caption = "test";
    windowSpec.fullScreen = false;
    std::string error;
    ASSERT_EQ(machine.display->open(windowSpec, error), platform::kOk) << error;
    EXPECT_EQ(machine.display->setMode(640, 480, 16), platform::kOk);
    EXPECT_EQ(machine.display->setMode(640, 480, 32), platform::kInvalidMode);

    int width = 0, height = 0;
    machine.display->clientSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);

    std::vector<uint16_t> page(640 * 480, 0xF800);
    EXPECT_EQ(machine.display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    EXPECT_EQ(machine.display->restore(), platform::kOk);
    EXPECT_EQ(machine.display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    EXPECT_NE(machine.display->present(page.data(), 640, 480, 100), platform::kOk);

    ASSERT_TRUE(machine.keyboard->read(keys));
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(keys[code] & 0x80, 0) << code;
    }
    machine.display->leaveFullScreen();
    machine.display->close();
}

TEST_F(SdlBackend, ClockCountsAndSleeps) {
    platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
    ASSERT_GT(machine.clock->frequency(), 0U);
    const uint64_t before = machine.clock->counter();
    machine.clock->sleepMs(3);
    const uint64_t after = machine.clock->counter();
    EXPECT_GE((after - before) * 1000 / machine.clock->frequency(), 2U);

    // Frame pacing sleeps to a tick, never waking before it.
    for (uint64_t micros : {1, 250, 2500}) {
        const uint64_t deadline =
            machine.clock->counter() + micros * machine.clock->frequency() / 1000000;
        machine.clock->sleepUntil(deadline);
        EXPECT_GE(machine.clock->counter(), deadline) << micros;
    }
}

TEST_F(SdlBackend, FullScreenShowsPagesAndLeavesForTheDialog) {
    platform::Platform machine = platform::makeSdlPlatform(platform::GamepadKeys{});
    platform::WindowSpec windowSpec;
    windowSpec.caption = "test";
    windowSpec.fullScreen = true;
    std::string error;
    ASSERT_EQ(machine.display->open(windowSpec, error), platform::kOk) << error;
    ASSERT_EQ(machine.display->setMode(640, 480, 16), platform::kOk);
    std::vector<uint16_t> page(640 * 480, 0x07E0);
    EXPECT_EQ(machine.display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    machine.display->leaveFullScreen();
    EXPECT_EQ(machine.display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
    // Opening again (as a mode change after a lost surface does) keeps the one window.
    ASSERT_EQ(machine.display->open(windowSpec, error), platform::kOk) << error;
    EXPECT_EQ(machine.display->present(page.data(), 640, 480, 640 * 2), platform::kOk);
}
