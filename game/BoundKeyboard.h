// The keyboard as the game reads it under the player's key bindings: each read of the machine's
// keyboard is translated to the design's key codes. It sits right on the machine's keyboard,
// below a recording, so that a journal holds the design's codes.
#pragma once

#include <cstdint>
#include <memory>

#include "game/KeyBindings.h"
#include "platform/Platform.h"

class BoundKeyboard final : public platform::Keyboard {
public:
    BoundKeyboard(std::unique_ptr<platform::Keyboard> keyboard, const KeyBindings& bindings)
        : keyboard_(std::move(keyboard)), bindings_(bindings) {}

    bool read(uint8_t state[256]) override {
        uint8_t keys[256];
        if (!keyboard_->read(keys)) {
            return false;
        }
        bindings_.translate(keys, state);
        return true;
    }

private:
    std::unique_ptr<platform::Keyboard> keyboard_;
    KeyBindings bindings_;
};
