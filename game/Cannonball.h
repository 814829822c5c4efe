// A cannon's ball (kind 0, falls under gravity) or a plane's bullet (kind 1, flies straight
// and ends when it leaves the screen). Either damages the opponent's unit on contact.
#pragma once

#include <cstdint>

#include "engine/graphics/Sprite.h"

class Cannonball final : public Sprite {
public:
    // At (x, y) moving at `speed` in `direction` (256 steps per turn).
    Cannonball(KorDX* owner, int32_t side, int32_t x, int32_t y, int32_t direction, int32_t speed,
               int32_t kind);
    ~Cannonball() override = default;

    // Moves, splashes into the sea or leaves the screen, hits the opponent's unit.
    void update() override;

    int32_t side;
    int32_t kind;  // 0 cannonball, 1 bullet
    double posX;
    double posY;
    double vx;
    double vy;
};
