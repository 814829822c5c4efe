// Simulated controllers through the headless keyboard: with the game's table, what they hold
// shows up in the key state as the side's first keys beside the controller's own codes, and
// lets go when released or unplugged; the keys themselves are whatever table the platform was
// given.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/GamepadMapping.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"

namespace {

using platform::PadAxis;
using platform::PadButton;

class Gamepads : public ::testing::Test {
protected:
    platform::HeadlessClock clock;
    platform::HeadlessKeyboard keyboard{&clock};

    void SetUp() override { keyboard.pads = platform::Gamepads(gamepadMapping()); }

    std::vector<int> down() {
        uint8_t state[256];
        EXPECT_TRUE(keyboard.read(state));
        std::vector<int> codes;
        for (int code = 0; code < 256; ++code) {
            if ((state[code] & 0x80) != 0) {
                codes.push_back(code);
            }
        }
        return codes;
    }
};

struct Control {
    const char* name;
    bool isAxis;
    PadButton button;
    PadAxis axis;
    int value;
    uint8_t left;   // key for side 0
    uint8_t right;  // key for side 1
    uint8_t also;   // a key it presses for either side besides, 0 for none
};

const Control kControls[] = {
    {"d-pad left", false, PadButton::DPadLeft, PadAxis::LeftX, 0, DIK_A, DIK_NUMPAD4, 0},
    {"d-pad right", false, PadButton::DPadRight, PadAxis::LeftX, 0, DIK_D, DIK_NUMPAD6, 0},
    {"d-pad up", false, PadButton::DPadUp, PadAxis::LeftX, 0, DIK_W, DIK_NUMPAD8, 0},
    {"d-pad down", false, PadButton::DPadDown, PadAxis::LeftX, 0, DIK_X, DIK_NUMPAD2, 0},
    {"south", false, PadButton::South, PadAxis::LeftX, 0, DIK_LSHIFT, DIK_RSHIFT, 0},
    {"start", false, PadButton::Start, PadAxis::LeftX, 0, DIK_RETURN, DIK_RETURN, DIK_P},
    {"back", false, PadButton::Back, PadAxis::LeftX, 0, DIK_ESCAPE, DIK_ESCAPE, 0},
    {"stick left", true, PadButton::Count, PadAxis::LeftX, -32768, DIK_A, DIK_NUMPAD4, 0},
    {"stick right", true, PadButton::Count, PadAxis::LeftX, 32767, DIK_D, DIK_NUMPAD6, 0},
    {"stick up", true, PadButton::Count, PadAxis::LeftY, -20000, DIK_W, DIK_NUMPAD8, 0},
    {"stick down", true, PadButton::Count, PadAxis::LeftY, 20000, DIK_X, DIK_NUMPAD2, 0},
    {"shoulder", false, PadButton::RightShoulder, PadAxis::LeftX, 0, DIK_F2, DIK_F2, 0},
    {"east, given nothing", false, PadButton::East, PadAxis::LeftX, 0, 0, 0, 0},
};

// The controller's own code for a control on `side`.
int ownCode(const Control& c, int side) {
    if (!c.isAxis && static_cast<int>(c.button) < platform::kBindablePadButtons) {
        return platform::padButtonCode(side, c.button);
    }
    return platform::padOtherCode(side);
}

void set(platform::Gamepads& pads, int id, const Control& c, bool on) {
    if (c.isAxis) {
        pads.setAxis(id, c.axis, on ? c.value : 0);
    } else {
        pads.setButton(id, c.button, on);
    }
}

}  // namespace

TEST_F(Gamepads, EachControlHoldsItsSidesKeyAndLetsGo) {
    EXPECT_EQ(keyboard.pads.connect(7), 0);
    EXPECT_EQ(keyboard.pads.connect(9), 1);
    for (const Control& c : kControls) {
        for (int id : {7, 9}) {
            SCOPED_TRACE(testing::Message() << c.name << " on controller " << id);
            set(keyboard.pads, id, c, true);
            std::vector<int> held{ownCode(c, id == 7 ? 0 : 1)};
            for (int key : {id == 7 ? c.left : c.right, c.also}) {
                if (key != 0) {
                    held.push_back(key);
                }
            }
            std::sort(held.begin(), held.end());  // the key codes come in order
            EXPECT_EQ(down(), held);
            set(keyboard.pads, id, c, false);
            EXPECT_TRUE(down().empty());
        }
    }
}

