/*
 * The palm's image comes from the form's palm chain: a destroyed palm moves one image along it
 * each frame and holds on the last, while a standing palm shows image 0.
 */
#include "game/Palm.h"

#include "engine/graphics/SurfaceChain.h"
#include "game/Unit1.h"

Palm::Palm(KorDX* device, int32_t atX, int32_t atY, bool mirrored)
    : Sprite(device, atX, atY, nullptr) {
    if (mirrored) {
        fx.dwDDFX |= DDBLTFX_MIRRORLEFTRIGHT;
    }
    surface = Form1->palmImages->getSurf(0);
}

void Palm::update() {
    SurfaceChain& images = *Form1->palmImages;
    if (destroyed) {
        if (fallFrame < images.count - 1) {
            ++fallFrame;
        }
    } else {
        fallFrame = 0;
    }
    surface = images.getSurf(fallFrame);
    Sprite::update();
}
