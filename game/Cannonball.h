// A cannon's ball (kind 0, falls under gravity) or a plane's bullet (kind 1, flies straight
// and ends when it leaves the screen). Either damages the opponent's unit on contact.
#pragma once

#include <cstdint>

#include "engine/graphics/Sprite.h"

class GameController;

class Cannonball final : public Sprite {
public:
    enum Kind : int32_t { Ball = 0, Bullet = 1 };  // also the frame in `cannonballImages`

    // A projectile of `side` in `match`, at (x, y) moving at `speed` in `direction` (256 steps
    // per turn).
    Cannonball(KorDX* owner, GameController& match, int32_t side, int32_t x, int32_t y,
               int32_t direction, int32_t speed, Kind kind);
    ~Cannonball() override = default;

    // Moves, splashes into the sea or leaves the screen, hits the opponent's unit.
    void update() override;

    int32_t side;
    Kind kind;
    double posX;
    double posY;
    double vx;
    double vy;

private:
    GameController& match_;  // not owned
};
