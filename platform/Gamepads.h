// Game controllers as extra hands on the keyboard. Each connected controller drives one side
// (the first the left player, the second the right) by holding down keys in the key state,
// so whatever reads keys works with a controller without knowing it exists. Which keys is
// the program's choice, handed over as a `GamepadKeys` table when the platform is assembled.
// Back ends feed this with button and axis changes; it holds no device and knows nothing of
// SDL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// The first eight buttons (the d-pad and the four face buttons, named by where they sit) are
// the ones a program may give a side's actions; Start, Back and the shoulder buttons keep one
// meaning, so that a controller can always find its way through the screens.
enum class PadButton {
    DPadLeft,
    DPadRight,
    DPadUp,
    DPadDown,
    South,
    East,
    West,
    North,
    Start,
    Back,
    LeftShoulder,
    RightShoulder,
    Count
};
enum class PadAxis { LeftX, LeftY, Count };

constexpr int kBindablePadButtons = 8;

// Besides the program's keys, a controller holds codes of its own in the key state, which no
// keyboard key uses: one per side and bindable button while it is held, and one per side
// while anything else of that controller is (Start, Back, a shoulder, the stick). They say
// which controller and which button were pressed, so a screen that gives a button to an
// action can tell, and a recording of the key state keeps it.
constexpr uint8_t kPadOtherCode = 0xEE;   // + side
constexpr uint8_t kPadButtonCode = 0xF0;  // + side * kBindablePadButtons + button
constexpr uint8_t kFirstPadCode = kPadOtherCode;

constexpr uint8_t padButtonCode(int side, PadButton button) {
    return static_cast<uint8_t>(kPadButtonCode + side * kBindablePadButtons +
                                static_cast<int>(button));
}
constexpr uint8_t padOtherCode(int side) {
    return static_cast<uint8_t>(kPadOtherCode + side);
}

// The keys the controllers press: per side one for each bindable button and one for each
// direction of the stick, and for either side the keys of Start (up to two, so that one
// button can mean "go" in one screen and something else in another), of Back and of the
// shoulder buttons. 0 presses none.
struct GamepadKeys {
    struct Side {
        std::array<uint8_t, kBindablePadButtons> buttons{};
        uint8_t stickLeft = 0;
        uint8_t stickRight = 0;
        uint8_t stickUp = 0;
        uint8_t stickDown = 0;
    };
    std::array<Side, 2> sides{};
    std::array<uint8_t, 2> start{};
    uint8_t back = 0;
    uint8_t shoulder = 0;
};

class Gamepads final {
public:
    static constexpr int kSides = 2;
    // A stick counts as pushed past this (out of 32767), well clear of a worn stick's drift.
    static constexpr int kDeadZone = 12000;

    // Without a table, controllers are tracked and hold only their own codes.
    Gamepads() = default;
    explicit Gamepads(const GamepadKeys& keys) : keys_(keys) {}

    // A new controller takes the lowest free side; with both taken it waits, and takes the
    // side the next unplugged controller leaves. Returns its side, or -1 while it waits.
    // Connecting an id already known changes nothing.
    int connect(int32_t id) {
        if (Pad* known = find(id)) {
            return known->side;
        }
        Pad pad;
        pad.id = id;
        pad.side = freeSide();
        pads_.push_back(pad);
        return pad.side;
    }

    // Forgets the controller; whatever it held is let go at the next read.
    void disconnect(int32_t id) {
        for (auto it = pads_.begin(); it != pads_.end(); ++it) {
            if (it->id != id) {
                continue;
            }
            const int side = it->side;
            pads_.erase(it);
            if (side >= 0) {
                // The longest-waiting controller takes over the side (pads_ is in plug order).
                for (Pad& pad : pads_) {
                    if (pad.side < 0) {
                        pad.side = side;
                        pad.buttons.fill(false);
                        pad.axes.fill(0);
                        break;
                    }
                }
            }
            return;
        }
    }

    void setButton(int32_t id, PadButton button, bool down) {
        if (Pad* pad = find(id)) {
            pad->buttons[static_cast<std::size_t>(button)] = down;
        }
    }

    // value in -32768..32767; negative is left (x) or up (y).
    void setAxis(int32_t id, PadAxis axis, int value) {
        if (Pad* pad = find(id)) {
            pad->axes[static_cast<std::size_t>(axis)] = value;
        }
    }

    // The side a controller drives, -1 for an unknown or waiting one.
    int sideOf(int32_t id) const {
        for (const Pad& pad : pads_) {
            if (pad.id == id) {
                return pad.side;
            }
        }
        return -1;
    }

    std::size_t count() const { return pads_.size(); }

    // Sets bit 7 of every key a controller holds, and of its own codes; keys the keyboard
    // holds stay held.
    void apply(uint8_t state[256]) const {
        for (const Pad& pad : pads_) {
            if (pad.side < 0) {
                continue;
            }
            const GamepadKeys::Side& keys = keys_.sides[static_cast<std::size_t>(pad.side)];
            for (int b = 0; b < kBindablePadButtons; ++b) {
                const bool held = pad.held(static_cast<PadButton>(b));
                press(state, keys.buttons[static_cast<std::size_t>(b)], held);
                press(state, padButtonCode(pad.side, static_cast<PadButton>(b)), held);
            }
            const int x = pad.axes[static_cast<std::size_t>(PadAxis::LeftX)];
            const int y = pad.axes[static_cast<std::size_t>(PadAxis::LeftY)];
            press(state, keys.stickLeft, x < -kDeadZone);
            press(state, keys.stickRight, x > kDeadZone);
            press(state, keys.stickUp, y < -kDeadZone);
            press(state, keys.stickDown, y > kDeadZone);
            for (uint8_t key : keys_.start) {
                press(state, key, pad.held(PadButton::Start));
            }
            press(state, keys_.back, pad.held(PadButton::Back));
            const bool shoulder =
                pad.held(PadButton::LeftShoulder) || pad.held(PadButton::RightShoulder);
            press(state, keys_.shoulder, shoulder);
            const bool other = pad.held(PadButton::Start) || pad.held(PadButton::Back) ||
                               shoulder || x < -kDeadZone || x > kDeadZone || y < -kDeadZone ||
                               y > kDeadZone;
            press(state, padOtherCode(pad.side), other);
        }
    }

private:
    struct Pad {
        int32_t id = 0;
        int side = -1;
        std::array<bool, static_cast<std::size_t>(PadButton::Count)> buttons{};
        std::array<int, static_cast<std::size_t>(PadAxis::Count)> axes{};
        bool held(PadButton button) const { return buttons[static_cast<std::size_t>(button)]; }
    };

    static void press(uint8_t state[256], uint8_t code, bool down) {
        if (down && code != 0) {
            state[code] |= 0x80;
        }
    }

    Pad* find(int32_t id) {
        for (Pad& pad : pads_) {
            if (pad.id == id) {
                return &pad;
            }
        }
        return nullptr;
    }

    int freeSide() const {
        for (int side = 0; side < kSides; ++side) {
            bool taken = false;
            for (const Pad& pad : pads_) {
                taken = taken || pad.side == side;
            }
            if (!taken) {
                return side;
            }
        }
        return -1;
    }

    GamepadKeys keys_;
    std::vector<Pad> pads_;  // in plug order
};

}  // namespace platform
