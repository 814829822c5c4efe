/*
 * Moves a bomb frame by frame: gravity, motion, one of 32 images along its path, then a splash or
 * drawing. After that it checks the opponent's palm trees and every cannonball in flight. Any of
 * these can mark it dead.
 */
#include "game/Bomb.h"

#include "engine/core/KorDX.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/media/Sound.h"
#include "game/Angles.h"
#include "game/Cannonball.h"
#include "game/Explosion.h"
#include "game/GameController.h"
#include "game/Palm.h"
#include "game/Player.h"
#include "game/Splash.h"
#include "game/Unit1.h"
#include "game/World.h"

// The start velocity is the direction table's unit vector scaled by the speed.
Bomb::Bomb(KorDX* device, GameController& match, int32_t ownSide, int32_t atX, int32_t atY,
           int32_t direction, int32_t speed)
    : Sprite(device, atX, atY, nullptr),
      side(ownSide),
      posX(atX),
      posY(atY),
      vx(speed * dirX[direction]),
      vy(speed * dirY[direction]),
      match_(match) {
    surface = Form1->bombImages->getSurf(0);
}

void Bomb::update() {
    // Gravity adds 0.25 to the downward speed each frame, before the position moves.
    vy += 0.25;
    posX += vx;
    posY += vy;
    x = static_cast<int32_t>(posX);
    y = static_cast<int32_t>(posY);

    // Picks one of 32 images, 8 steps each, rounded to the nearest frame: direction 4 gives frame
    // 1, and 252 gives 32, which wraps to 0.
    int32_t f = (direction(vx, vy) + 4) / 8;
    if (f == 32) {
        f = 0;
    }
    surface = Form1->bombImages->getSurf(f);

    if (posY > kSeaLine) {
        splashProjectile(match_, side, x, y);
        dead = true;
    } else {
        Sprite::update();
    }
    // A bomb that has just entered the sea can still strike a tree on the shore.
    strikePalms();
    meetCannonballs();
}

void Bomb::strikePalms() {
    // The opponent is 1 - side, so side must be 0 or 1.
    Player& target = *match_.players[1 - side];
    const int32_t n = target.palmCount();
    for (int32_t i = 0; i < n; ++i) {
        Palm* palm = target.palms[i].get();
        if (palm == nullptr || palm->destroyed || !collides(*palm)) {
            continue;
        }
        Form1->playAt(Form1->sideSound(SoundSlot::Explosion, side), x);
        match_.explosions->add(new Explosion(owner, x, y, 200, 512, 0, 256, true));
        palm->destroyed = true;
        // The thrower's side scores 3 for a felled palm, and the early return stops at the first
        // palm touched.
        match_.players[side]->points += 3;
        dead = true;
        return;
    }
}

void Bomb::meetCannonballs() {
    // Walks the cannonballs' linked list and casts each child to Cannonball, so that list must
    // hold only cannonballs.
    for (KorBase* obj = match_.cannonballs->children.head; obj != nullptr; obj = obj->nextLink) {
        if (collides(*static_cast<Cannonball*>(obj))) {
            // The cannonball flies on unharmed.
            match_.explosions->add(new Explosion(owner, x, y, 50, 256, 0, 256, true));
            dead = true;
            return;
        }
    }
}
