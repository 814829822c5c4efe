// Keys the platform layer keeps for itself: Alt+Enter and F11 switch between full screen and
// a window and must never look like a key press to the game (Enter starts a match from the
// menu). The filter works on the sampled 256-byte key state, the only view the game has.
#pragma once

#include <cstdint>

namespace platform {

class HotkeyFilter final {
public:
    static constexpr uint8_t kReturn = 0x1C;
    static constexpr uint8_t kKeypadEnter = 0x9C;
    static constexpr uint8_t kLeftAlt = 0x38;
    static constexpr uint8_t kRightAlt = 0xB8;
    static constexpr uint8_t kF11 = 0x57;

    // Clears the window keys from `state`. An Enter that went down with Alt held stays hidden
    // until it is let go, so letting go of Alt first does not turn it into a fresh press.
    void apply(uint8_t state[256]) {
        const bool alt = down(state, kLeftAlt) || down(state, kRightAlt);
        hideReturn_ = down(state, kReturn) && (hideReturn_ || alt);
        hideEnter_ = down(state, kKeypadEnter) && (hideEnter_ || alt);
        if (hideReturn_) {
            state[kReturn] = 0;
        }
        if (hideEnter_) {
            state[kKeypadEnter] = 0;
        }
        state[kF11] = 0;
    }

private:
    static bool down(const uint8_t state[256], uint8_t code) { return (state[code] & 0x80) != 0; }

    bool hideReturn_ = false;
    bool hideEnter_ = false;
};

}  // namespace platform
