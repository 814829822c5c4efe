#include "game/GamepadMapping.h"

#include <cstddef>

#include "game/MatchPause.h"
#include "game/OptionsScreen.h"
#include "game/Vehicle.h"
#include "platform/KeyCodes.h"

platform::GamepadKeys gamepadMapping(const KeyBindings& bindings, const PadBindings& buttons) {
    platform::GamepadKeys keys;
    for (int32_t side = 0; side < 2; ++side) {
        platform::GamepadKeys::Side& pad = keys.sides[static_cast<std::size_t>(side)];
        for (int32_t action = 0; action < KeyBindings::actionCount; ++action) {
            const auto button = static_cast<std::size_t>(buttons.buttonOf(side, action));
            pad.buttons[button] = bindings.keyOf(side, action);
        }
        // The stick always steers, whichever buttons the directions were given.
        pad.stickLeft = bindings.keyOf(side, Vehicle::TurnLeft);
        pad.stickRight = bindings.keyOf(side, Vehicle::TurnRight);
        pad.stickUp = bindings.keyOf(side, Vehicle::Up);
        pad.stickDown = bindings.keyOf(side, Vehicle::Down);
    }
    // Return starts from the menu and passes the screens that wait for a key; in a match,
    // where Return means nothing, the pause key pauses and goes on.
    keys.start = {bindings.keyFor(DIK_RETURN), bindings.keyFor(MatchPause::pauseKey)};
    keys.back = bindings.keyFor(DIK_ESCAPE);
    keys.shoulder = OptionsScreen::openKey;
    return keys;
}
