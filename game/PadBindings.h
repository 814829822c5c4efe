// Which controller button does each player's action, per side. Like the keys, a binding is a
// swap (the action that had the button takes the action's old one), so every action keeps a
// button and no button does two. Only the d-pad and the face buttons are given to actions;
// Start, Back and the shoulders keep their meaning. The bindings reach the game as keys
// (`gamepadMapping`), so the game and a journal see the design's key codes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "game/KeyBindings.h"
#include "platform/Gamepads.h"

class PadBindings {
public:
    // The design's buttons: the d-pad's directions and the south button's fire.
    PadBindings();

    bool operator==(const PadBindings&) const = default;
    bool isDesigns() const { return *this == PadBindings{}; }

    // Gives `action` (0..KeyBindings::actionCount-1) of `side` (0, 1) the button `button`;
    // the action of that side that had it takes the old one. Start, Back and the shoulders
    // are refused (false).
    bool bind(int32_t side, int32_t action, platform::PadButton button);
    platform::PadButton buttonOf(int32_t side, int32_t action) const;

private:
    using Side = std::array<platform::PadButton, KeyBindings::actionCount>;
    std::array<Side, 2> buttons_;
};

// A button's name as the settings file and the options screen write it ("South", "D-pad
// Left"); null for a button that cannot be given to an action.
const char* padButtonName(platform::PadButton button);
// The button of a name `padButtonName` gives, in any case.
std::optional<platform::PadButton> padButtonNamed(std::string_view name);
