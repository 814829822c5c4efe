// Giving an action another key swaps it with whatever code had that key, so no key is lost and
// none stands for two codes; the game reads the design's codes from the bound keyboard, and a
// controller still drives the same actions.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

#include "game/BoundKeyboard.h"
#include "game/GamepadMapping.h"
#include "game/KeyBindings.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

// The codes the game sees with `held` down on the keyboard.
std::vector<int> seen(const KeyBindings& bindings, std::initializer_list<uint8_t> held) {
    std::array<uint8_t, 256> keyboard{};
    for (uint8_t code : held) {
        keyboard[code] = 0x80;
    }
    std::array<uint8_t, 256> game{};
    bindings.translate(keyboard.data(), game.data());
    std::vector<int> codes;
    for (int code = 0; code < 256; ++code) {
        if (game[code] != 0) {
            codes.push_back(code);
        }
    }
    return codes;
}

}  // namespace

TEST(KeyBindings, AGivenKeyIsSwappedNotLost) {
    KeyBindings keys;
    EXPECT_TRUE(keys.isDesigns());
    ASSERT_TRUE(keys.bind(0, 4, DIK_J));  // left fire on J
    EXPECT_EQ(keys.keyOf(0, 4), DIK_J);
    EXPECT_EQ(seen(keys, {DIK_J}), std::vector<int>{DIK_LSHIFT});
    EXPECT_EQ(seen(keys, {DIK_LSHIFT}), std::vector<int>{DIK_J});  // J's code kept a key

    // The right player's fire on J: the left player's fire takes the right's old key.
    ASSERT_TRUE(keys.bind(1, 4, DIK_J));
    EXPECT_EQ(keys.keyOf(1, 4), DIK_J);
    EXPECT_EQ(keys.keyOf(0, 4), DIK_RSHIFT);
    EXPECT_EQ(seen(keys, {DIK_J, DIK_RSHIFT}), (std::vector<int>{DIK_LSHIFT, DIK_RSHIFT}));

    // Whatever was given, every key stands for exactly one code.
    ASSERT_TRUE(keys.bind(0, 2, DIK_NUMPAD8));  // left up on the right player's up
    std::set<uint8_t> keysUsed;
    for (int code = 0; code < 256; ++code) {
        keysUsed.insert(keys.keyFor(static_cast<uint8_t>(code)));
    }
    EXPECT_EQ(keysUsed.size(), 256U);
    EXPECT_EQ(keys.keyOf(1, 2), DIK_W);

    // Keys that cannot be given, and actions that do not exist, change nothing.
    const KeyBindings before = keys;
    EXPECT_FALSE(keys.bind(0, 4, DIK_ESCAPE));
    EXPECT_FALSE(keys.bind(0, 4, DIK_F11));
    EXPECT_FALSE(keys.bind(2, 0, DIK_K));
    EXPECT_FALSE(keys.bind(0, KeyBindings::actionCount, DIK_K));
    EXPECT_EQ(keys, before);
}

TEST(KeyBindings, NamesReadBackInAnyCase) {
    for (int code = 0; code < 256; ++code) {
        const char* name = keyName(static_cast<uint8_t>(code));
        if (name != nullptr) {
            EXPECT_EQ(keyNamed(name), code) << name;
        }
    }
    EXPECT_EQ(keyNamed("left shift"), DIK_LSHIFT);
    EXPECT_EQ(keyNamed("KEYPAD 4"), DIK_NUMPAD4);
    EXPECT_FALSE(keyNamed("Escape"));
    EXPECT_FALSE(keyNamed(""));
}

TEST(KeyBindings, TheBoundKeyboardAndAControllerPressTheDesignsCodes) {
    KeyBindings keys;
    keys.bind(0, 4, DIK_J);
    keys.bind(0, 0, DIK_LSHIFT);  // left turn-left on the old fire key
    platform::HeadlessClock clock;
    auto raw = std::make_unique<platform::HeadlessKeyboard>(&clock);
    platform::HeadlessKeyboard& machine = *raw;
    machine.pads = platform::Gamepads(gamepadMapping(keys));
    machine.pads.connect(1);
    BoundKeyboard bound(std::move(raw), keys);
    auto down = [&bound] {
        uint8_t state[256];
        EXPECT_TRUE(bound.read(state));
        std::vector<int> codes;
        for (int code = 0; code < 256; ++code) {
            if ((state[code] & 0x80) != 0) {
                codes.push_back(code);
            }
        }
        return codes;
    };
    machine.press(DIK_J);
    EXPECT_EQ(down(), std::vector<int>{DIK_LSHIFT});
    machine.release(DIK_J);
    machine.pads.setButton(1, platform::PadButton::South, true);
    machine.pads.setButton(1, platform::PadButton::DPadLeft, true);
    EXPECT_EQ(down(), (std::vector<int>{DIK_A, DIK_LSHIFT}));
}
