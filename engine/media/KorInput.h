// The keyboard (and, when asked for, the mouse) as sampled state: one poll per frame copies
// the device state into `keys`, and every query of that frame reads the copy.
#pragma once

#include <cstdint>

#include "engine/core/DisplayTypes.h"
#include "engine/core/KorBase.h"
#include "platform/KeyCodes.h"

class KorInput final : public KorBase {
public:
    static constexpr uint32_t kKeyboard = 1;  // device bits of the constructor
    static constexpr uint32_t kMouse = 2;

    // Opens the devices in `devices` (bit 0 keyboard, bit 1 mouse) and polls once. A device
    // that cannot be had ends the program through fail().
    KorInput(KorDX* owner, uint32_t devices);
    ~KorInput() override;

    // Reads the selected devices once. A failed keyboard read keeps `keys` as it was.
    void poll();
    bool keyDown(uint8_t code) const { return (keys[code] & 0x80) != 0; }
    bool keyHit(uint8_t code) const {
        return (keys[code] & 0x80) != 0 && (previousKeys[code] & 0x80) == 0;
    }
    bool anyKeyHit() const;
    // Returns once some key is newly down; a press the last poll already saw returns at once.
    void waitAnyKey();
    // Polls (at least once) until no key is down.
    void waitKeysReleased();
    void setMousePosition(double x, double y, double wheel);

    Rect mouseBounds;
    double sensitivity = 1.0;
    double mouseX = 0.0;
    double mouseY = 0.0;
    double mouseWheel = 0.0;
    // Current key state by DIK_* code, bit 7 = down. Game code may write 0xFF to press a key
    // until the next poll.
    uint8_t keys[256] = {};
    uint8_t previousKeys[256] = {};
    bool mouseSelected = false;
    bool keyboardSelected = false;
};
