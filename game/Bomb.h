// A bomb dropped by a plane in the morning or at noon: leaves with the plane's velocity,
// falls under gravity with its image turned along its flight, fells the first standing
// palm tree of the opponent it touches, and is shot down by any cannonball it touches.
#pragma once

#include <cstdint>

#include "engine/graphics/Sprite.h"

class GameController;

class Bomb final : public Sprite {
public:
    // At (x, y) moving at `speed` in `direction` (256 steps per turn).
    // A bomb of `side` in `match`, at (x, y) moving at `speed` in `direction`.
    Bomb(KorDX* owner, GameController& match, int32_t side, int32_t x, int32_t y, int32_t direction,
         int32_t speed);
    ~Bomb() override = default;

    // Moves, turns its image, splashes into the sea, strikes a palm tree, meets cannonballs.
    void update() override;

    int32_t side;
    double posX;
    double posY;
    double vx;
    double vy;

private:
    GameController& match_;  // not owned
    void strikePalms();
    void meetCannonballs();
};
