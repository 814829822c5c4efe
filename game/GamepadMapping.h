// The game's keys for game controllers, handed to the platform when it is assembled: a
// side's controller presses the first key of each of that side's actions (the keys the
// computer player presses too), Start presses Return and the pause key and Back presses
// Escape, so the match (and its pause), the menu and every key wait work with a controller.
#pragma once

#include "game/KeyBindings.h"
#include "platform/Gamepads.h"

// Under `bindings` a controller presses the keys that stand for those codes, so that it
// drives the same actions whatever keys the players gave them.
platform::GamepadKeys gamepadMapping(const KeyBindings& bindings = KeyBindings{});
