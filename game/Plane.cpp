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

namespace {

constexpr int32_t kEngine = 0;
constexpr int32_t kFalling = 4;
constexpr int32_t kWhistle = 6;
constexpr int32_t kPlaneSplash = 10;
constexpr int32_t kGun = 12;
constexpr double kSeaLine = 370.0;

int32_t wrapDirection(int32_t d) {
    return ((d % 256) + 256) % 256;
}

}  // namespace

Plane::Plane(KorDX* device, int32_t ownSide) : Vehicle(device, ownSide) {
    posX = 320 + 1000 * side;
    posY = 270 - random(500);
    heading = 64 + 128 * side;
    Sound* engine = sideSound(kEngine);
    engine->setFrequency(engineFrequency(speed));
    engine->play(true);
    surface = Form1->planeImages->getSurf(8 + 16 * side);
}

int32_t Plane::engineFrequency(double speed) {
    return static_cast<int32_t>(speed * 512 + 8192);
}

void Plane::update() {
    if (state == 2) {
        return;
    }
    Vehicle::update();
    GameController& match = *Form1->controller;
    if (match.players[side]->computer) {
        think();
    }

    if (state == 0) {
        // Both turn keys may apply at once and cancel out.
        if (actionDown(TurnLeft)) {
            heading -= 8;
        }
        if (actionDown(TurnRight)) {
            heading += 8;
        }
        // The pitch follows the speed before the limit below, so holding a key at either
        // end of the range is heard.
        if (actionDown(Up)) {
            speed += 2;
            sideSound(kEngine)->setFrequency(engineFrequency(speed));
        }
        if (actionDown(Down)) {
            speed -= 2;
            sideSound(kEngine)->setFrequency(engineFrequency(speed));
        }
    }

    if (state == 1) {
        heading += 8;
        const int32_t d = wrapDirection(heading + 128);
        match.explosions->add(new Explosion(owner, static_cast<int32_t>(posX + dirX[d] * 16),
                                            static_cast<int32_t>(posY + dirY[d] * 8), 25, 512, d,
                                            192, false));
        Sound* falling = sideSound(kFalling);
        const int32_t frequency = falling->getFrequency();
        if (frequency < 22000) {
            falling->setFrequency(frequency + 10);
        }
    }

    speed = std::clamp(speed, 1.0, 10.0);
    if (heading < 0) {
        heading += 256;
    } else if (heading >= 256) {
        heading -= 256;
    }

    // A falling plane can still fire.
    if (energy >= 20 && fireHit()) {
        const int32_t fromX = static_cast<int32_t>(posX);
        const int32_t fromY = static_cast<int32_t>(posY);
        if (match.phase == 2) {
            energy -= 15;
            match.cannonballs->add(new Cannonball(owner, side, fromX, fromY, heading, 20, 1));
            playAtX(sideSound(kGun), fromX);
        } else {
            energy -= 20;
            match.bombs->add(
                new Bomb(owner, side, fromX, fromY, heading, static_cast<int32_t>(speed)));
            playAtX(sideSound(kWhistle), fromX);
        }
    }

    if (state == 0) {
        // No inertia: a flying plane always moves along its heading.
        vx = speed * dirX[heading];
        vy = speed * dirY[heading];
    } else {
        vy += 0.25;
    }
    posX += vx;
    posY += vy;

    int32_t f = (heading + 4) / 8;
    if (f > 31) {
        f -= 32;
    }
    if (owner->frameCount % 2 == 0) {
        f += 32;
    }
    surface = Form1->planeImages->getSurf(f);

    sideSound(kEngine)->setPan(
        static_cast<int32_t>((posX - owner->scrollX - 320) * 10000 * 0.0015625));

    x = static_cast<int32_t>(posX);
    y = static_cast<int32_t>(posY);
    Sprite shadow(owner, x, static_cast<int32_t>(kSeaLine), Form1->shadowImage);
    shadow.update();
    // Vehicle's part (energy) ran first; this is the sprite's own drawing.
    Sprite::update();  // NOLINT(bugprone-parent-virtual-call)

    drawPointer();

    if (posY > kSeaLine) {
        reachSea();
    }
}

void Plane::drawPointer() {
    const Vehicle* opponent = Form1->controller->units[1 - side].get();
    if (opponent == nullptr) {
        return;
    }
    const double dx = opponent->posX - posX;
    const double dy = opponent->posY - posY;
    if (std::abs(static_cast<int64_t>(dx)) + std::abs(static_cast<int64_t>(dy)) <= 640) {
        return;
    }
    const int32_t d = direction(dx, dy);
    const int32_t u =
        std::clamp(static_cast<int32_t>(dirX[d] * 64 + posX - owner->scrollX), 50, 590);
    const int32_t w =
        std::clamp(static_cast<int32_t>(dirY[d] * 64 + posY - owner->scrollY), 50, 430);
    Sprite arrow(owner, u, w, Form1->arrowImages->getSurf(d / 8));
    arrow.screenFixed = true;
    arrow.update();
}

void Plane::reachSea() {
    GameController& match = *Form1->controller;
    sideSound(kFalling)->stop();
    sideSound(kEngine)->stop();
    const int32_t atX = static_cast<int32_t>(posX);
    playAtX(sideSound(kPlaneSplash), atX);
    addSplash(owner, atX, static_cast<int32_t>(posY));
    state = 2;
    match.endPhase(side, 0);
    match.players[1 - side]->points += 3;
}

void Plane::hit(int32_t amount) {
    Vehicle::hit(amount);
    if (health <= 0 && state == 0) {
        state = 1;
        // Into the root list: drawn over the match and the messages, and it outlives both.
        owner->add(new Explosion(owner, static_cast<int32_t>(posX), static_cast<int32_t>(posY), 250,
                                 1280, 0, 256, true));
        Sound* falling = sideSound(kFalling);
        falling->setFrequency(0);
        falling->play(true);
        sideSound(kEngine)->stop();
    }
}
