/*
 * Splashes are sprites on the first splash image added to the match's splash list; a projectile's
 * splash also plays its side's splash sound and stops its whistle.
 */
#include "game/Splash.h"

#include "engine/graphics/Sprite.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/media/Sound.h"
#include "game/GameController.h"
#include "game/Unit1.h"

void addSplash(GameController& match, int32_t x, int32_t y) {
    match.splashes->add(new Sprite(match.owner, x, y, Form1->splashImages->getSurf(0)));
}

void splashProjectile(GameController& match, int32_t side, int32_t x, int32_t y) {
    addSplash(match, x, y);
    Form1->playAt(Form1->sideSound(SoundSlot::Splash, side), x);
    Form1->sideSound(SoundSlot::Whistle, side)->stop();
}
