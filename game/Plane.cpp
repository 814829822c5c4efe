/*
 * Runs a side's plane each frame on top of Vehicle: the computer's keys come first, then steering
 * or spinning, limits, firing, movement, image, engine pan and drawing, with the sea check last.
 * Shots, bombs and smoke go into the match's lists, and the side's sounds carry the engine, the
 * fall and the splash. Reaching the sea sets Sunk, ends the phase and scores for the other side;
 * from then on update does nothing.
 */
#include "game/Plane.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "engine/core/KorDX.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/media/Sound.h"
#include "game/Angles.h"
#include "game/Bomb.h"
#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "game/GameController.h"
#include "game/Player.h"
#include "game/Splash.h"
#include "game/Unit1.h"
#include "game/World.h"

namespace {

// The double modulo keeps negatives in 0..255: in C++, -8 % 256 is -8, and adding 256 gives 248.
int32_t wrapDirection(int32_t d) {
    return ((d % 256) + 256) % 256;
}

}  // namespace

Plane::Plane(KorDX* device, GameController& ownMatch, int32_t ownSide)
    : Vehicle(device, ownMatch, ownSide) {
    posX = islandX(side);
    posY = 270 - random(500);
    // Side 0 starts at heading 64 and side 1 at 192, half a turn apart on the 256-step circle.
    heading = 64 + 128 * side;
    Sound* engine = sideSound(SoundSlot::Engine);
    engine->setFrequency(engineFrequency(speed));
    engine->play(true);
    // This matches pickImage's (heading + 4) / 8 for the start heading: 64 gives 8, 192 gives 24.
    surface = Form1->planeImages->getSurf(8 + 16 * side);
}

int32_t Plane::engineFrequency(double speed) {
    return static_cast<int32_t>(speed * 512 + 8192);
}

void Plane::update() {
    // A sunk plane is neither moved nor drawn.
    if (state == State::Sunk) {
        return;
    }
    Vehicle::update();
    // think only presses this frame's keys, and steer and fire read them below, so the computer
    // flies under the same rules as a human.
    if (match_.players[side]->computer) {
        think();
    }
    if (state == State::Flying) {
        steer();
    }
    if (state == State::Falling) {
        spinDown();
    }
    // keepLimits runs after steer and spinDown, so the 8-step turns and 2-step speed changes are
    // pulled back before move uses heading as an index into dirX and dirY.
    keepLimits();
    // A falling plane can still fire.
    fire();
    move();
    pickImage();
    sideSound(SoundSlot::Engine)
        ->setPan(static_cast<int32_t>((posX - owner->scrollX - 320) * 10000 * 0.0015625));
    draw();
    drawPointer();
    if (posY > kSeaLine) {
        reachSea();
    }
}

void Plane::steer() {
    // Both turn keys may apply at once and cancel out.
    if (actionDown(TurnLeft)) {
        heading -= 8;
    }
    if (actionDown(TurnRight)) {
        heading += 8;
    }
    // The pitch follows the speed before the limit, so holding a key at either end of the
    // range is heard.
    if (actionDown(Up)) {
        speed += 2;
        sideSound(SoundSlot::Engine)->setFrequency(engineFrequency(speed));
    }
    if (actionDown(Down)) {
        speed -= 2;
        sideSound(SoundSlot::Engine)->setFrequency(engineFrequency(speed));
    }
}

void Plane::spinDown() {
    heading += 8;
    // Smoke from the tail.
    const int32_t d = wrapDirection(heading + 128);
    match_.explosions->add(new Explosion(owner, static_cast<int32_t>(posX + dirX[d] * 16),
                                         static_cast<int32_t>(posY + dirY[d] * 8), 25, 512, d, 192,
                                         false));
    Sound* falling = sideSound(SoundSlot::Falling);
    const int32_t frequency = falling->getFrequency();
    // hit starts the pitch at 0, and it climbs 10 a frame until it reaches 22000, after 2200
    // frames.
    if (frequency < 22000) {
        falling->setFrequency(frequency + 10);
    }
}

void Plane::keepLimits() {
    // One add or subtract is enough: heading starts the frame in 0..255, and only one of steer or
    // spinDown runs, each moving it by 8 at most.
    speed = std::clamp(speed, 1.0, 10.0);
    if (heading < 0) {
        heading += 256;
    } else if (heading >= 256) {
        heading -= 256;
    }
}

