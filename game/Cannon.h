// A side's cannon on its own island: swings its barrel through the upper half circle, sets
// the muzzle speed of its next shot (10..20) with a power gauge, and fires cannonballs with
// a muzzle flash.
#pragma once

#include <cstdint>

#include "game/Vehicle.h"

class Cannon final : public Vehicle {
public:
    // On the own island, barrel straight up.
    Cannon(KorDX* owner, GameController& match, int32_t side);
    ~Cannon() override = default;

    // One frame, in this order: energy, the computer's keys, aiming, power and its gauge,
    // barrel limits, firing, image, drawing.
    void update() override;
    void think() override;

private:
    // The aim keys turn the barrel by 4 steps.
    void aim();
    // The power keys change the muzzle speed within 10..20, showing the gauge.
    void setPower();
    // The barrel stays in the upper half circle: left horizontal, through up, to right.
    void keepBarrelUp();
    // A cannonball and a muzzle flash on a fresh fire key with the energy.
    void fire();
    void pickImage();
    void drawGauge();
};
