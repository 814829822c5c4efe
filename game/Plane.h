// A side's plane: flies along its heading, turns in steps of 8 and changes speed in steps
// of 2 under the keys, drops bombs (morning, noon) or fires bullets (afternoon), falls
// spinning and smoking once shot down, and ends the phase when it reaches the sea.
#pragma once

#include <cstdint>

#include "game/Vehicle.h"

class Plane final : public Vehicle {
public:
    // Above the own island at a random height, heading for the other side, engine running.
    Plane(KorDX* owner, GameController& match, int32_t side);
    ~Plane() override = default;

    // One frame, in this order: energy, the computer's keys, steering while flying, spinning
    // while falling, limits, firing, movement, image, engine pan, shadow and plane, the
    // pointer to a far opponent, the sea.
    void update() override;
    void think() override;
    // Damage; the hit that uses up the health sends the plane down.
    void hit(int32_t amount) override;

    // Engine frequency for a speed: 512 Hz per unit of speed above 8192 Hz.
    static int32_t engineFrequency(double speed);

private:
    // Turn and speed keys, with the engine's pitch.
    void steer();
    // Shot down: spins, smokes and whines higher every frame.
    void spinDown();
    // Speed 1..10, heading back into 0..255.
    void keepLimits();
    // A bomb (morning, noon) or a bullet (afternoon) on a fresh fire key with the energy.
    void fire();
    void move();
    void pickImage();
    // The shadow on the sea line, then the plane.
    void draw();
    void drawPointer();
    void reachSea();
};
