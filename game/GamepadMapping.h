// The game's keys for game controllers, handed to the platform when it is assembled: a
// side's controller presses the first key of each of that side's actions (the keys the
// computer player presses too) with the button the player gave it, and with the stick's
// directions; Start presses Return and the pause key, Back presses Escape and a shoulder
// button the options screen's key, so the match (and its pause), the menu, the options screen
// and every key wait work with a controller.
#pragma once

#include "game/KeyBindings.h"
#include "game/PadBindings.h"
#include "platform/Gamepads.h"

// Under `bindings` a controller presses the keys that stand for those codes, so that it
// drives the same actions whatever keys the players gave them; `buttons` says which button
// does which action.
platform::GamepadKeys gamepadMapping(const KeyBindings& bindings = KeyBindings{},
                                     const PadBindings& buttons = PadBindings{});
