// A side's cannon on its own island: swings its barrel through the upper half circle, sets
// the muzzle speed of its next shot (10..20) with a power gauge, and fires cannonballs with
// a muzzle flash.
#pragma once

#include <cstdint>

#include "game/Vehicle.h"

class Cannon final : public Vehicle {
public:
    // On the own island, barrel straight up.
    Cannon(KorDX* owner, int32_t side);
    ~Cannon() override = default;

    // One frame: energy, control, power and its gauge, barrel limits, firing, image, draw.
    void update() override;
    void think() override;

private:
    void drawGauge();
};
