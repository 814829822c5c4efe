// A burst of up to 250 particles thrown from one point in a cone (or a full circle), each
// flying, optionally falling, bouncing off the sea and cooling through four image rows
// until its life runs out. The particles live inside the object: creating an explosion is
// one allocation and updating it none.
#pragma once

#include <cstdint>

#include "engine/core/KorBase.h"

class Explosion final : public KorBase {
public:
    static constexpr int32_t kMaxParticles = 250;

    struct Particle {
        double posX = 0.0;
        double posY = 0.0;
        double vx = 0.0;  // 1/256 pixel per frame
        double vy = 0.0;
        int32_t life = 0;
    };

    // `count` particles (cut to 0..250) at (x, y), speeds 1..speedLimit - 1 in 1/256 px per
    // frame, directions within `spread` steps around `direction` (0 counts as 2). Draws
    // two numbers per particle from the game's generator: offset, then speed.
    Explosion(KorDX* owner, int32_t x, int32_t y, int32_t count, int32_t speedLimit,
              int32_t direction, int32_t spread, bool gravity);
    ~Explosion() override = default;

    // Moves and draws every live particle; dead one frame after the last particle died.
    void update() override;

    bool gravity;
    int32_t particleCount;
    Particle particles[kMaxParticles];
};
