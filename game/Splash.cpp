#include "game/Splash.h"

#include "engine/graphics/Sprite.h"
#include "engine/graphics/SurfaceChain.h"
#include "game/GameController.h"
#include "game/Unit1.h"

void addSplash(KorDX* owner, int32_t x, int32_t y) {
    Form1->controller->splashes->add(new Sprite(owner, x, y, Form1->splashImages->getSurf(0)));
}
