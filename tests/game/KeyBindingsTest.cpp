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
#include "game/PadBindings.h"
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
    EXPECT_EQ(down(), (std::vector<int>{DIK_A, DIK_LSHIFT,
                                        platform::padButtonCode(0, platform::PadButton::DPadLeft),
                                        platform::padButtonCode(0, platform::PadButton::South)}));
}

// A button is given like a key: swapped with the action of that side that had it, Start,
// Back and the shoulders refused; the controller then presses the action's key with it,
// and the stick still steers.
TEST(PadBindings, AButtonIsASwapWithinItsSideAndTheControllerFollows) {
    using platform::PadButton;
    PadBindings pads;
    EXPECT_TRUE(pads.isDesigns());
    EXPECT_TRUE(pads.bind(0, 4, PadButton::West));  // left fire
    EXPECT_TRUE(pads.bind(0, 0, PadButton::West));  // left turn-left takes it: fire gets D-pad Left
    EXPECT_EQ(pads.buttonOf(0, 0), PadButton::West);
    EXPECT_EQ(pads.buttonOf(0, 4), PadButton::DPadLeft);
    EXPECT_EQ(pads.buttonOf(1, 0), PadButton::DPadLeft);  // the other side keeps its own
    for (PadButton refused : {PadButton::Start, PadButton::Back, PadButton::RightShoulder}) {
        EXPECT_FALSE(pads.bind(1, 4, refused));
    }
    EXPECT_FALSE(pads.bind(2, 0, PadButton::North));
    EXPECT_FALSE(pads.bind(0, 5, PadButton::North));
    EXPECT_EQ(pads.buttonOf(1, 4), PadButton::South);
    for (int b = 0; b < platform::kBindablePadButtons; ++b) {
        const char* name = padButtonName(static_cast<PadButton>(b));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(padButtonNamed(name), static_cast<PadButton>(b)) << name;
    }
    EXPECT_EQ(padButtonNamed("d-pad up"), PadButton::DPadUp);
    EXPECT_FALSE(padButtonNamed("Start"));

    platform::HeadlessClock clock;
    platform::HeadlessKeyboard machine(&clock);
    machine.pads = platform::Gamepads(gamepadMapping(KeyBindings{}, pads));
    machine.pads.connect(1);
    auto keys = [&machine] {
        uint8_t state[256];
        EXPECT_TRUE(machine.read(state));
        std::vector<int> codes;
        for (int code = 0; code < platform::kFirstPadCode; ++code) {
            if ((state[code] & 0x80) != 0) {
                codes.push_back(code);
            }
        }
        return codes;
    };
    machine.pads.setButton(1, PadButton::West, true);
    EXPECT_EQ(keys(), std::vector<int>{DIK_A});
    machine.pads.setButton(1, PadButton::West, false);
    machine.pads.setButton(1, PadButton::DPadLeft, true);
    EXPECT_EQ(keys(), std::vector<int>{DIK_LSHIFT});
    machine.pads.setButton(1, PadButton::DPadLeft, false);
    machine.pads.setAxis(1, platform::PadAxis::LeftX, -30000);
    EXPECT_EQ(keys(), std::vector<int>{DIK_A});
}
