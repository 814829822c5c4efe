/*
 * Shared behaviour of planes and cannons: energy regained each frame, scoring when a unit is hit,
 * and reading keys. Keys come from kKeys by side (0 or 1) and action and are polled on the owner
 * device's input. The other side is always reached as 1 - side in the match.
 */
#include "game/Vehicle.h"

#include <algorithm>

#include "engine/core/KorDX.h"
#include "engine/media/KorInput.h"
#include "game/GameController.h"
#include "game/Player.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"

namespace {

// Key codes per action: side 0 has one key, side 1 one on the keypad and one among the
// cursor keys (0 = none). The first of each is what the computer presses.
constexpr uint8_t kKeys[2][5][2] = {
    {{DIK_A, 0}, {DIK_D, 0}, {DIK_W, 0}, {DIK_X, 0}, {DIK_LSHIFT, 0}},
    {{DIK_NUMPAD4, DIK_LEFT},
     {DIK_NUMPAD6, DIK_RIGHT},
     {DIK_NUMPAD8, DIK_UP},
     {DIK_NUMPAD2, DIK_DOWN},
     {DIK_RSHIFT, 0}},
};

}  // namespace

Vehicle::Vehicle(KorDX* device, GameController& ownMatch, int32_t ownSide)
    : Sprite(device, 0, 0, nullptr), side(ownSide), match_(ownMatch) {}

void Vehicle::update() {
    energy = std::clamp(energy + 1, 0, 100);
}

void Vehicle::hit(int32_t amount) {
    if (health > 0) {
        // The point is scored before the clamp below, so a hit that takes health from 10 to 0
        // still scores, but later hits on a unit already at 0 score nothing.
        match_.players[1 - side]->points += 1;
    }
    health = std::clamp(health - amount, 0, 100);
}

uint8_t Vehicle::firstKey(int32_t side, Action action) {
    return kKeys[side][action][0];
}

ComputerLevel Vehicle::level() const {
    return match_.players[side]->level;
}

const Vehicle* Vehicle::opponent() const {
    return match_.units[1 - side].get();
}

bool Vehicle::actionDown(Action action) const {
    const uint8_t* keys = kKeys[side][action];
    KorInput* input = owner->input.get();
    // A second code of 0 means no key, so side 0 tests only its single key.
    return input->keyDown(keys[0]) || (keys[1] != 0 && input->keyDown(keys[1]));
}

bool Vehicle::fireHit() const {
    return owner->input->keyHit(kKeys[side][Fire][0]);
}

Sound* Vehicle::sideSound(SoundSlot slot) const {
    return Form1->sideSound(slot, side);
}
