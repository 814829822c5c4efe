#include "engine/media/KorInput.h"

#include <cstring>

#include "engine/core/KorDX.h"
#include "platform/Platform.h"

KorInput::KorInput(KorDX* device, uint32_t devices) : KorBase(device) {
    keyboardSelected = (devices & kKeyboard) != 0;
    mouseSelected = (devices & kMouse) != 0;
    if (keyboardSelected && owner->platform().keyboard == nullptr) {
        owner->fail("Input::Input()", "Cannot create keyboard device", DDERR_GENERIC);
    }
    // The platform offers no pointer device: the game never asks for one, and a caller that
    // does is told so plainly instead of reading a mouse that never moves.
    if (mouseSelected) {
        owner->fail("Input::Input()", "Cannot create mouse device",
                    static_cast<int32_t>(0x80004001U));
    }
    std::memset(keys, 0, sizeof keys);
    poll();
    // The pointer starts on the display's centre pixel.
    const int32_t centreX = owner->displayWidth / 2;
    const int32_t centreY = owner->displayHeight / 2;
    mouseX = centreX;
    mouseY = centreY;
    mouseWheel = 0.0;
    mouseBounds = Rect{0, 0, owner->displayWidth, owner->displayHeight};
    sensitivity = 1.0;
}

KorInput::~KorInput() = default;

void KorInput::poll() {
    // Every key wait polls, so a request to end the program is noticed there too.
    owner->checkStop();
    if (!keyboardSelected) {
        return;
    }
    std::memcpy(previousKeys, keys, sizeof keys);
    // On a failed read `keys` keeps the old state, so nothing counts as hit and held keys
    // stay held; the next successful read brings the device back.
    uint8_t state[256];
    if (owner->platform().keyboard->read(state)) {
        std::memcpy(keys, state, sizeof keys);
    }
}

bool KorInput::anyKeyHit() const {
    for (int code = 0; code < 256; ++code) {
        if (keyHit(static_cast<uint8_t>(code))) {
            return true;
        }
    }
    return false;
}

// Both waits rest a millisecond between polls: the keyboard cannot change faster than the
// display shows it, and a bare loop would keep one processor core busy for nothing.
void KorInput::waitAnyKey() {
    while (!anyKeyHit()) {
        poll();
        if (!anyKeyHit()) {
            owner->clock().sleepMs(1);
        }
    }
}

void KorInput::waitKeysReleased() {
    for (;;) {
        poll();
        bool anyDown = false;
        for (int code = 0; code < 256 && !anyDown; ++code) {
            anyDown = keyDown(static_cast<uint8_t>(code));
        }
        if (!anyDown) {
            return;
        }
        owner->clock().sleepMs(1);
    }
}

void KorInput::setMousePosition(double x, double y, double wheel) {
    mouseX = x;
    mouseY = y;
    mouseWheel = wheel;
}
