// Keys the platform layer keeps for itself: Alt+Enter and F11 switch between full screen and
// a window and must never look like a key press to the game (Enter starts a match from the
// menu). The filter works on the sampled 256-byte key state, the only view the game has.
#pragma once

#include <cstdint>

#include "platform/KeyCodes.h"

namespace platform {

class HotkeyFilter final {
public:
    // Clears the window keys from `state`. An Enter that went down with Alt held stays hidden
    // until it is let go, so letting go of Alt first does not turn it into a fresh press.
    void apply(uint8_t state[256]) {
        const bool alt = down(state, DIK_LMENU) || down(state, DIK_RMENU);
        hideReturn_ = down(state, DIK_RETURN) && (hideReturn_ || alt);
        hideEnter_ = down(state, DIK_NUMPADENTER) && (hideEnter_ || alt);
        if (hideReturn_) {
            state[DIK_RETURN] = 0;
        }
        if (hideEnter_) {
            state[DIK_NUMPADENTER] = 0;
        }
        state[DIK_F11] = 0;
    }

private:
    static bool down(const uint8_t state[256], uint8_t code) { return (state[code] & 0x80) != 0; }

    bool hideReturn_ = false;
    bool hideEnter_ = false;
};

}  // namespace platform
