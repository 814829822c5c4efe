// One side of the match: its island, its palm trees, its points and whether the computer
// plays it. The defending side asks the controller to end the phase once none of its
// palm trees stands.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/KorBase.h"
#include "game/MatchSettings.h"

class GameController;
class Island;
class Palm;

class Player final : public KorBase {
public:
    static constexpr int32_t kMaxPalms = MatchSettings::maxPalmTrees;

    // The island and a fresh set of palm trees, no points; a side of `match`.
    Player(KorDX* owner, GameController& match, int32_t side, bool computer,
           ComputerLevel level = ComputerLevel::Normal);
    ~Player() override;

    // Island, palm trees, then the palm check of the defending side.
    void update() override;
    // Replaces the used palm trees with new standing ones at random places on the rim.
    void plantPalms();
    // How many of `palms` are in use: the match's palm-tree count.
    int32_t palmCount() const;

    int32_t side;
    int32_t points = 0;
    bool computer;
    ComputerLevel level;  // how well the computer plays this side, when it does
    std::unique_ptr<Island> island;
    std::unique_ptr<Palm> palms[kMaxPalms];

private:
    GameController& match_;  // not owned; it owns this player
};
