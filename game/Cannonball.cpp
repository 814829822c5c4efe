#include "game/Cannonball.h"

#include "engine/core/KorDX.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/media/Sound.h"
#include "game/Angles.h"
#include "game/Explosion.h"
#include "game/GameController.h"
#include "game/Splash.h"
#include "game/Unit1.h"
#include "game/Vehicle.h"

Cannonball::Cannonball(KorDX* device, int32_t ownSide, int32_t atX, int32_t atY, int32_t direction,
                       int32_t speed, int32_t ofKind)
    : Sprite(device, atX, atY, nullptr),
      side(ownSide),
      kind(ofKind),
      posX(atX),
      posY(atY),
      vx(speed * dirX[direction]),
      vy(speed * dirY[direction]) {
    // The sprite stands at the start point from the beginning: a bomb tested against a ball
    // fired this frame must not meet it at the world origin.
    surface = Form1->cannonballImages->getSurf(kind);
}

void Cannonball::update() {
    if (kind == 0) {
        vy += 0.25;
    }
    posX += vx;
    posY += vy;
    x = static_cast<int32_t>(posX);
    y = static_cast<int32_t>(posY);

    if (posY > 370) {
        addSplash(owner, x, y);
        Form1->playAt(Form1->sounds[8 + side], x);
        Form1->sounds[6 + side]->stop();
        dead = true;
    } else if (kind == 0 || isVisible()) {
        Sprite::update();
    } else {
        // A bullet ends in the first frame it is off the screen.
        dead = true;
    }

    // Any state of the unit counts: a falling plane can be hit again.
    Vehicle* target = Form1->controller->units[1 - side].get();
    if (target != nullptr && target->surface != nullptr && collides(*target)) {
        target->hit(20);
        Form1->playAt(Form1->sounds[2 + side], x);
        Form1->controller->explosions->add(
            new Explosion(owner, x, y, 100, 1280, direction(vx, vy), 64, true));
        dead = true;
    }
}
