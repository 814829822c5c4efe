/*
 * A player owns its island and a fixed array of palm slots. The match's palm-tree count, clamped
 * to the array, decides how many slots are planted, drawn and checked. Each frame it draws the
 * island and the trees. During the phase it defends, it ends the phase once none of those trees
 * stands.
 */
#include "game/Player.h"

#include <algorithm>

#include "game/Angles.h"
#include "game/GameController.h"
#include "game/Island.h"
#include "game/Palm.h"
#include "game/World.h"

Player::Player(KorDX* device, GameController& match, int32_t ownSide, bool isComputer,
               ComputerLevel computerLevel)
    : KorBase(device), side(ownSide), computer(isComputer), level(computerLevel), match_(match) {
    island = std::make_unique<Island>(device, ownSide);
    plantPalms();
}

Player::~Player() = default;

int32_t Player::palmCount() const {
    // The clamp keeps a bad count in the settings from indexing past the palm array.
    return std::clamp(match_.settings.palmTrees, 0, kMaxPalms);
}

void Player::plantPalms() {
    const int32_t n = palmCount();
    for (int32_t i = 0; i < n; ++i) {
        // Resetting first drops every old tree, so replanting leaves no fallen tree behind.
        palms[i].reset();
    }
    for (int32_t i = 0; i < n; ++i) {
        // Within 32 steps either side of straight up, on the rim of a 150 x 60 ellipse.
        int32_t d = random(64) - 32;
        if (d < 0) {
            d += 256;
        }
        const int32_t x = static_cast<int32_t>(islandX(side) + dirX[d] * 150);
        const int32_t y = static_cast<int32_t>(kIslandY + dirY[d] * 60);
        // The directions past 128 that reach here are 224..255, the left half of the arc, and
        // those trees are drawn mirrored.
        palms[i] = std::make_unique<Palm>(owner, x, y, d > 128);
    }
}

void Player::update() {
    island->update();
    const int32_t n = palmCount();
    for (int32_t i = 0; i < n; ++i) {
        if (palms[i]) {
            palms[i]->update();
        }
    }
    // Only the defender of the morning (side 1) or the noon (side 0) can lose its trees.
    if (match_.phase != 1 - side) {
        return;
    }
    for (int32_t i = 0; i < n; ++i) {
        if (palms[i] && !palms[i]->destroyed) {
            return;
        }
    }
    match_.endPhase(side, GameController::EndReason::PalmsLost);
}
