#include "game/Cannon.h"

#include <algorithm>

#include "engine/core/KorDX.h"
#include "engine/graphics/SurfaceChain.h"
#include "game/Angles.h"
#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "game/GameController.h"
#include "game/Player.h"
#include "game/Unit1.h"
#include "game/World.h"

Cannon::Cannon(KorDX* device, GameController& ownMatch, int32_t ownSide)
    : Vehicle(device, ownMatch, ownSide) {
    posX = islandX(side);
    posY = 340;
    heading = 0;
    surface = Form1->cannonImages->getSurf(16);
}

void Cannon::update() {
    Vehicle::update();
    if (match_.players[side]->computer) {
        think();
    }
    aim();
    setPower();
    keepBarrelUp();
    fire();
    pickImage();
    x = static_cast<int32_t>(posX);
    y = static_cast<int32_t>(posY);
    // Vehicle's part (energy) ran first; this is the sprite's own drawing.
    Sprite::update();  // NOLINT(bugprone-parent-virtual-call)
}

void Cannon::aim() {
    if (actionDown(TurnLeft)) {
        heading -= 4;
    }
    if (actionDown(TurnRight)) {
        heading += 4;
    }
}

void Cannon::setPower() {
    // The gauge shows only while a power key is held, once per held key.
    if (actionDown(Up)) {
        speed = std::clamp(speed + 1, 10.0, 20.0);
        drawGauge();
    }
    if (actionDown(Down)) {
        speed = std::clamp(speed - 1, 10.0, 20.0);
        drawGauge();
    }
    // A new cannon starts at 1.0, so this brings its first frame to power 10.
    speed = std::clamp(speed, 10.0, 20.0);
}

void Cannon::keepBarrelUp() {
    if (heading > 64 && heading < 128) {
        heading = 64;
    }
    if (heading > 128 && heading < 192) {
        heading = 192;
    }
    if (heading < 0) {
        heading += 256;
    } else if (heading > 255) {
        heading -= 256;
    }
}

void Cannon::fire() {
    if (energy < 10 || !fireHit()) {
        return;
    }
    energy -= 10;
    // The barrel pivots 10 px below the cannon's position and is 35 px long.
    const int32_t mx = static_cast<int32_t>(dirX[heading] * 35 + posX);
    const int32_t my = static_cast<int32_t>(posY + 10 + dirY[heading] * 35);
    Form1->playAt(Form1->sound(SoundSlot::CannonFire), static_cast<int32_t>(posX));
    match_.cannonballs->add(new Cannonball(owner, match_, side, mx, my, heading,
                                           static_cast<int32_t>(speed), Cannonball::Ball));
    match_.explosions->add(new Explosion(owner, mx, my, 25, 256, heading, 128, false));
}

void Cannon::pickImage() {
    // Frame 0 points left (192), 16 up (0), 32 right (64): one frame per 4 steps.
    int32_t d = heading + 64;
    if (d > 255) {
        d -= 256;
    }
    int32_t f = (d + 2) / 4;
    if (f < 0) {
        f += 33;
    }
    if (f > 32) {
        f -= 33;
    }
    surface = Form1->cannonImages->getSurf(f);
}

void Cannon::drawGauge() {
    Form1->drawSegments(static_cast<int32_t>(posX - owner->scrollX - 25),
                        static_cast<int32_t>(posY - owner->scrollY + 25),
                        static_cast<int32_t>(speed - 10));
}
