// The common base of the two kinds of unit a side controls in a phase: the plane and the
// cannon. World position and velocity, heading in 256 steps, speed, health, the energy
// reserve for firing, and the fields the computer player keeps its memory in.
#pragma once

#include <cstdint>

#include "engine/graphics/Sprite.h"
#include "game/MatchSettings.h"
#include "game/SoundSlot.h"

class GameController;
class Sound;

class Vehicle : public Sprite {
public:
    // The actions of a side's control keys.
    enum Action : int32_t { TurnLeft = 0, TurnRight = 1, Up = 2, Down = 3, Fire = 4 };

    enum class State : uint8_t { Flying = 0, Falling = 1, Sunk = 2 };

    // Sprite at (0, 0) without image and the start values of every field; a unit of `match`.
    Vehicle(KorDX* owner, GameController& match, int32_t side);
    ~Vehicle() override = default;

    // Regains one point of energy (0..100). Every unit's own update calls this first.
    void update() override;
    // Presses this side's keys virtually when the computer plays the side.
    virtual void think() = 0;
    // Damage from a projectile: a unit that still had health gives its opponent a point.
    virtual void hit(int32_t amount);

    // Whether either key of the action is held for this side.
    bool actionDown(Action action) const;
    // Whether the side's fire key was pressed since the previous poll.
    bool fireHit() const;
    // The side's first key of an action: the one the computer presses.
    static uint8_t firstKey(int32_t side, Action action);
    // The other side's unit in the match; null before its first phase.
    const Vehicle* opponent() const;

    int32_t side;
    State state = State::Flying;
    double posX = 0.0;
    double posY = 0.0;
    double vx = 0.0;
    double vy = 0.0;
    double speed = 1.0;
    int32_t health = 100;
    int32_t energy = 100;
    int32_t heading = 0;
    int32_t wantedHeading = 0;
    int32_t aimX = 0;
    int32_t aimY = 0;
    int32_t aimTimer = 0;
    bool chasing = true;

protected:
    // How well the computer plays this side.
    ComputerLevel level() const;
    // This side's copy of a per-side effect.
    Sound* sideSound(SoundSlot slot) const;

    GameController& match_;  // not owned; it owns this unit
};
