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
#include "game/World.h"

Cannonball::Cannonball(KorDX* device, GameController& match, int32_t ownSide, int32_t atX,
                       int32_t atY, int32_t direction, int32_t speed, Kind ofKind)
    : Sprite(device, atX, atY, nullptr),
      side(ownSide),
      kind(ofKind),
      posX(atX),
      posY(atY),
      vx(speed * dirX[direction]),
      vy(speed * dirY[direction]),
      match_(match) {
    // The sprite stands at the start point from the beginning: a bomb tested against a ball
    // fired this frame must not meet it at the world origin.
    surface = Form1->cannonballImages->getSurf(kind);
}

void Cannonball::update() {
    if (kind == Ball) {
        vy += 0.25;
    }
    posX += vx;
    posY += vy;
    x = static_cast<int32_t>(posX);
    y = static_cast<int32_t>(posY);

    if (posY > kSeaLine) {
        splashProjectile(match_, side, x, y);
        dead = true;
    } else if (kind == Ball || isVisible()) {
        Sprite::update();
    } else {
        // A bullet ends in the first frame it is off the screen.
        dead = true;
    }

    // Any state of the unit counts: a falling plane can be hit again.
    Vehicle* target = match_.units[1 - side].get();
    if (target != nullptr && target->surface != nullptr && collides(*target)) {
        target->hit(20);
        Form1->playAt(Form1->sideSound(SoundSlot::Explosion, side), x);
        match_.explosions->add(new Explosion(owner, x, y, 100, 1280, direction(vx, vy), 64, true));
        dead = true;
    }
}