TEST_F(Gamepads, SmallStickMovesAreIgnoredAndKeyboardKeysStay) {
    keyboard.pads.connect(1);
    keyboard.pads.setAxis(1, PadAxis::LeftX, 8000);
    keyboard.pads.setAxis(1, PadAxis::LeftY, -8000);
    EXPECT_TRUE(down().empty());

    keyboard.press(DIK_D);
    keyboard.pads.setButton(1, PadButton::South, true);
    EXPECT_EQ(down(),
              (std::vector<int>{DIK_D, DIK_LSHIFT, platform::padButtonCode(0, PadButton::South)}));
    keyboard.pads.setButton(1, PadButton::South, false);
    EXPECT_EQ(down(), std::vector<int>{DIK_D});  // the pad never clears a key it did not set
}

TEST_F(Gamepads, UnpluggingReleasesItsKeysAndFreesItsSide) {
    keyboard.pads.connect(1);
    keyboard.pads.connect(2);
    EXPECT_EQ(keyboard.pads.connect(3), -1);  // both sides taken: it waits
    keyboard.pads.setButton(1, PadButton::DPadLeft, true);
    keyboard.pads.setButton(2, PadButton::DPadRight, true);
    keyboard.pads.setButton(3, PadButton::South, true);  // waiting: drives nothing
    EXPECT_EQ(down(),
              (std::vector<int>{DIK_A, DIK_NUMPAD6, platform::padButtonCode(0, PadButton::DPadLeft),
                                platform::padButtonCode(1, PadButton::DPadRight)}));

    keyboard.pads.disconnect(1);
    // The right player keeps the right side; the waiting controller takes the left, with
    // nothing held until it reports its buttons again.
    EXPECT_EQ(keyboard.pads.sideOf(2), 1);
    EXPECT_EQ(keyboard.pads.sideOf(3), 0);
    EXPECT_EQ(down(),
              (std::vector<int>{DIK_NUMPAD6, platform::padButtonCode(1, PadButton::DPadRight)}));

    keyboard.pads.disconnect(2);
    keyboard.pads.disconnect(3);
    EXPECT_TRUE(down().empty());
    EXPECT_EQ(keyboard.pads.connect(4), 0);  // a fresh controller after all left: left player
    EXPECT_EQ(keyboard.pads.connect(4), 0);  // plugged twice: still one controller
    EXPECT_EQ(keyboard.pads.count(), 1U);
}

TEST_F(Gamepads, ControllersPressTheKeysOfTheTableTheyWereGiven) {
    platform::GamepadKeys table;
    table.sides[1].buttons[static_cast<std::size_t>(PadButton::North)] = DIK_SPACE;
    table.sides[1].stickRight = DIK_J;  // the stick ends up pushed right
    table.back = DIK_Q;  // start and every other control left at 0: they press nothing
    keyboard.pads = platform::Gamepads(table);
    keyboard.pads.connect(1);
    keyboard.pads.connect(2);
    for (int id : {1, 2}) {
        for (const Control& c : kControls) {
            set(keyboard.pads, id, c, true);
        }
        keyboard.pads.setButton(id, PadButton::North, true);
    }
    auto keys = [this] {
        std::vector<int> codes = down();
        std::erase_if(codes, [](int code) { return code >= platform::kFirstPadCode; });
        return codes;
    };
    EXPECT_EQ(keys(), (std::vector<int>{DIK_Q, DIK_J, DIK_SPACE}));

    keyboard.pads = platform::Gamepads();  // no table at all: only the controller's own codes
    keyboard.pads.connect(1);
    for (const Control& c : kControls) {
        set(keyboard.pads, 1, c, true);
    }
    EXPECT_TRUE(keys().empty());
    EXPECT_FALSE(down().empty());
}
