/*
 * Names the bindable controller buttons and keeps, for each of two sides, one button per action.
 * The names are in the order of the PadButton values, so a name's index is its button and back.
 * bind keeps a side's buttons apart by swapping, and refuses anything out of range with false.
 */
#include "game/PadBindings.h"

#include <cstddef>

using platform::PadButton;

namespace {

constexpr std::array<const char*, platform::kBindablePadButtons> kNames = {
    "D-pad Left", "D-pad Right", "D-pad Up", "D-pad Down", "South", "East", "West", "North"};

// True only for the first kBindablePadButtons values, the ones with names.
bool bindable(PadButton button) {
    const int index = static_cast<int>(button);
    return index >= 0 && index < platform::kBindablePadButtons;
}

}  // namespace

const char* padButtonName(PadButton button) {
    return bindable(button) ? kNames[static_cast<std::size_t>(button)] : nullptr;
}

// Tries each name in order with sameLetters and gives the first match's index as the button;
// nothing when none matches.
std::optional<PadButton> padButtonNamed(std::string_view name) {
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (sameLetters(name, kNames[i])) {
            return static_cast<PadButton>(i);
        }
    }
    return std::nullopt;
}

PadBindings::PadBindings() {
    // In the order of the actions: turn left, turn right, up, down, fire.
    const Side design = {PadButton::DPadLeft, PadButton::DPadRight, PadButton::DPadUp,
                         PadButton::DPadDown, PadButton::South};
    buttons_ = {design, design};
}

// If another action on the side has the button, it gets this action's old one: binding South to
// turn left while fire has South leaves fire on D-pad Left.
bool PadBindings::bind(int32_t side, int32_t action, PadButton button) {
    if (side < 0 || side > 1 || action < 0 || action >= KeyBindings::actionCount ||
        !bindable(button)) {
        return false;
    }
    Side& buttons = buttons_[static_cast<std::size_t>(side)];
    PadButton& mine = buttons[static_cast<std::size_t>(action)];
    for (PadButton& other : buttons) {
        if (other == button) {
            other = mine;
            break;
        }
    }
    mine = button;
    return true;
}

PadButton PadBindings::buttonOf(int32_t side, int32_t action) const {
    return buttons_[static_cast<std::size_t>(side)][static_cast<std::size_t>(action)];
}
