// The asset catalogue and the intro: what the main form loads on its first paint, and the
// sequence shown before the menu.
#include <array>

#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/graphics/SurfaceChain.h"
#include "engine/graphics/TileLayer.h"
#include "engine/media/KorInput.h"
#include "engine/media/Sound.h"
#include "game/Angles.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"

namespace {
constexpr int32_t kProgressSteps = 50;
constexpr uint32_t kWhite = 0xFFFFFF;

// Anchor codes of Surface::setAnchor.
constexpr int32_t kAnchorTopLeft = 0;
constexpr int32_t kAnchorBottomCentre = 2;

// The seven effects every side has its own copy of, at sounds[k] and sounds[k + 1].
constexpr std::array<const char*, 7> kSideSoundFiles = {
    "sfx/rot5loo1.wav", "sfx/engnxplo.wav",    "sfx/ovrevlp1.wav", "sfx/bmbwstl2.wav",
    "sfx/splash.wav",   "sfx/planesplash.wav", "sfx/spanloo.wav",
};
constexpr std::array<const char*, 3> kSharedSoundFiles = {
    "sfx/cannonfire.wav",
    "sfx/warningbeep.wav",
    "sfx/sunshineDance.wav",
};

constexpr std::array<const char*, 5> kCreditCards = {
    "gfx/presents.bmp", "gfx/korDX.bmp", "gfx/Brennik.bmp", "gfx/lumivar.bmp", "gfx/dolby.bmp",
};

// Links `object` into `list`, which owns it from now on, and hands the pointer back for the
// slot.
template <typename T>
T* keep(KorListOwner& list, T* object) {
    list.add(object);
    return object;
}
}  // namespace

void TForm1::showProgress(int32_t step) {
    device->backBuffer->fill(nullptr, 0);
    drawBar(218, 230, 4 * step, 200, 20);
    device->frame();
}

void TForm1::loadAssets() {
    KorDX* dx = device.get();
    int32_t step = 0;

    // The bar is cut from the gradient, so it loads first, and its anchor must move to the
    // top left before its own progress frame or that bar would be drawn displaced.
    gradient = keep(*imageList, new Surface(dx, "gfx/firegradient.bmp"));
    gradient->setAnchor(kAnchorTopLeft);
    showProgress(++step);

    textFont = keep(*fontList, new KorFont(dx, "Arial", 20, kWhite));
    showProgress(++step);
    spriteFont = keep(*fontList, new SpriteFont(dx, "gfx/alphabet"));
    showProgress(++step);
    showProgress(++step);  // the step the direction tables once took

    skyImage = keep(*imageList, new Surface(dx, "gfx/sky.bmp"));
    showProgress(++step);
    skyImage->setAnchor(kAnchorTopLeft);
    skyColour = skyImage->getCornerPixel();
    seaImage = keep(*imageList, new Surface(dx, "gfx/sea540.bmp"));
    showProgress(++step);
    seaImage->setAnchor(kAnchorTopLeft);
    islandImage = keep(*imageList, new Surface(dx, "gfx/island.bmp"));
    showProgress(++step);
    shadowImage = keep(*imageList, new Surface(dx, "gfx/shadow_0.bmp"));
    showProgress(++step);

    sparcImages = keep(*imageList, new SurfaceChain(dx, "gfx/sparc"));
    showProgress(++step);
    palmImages = keep(*imageList, new SurfaceChain(dx, "gfx/palm"));
    showProgress(++step);
    palmImages->setHitScale(0.9);
    planeImages = keep(*imageList, new SurfaceChain(dx, "gfx/plane"));
    showProgress(++step);
    planeImages->setHitScale(0.9);
    cannonImages = keep(*imageList, new SurfaceChain(dx, "gfx/cannon"));
    showProgress(++step);
    cannonImages->setHitScale(0.75);
    bombImages = keep(*imageList, new SurfaceChain(dx, "gfx/bomb"));
    showProgress(++step);
    bombImages->setHitScale(0.9);
    cannonballImages = keep(*imageList, new SurfaceChain(dx, "gfx/cannonball"));
    showProgress(++step);
    splashImages = keep(*imageList, new SurfaceChain(dx, "gfx/splash"));
    showProgress(++step);
    splashImages->setAnchor(kAnchorBottomCentre);
    splashImages->setSequence(0, 0, -1);  // every image in order, the last followed by none
    arrowImages = keep(*imageList, new SurfaceChain(dx, "gfx/arrow"));
    showProgress(++step);
    iconImages = keep(*imageList, new SurfaceChain(dx, "gfx/icon"));
    showProgress(++step);
    smallLogo = keep(*imageList, new Surface(dx, "gfx/smalllogo_0.bmp"));
    showProgress(++step);

    // Each Sound has one voice, so both sides get their own copy of every effect they share.
    for (int32_t side = 0; side < 2; ++side) {
        for (size_t k = 0; k < kSideSoundFiles.size(); ++k) {
            sounds[2 * k + side] = keep(*soundList, new Sound(dx, kSideSoundFiles[k]));
            showProgress(++step);
        }
    }
    for (size_t k = 0; k < kSharedSoundFiles.size(); ++k) {
        sounds[14 + k] = keep(*soundList, new Sound(dx, kSharedSoundFiles[k]));
        showProgress(++step);
    }

    skyLayer = new TileLayer(dx, 0, 120, 1, 1, 640, 240);
    skyLayer->parallaxX = 0.0;
    skyLayer->setAll(skyImage);
    dx->add(skyLayer);
    seaLayer = new TileLayer(dx, -6400, 360, 1, 1, 540, 120);
    seaLayer->wrapX = true;
    seaLayer->setAll(seaImage);
    dx->add(seaLayer);

    messenger = std::make_unique<Messenger>(dx);
    menu = std::make_unique<MMenu>(dx);
    dx->add(menu.get());

    while (step < kProgressSteps) {
        showProgress(++step);
    }
}

void TForm1::playIntro() {
    KorDX* dx = device.get();
    KorInput* input = dx->input;

    dx->frontSurface->fill(nullptr, 0);
    dx->backBuffer->fill(nullptr, 0);
    dx->playAnimation("gfx/velmora.uan", 0, 0);
    sounds[16]->play(true);
    dx->backBuffer->fill(nullptr, 0);

    for (const char* card : kCreditCards) {
        dx->backBuffer->loadBMP(card, centreOnAxis, centreOnAxis);
        dx->frame();
        dx->wait(1500);
        dx->backBuffer->fill(nullptr, 0);
    }

    // The title goes onto both pages of the flip chain, the prompt onto one only: each flip
    // below then shows the prompt or hides it, and it blinks over the steady logo.
    dx->backBuffer->loadBMP("gfx/logo.bmp", centreOnAxis, centreOnAxis);
    dx->frame();
    dx->backBuffer->loadBMP("gfx/logo.bmp", centreOnAxis, centreOnAxis);
    spriteFont->drawText(dx->backBuffer, 320, 400, "press escape", TA_CENTER);
    dx->wait(2000);

    // Tested before polling, so an Escape seen by the last poll of the wait ends it at once.
    // A press first seen by the loop's own poll ends it too: the wait's polls after it see
    // the key only as held, and the player's press would be lost.
    while (!input->keyHit(DIK_ESCAPE)) {
        input->poll();
        if (input->keyHit(DIK_ESCAPE)) {
            break;
        }
        dx->wait(250);
        dx->frame();
    }
    input->waitKeysReleased();
}