void Plane::fire() {
    // Both a bomb and a bullet need 20 energy, though a bullet spends only 15.
    if (energy < 20 || !fireHit()) {
        return;
    }
    const int32_t fromX = static_cast<int32_t>(posX);
    const int32_t fromY = static_cast<int32_t>(posY);
    if (match_.phase == GameController::Afternoon) {
        energy -= 15;
        match_.cannonballs->add(
            new Cannonball(owner, match_, side, fromX, fromY, heading, 20, Cannonball::Bullet));
        Form1->playAt(sideSound(SoundSlot::Gun), fromX);
    } else {
        energy -= 20;
        match_.bombs->add(
            new Bomb(owner, match_, side, fromX, fromY, heading, static_cast<int32_t>(speed)));
        Form1->playAt(sideSound(SoundSlot::Whistle), fromX);
    }
}

void Plane::move() {
    if (state == State::Flying) {
        // No inertia: a flying plane always moves along its heading.
        vx = speed * dirX[heading];
        vy = speed * dirY[heading];
    } else {
        // Any state other than Flying falls: gravity adds 0.25 a frame to vy, and vx keeps its
        // last flying value.
        vy += 0.25;
    }
    posX += vx;
    posY += vy;
}

void Plane::pickImage() {
    // One image per 8 steps of heading; the propeller alternates between two rows of 32.
    int32_t f = (heading + 4) / 8;
    if (f > 31) {
        f -= 32;
    }
    if (owner->frameCount % 2 == 0) {
        f += 32;
    }
    surface = Form1->planeImages->getSurf(f);
}

void Plane::draw() {
    x = static_cast<int32_t>(posX);
    y = static_cast<int32_t>(posY);
    Sprite shadow(owner, x, kSeaLine, Form1->shadowImage);
    shadow.update();
    // Vehicle's part (energy) ran first; this is the sprite's own drawing.
    Sprite::update();  // NOLINT(bugprone-parent-virtual-call)
}

void Plane::drawPointer() {
    const Vehicle* other = opponent();
    if (other == nullptr) {
        return;
    }
    const double dx = other->posX - posX;
    const double dy = other->posY - posY;
    if (std::abs(static_cast<int64_t>(dx)) + std::abs(static_cast<int64_t>(dy)) <= 640) {
        return;
    }
    const int32_t d = direction(dx, dy);
    // The arrow is placed 64 px from the plane toward the opponent, in view coordinates, then
    // clamped into 50..590 across and 50..430 down.
    const int32_t u =
        std::clamp(static_cast<int32_t>(dirX[d] * 64 + posX - owner->scrollX), 50, 590);
    const int32_t w =
        std::clamp(static_cast<int32_t>(dirY[d] * 64 + posY - owner->scrollY), 50, 430);
    Sprite arrow(owner, u, w, Form1->arrowImages->getSurf(d / 8));
    arrow.screenFixed = true;
    arrow.update();
}

void Plane::reachSea() {
    sideSound(SoundSlot::Falling)->stop();
    sideSound(SoundSlot::Engine)->stop();
    const int32_t atX = static_cast<int32_t>(posX);
    Form1->playAt(sideSound(SoundSlot::PlaneSplash), atX);
    addSplash(match_, atX, static_cast<int32_t>(posY));
    state = State::Sunk;
    match_.endPhase(side, GameController::EndReason::PlaneInSea);
    match_.players[1 - side]->points += 3;
}

void Plane::hit(int32_t amount) {
    Vehicle::hit(amount);
    // Only the hit that empties the health while the plane is flying sends it down; later hits
    // while it falls only reach Vehicle::hit.
    if (health <= 0 && state == State::Flying) {
        state = State::Falling;
        // Into the root list: drawn over the match and the messages, and it outlives both.
        owner->add(new Explosion(owner, static_cast<int32_t>(posX), static_cast<int32_t>(posY), 250,
                                 1280, 0, 256, true));
        Sound* falling = sideSound(SoundSlot::Falling);
        falling->setFrequency(0);
        falling->play(true);
        sideSound(SoundSlot::Engine)->stop();
    }
}
