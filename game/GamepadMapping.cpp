#include "game/GamepadMapping.h"

#include <cstddef>

#include "game/MatchPause.h"
#include "game/Vehicle.h"
#include "platform/KeyCodes.h"

platform::GamepadKeys gamepadMapping(const KeyBindings& bindings) {
    platform::GamepadKeys keys;
    for (int32_t side = 0; side < 2; ++side) {
        platform::GamepadKeys::Side& pad = keys.sides[static_cast<std::size_t>(side)];
        pad.left = bindings.keyFor(Vehicle::firstKey(side, Vehicle::TurnLeft));
        pad.right = bindings.keyFor(Vehicle::firstKey(side, Vehicle::TurnRight));
        pad.up = bindings.keyFor(Vehicle::firstKey(side, Vehicle::Up));
        pad.down = bindings.keyFor(Vehicle::firstKey(side, Vehicle::Down));
        pad.fire = bindings.keyFor(Vehicle::firstKey(side, Vehicle::Fire));
    }
    // Return starts from the menu and passes the screens that wait for a key; in a match,
    // where Return means nothing, the pause key pauses and goes on.
    keys.start = {bindings.keyFor(DIK_RETURN), bindings.keyFor(MatchPause::pauseKey)};
    keys.back = bindings.keyFor(DIK_ESCAPE);
    return keys;
}
