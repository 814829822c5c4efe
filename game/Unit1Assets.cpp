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
#include "game/Unit1.h"
#include "game/World.h"
#include "platform/KeyCodes.h"

namespace {
constexpr int32_t kProgressSteps = 50;
constexpr uint32_t kWhite = 0xFFFFFF;

// Anchor codes of Surface::setAnchor; a loaded image starts centred.
constexpr int32_t kAnchorAsLoaded = -1;
constexpr int32_t kAnchorTopLeft = 0;
constexpr int32_t kAnchorBottomCentre = 2;
constexpr double kHitScaleAsLoaded = 0.0;

// The images after the fonts, in loading order: one progress step each, and the anchor and
// hit scale set after its progress frame. A row fills either a single image's slot or an
// image set's.
struct ImageRow {
    Surface* TForm1::*image;
    SurfaceChain* TForm1::*imageSet;
    const char* file;  // the image set's base name
    int32_t anchor;
    double hitScale;
};
constexpr std::array<ImageRow, 14> kImages = {{
    {&TForm1::skyImage, nullptr, "gfx/sky.bmp", kAnchorTopLeft, kHitScaleAsLoaded},
    {&TForm1::seaImage, nullptr, "gfx/sea540.bmp", kAnchorTopLeft, kHitScaleAsLoaded},
    {&TForm1::islandImage, nullptr, "gfx/island.bmp", kAnchorAsLoaded, kHitScaleAsLoaded},
    {&TForm1::shadowImage, nullptr, "gfx/shadow_0.bmp", kAnchorAsLoaded, kHitScaleAsLoaded},
    {nullptr, &TForm1::sparcImages, "gfx/sparc", kAnchorAsLoaded, kHitScaleAsLoaded},
    {nullptr, &TForm1::palmImages, "gfx/palm", kAnchorAsLoaded, 0.9},
    {nullptr, &TForm1::planeImages, "gfx/plane", kAnchorAsLoaded, 0.9},
    {nullptr, &TForm1::cannonImages, "gfx/cannon", kAnchorAsLoaded, 0.75},
    {nullptr, &TForm1::bombImages, "gfx/bomb", kAnchorAsLoaded, 0.9},
    {nullptr, &TForm1::cannonballImages, "gfx/cannonball", kAnchorAsLoaded, kHitScaleAsLoaded},
    {nullptr, &TForm1::splashImages, "gfx/splash", kAnchorBottomCentre, kHitScaleAsLoaded},
    {nullptr, &TForm1::arrowImages, "gfx/arrow", kAnchorAsLoaded, kHitScaleAsLoaded},
    {nullptr, &TForm1::iconImages, "gfx/icon", kAnchorAsLoaded, kHitScaleAsLoaded},
    {&TForm1::smallLogo, nullptr, "gfx/smalllogo_0.bmp", kAnchorAsLoaded, kHitScaleAsLoaded},
}};

// The sounds, in loading order: the seven per-side effects for the left side, then for the
// right side, then the shared three.
struct SoundRow {
    SoundSlot slot;
    const char* file;
};
constexpr std::array<SoundRow, 7> kSideSounds = {{
    {SoundSlot::Engine, "sfx/rot5loo1.wav"},
    {SoundSlot::Explosion, "sfx/engnxplo.wav"},
    {SoundSlot::Falling, "sfx/ovrevlp1.wav"},
    {SoundSlot::Whistle, "sfx/bmbwstl2.wav"},
    {SoundSlot::Splash, "sfx/splash.wav"},
    {SoundSlot::PlaneSplash, "sfx/planesplash.wav"},
    {SoundSlot::Gun, "sfx/spanloo.wav"},
}};
constexpr std::array<SoundRow, 3> kSharedSounds = {{
    {SoundSlot::CannonFire, "sfx/cannonfire.wav"},
    {SoundSlot::Beep, "sfx/warningbeep.wav"},
    {SoundSlot::Music, "sfx/sunshineDance.wav"},
}};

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

    for (const ImageRow& row : kImages) {
        if (row.image != nullptr) {
            Surface* image = keep(*imageList, new Surface(dx, row.file));
            this->*row.image = image;
            showProgress(++step);
            if (row.anchor != kAnchorAsLoaded) {
                image->setAnchor(row.anchor);
            }
        } else {
            SurfaceChain* images = keep(*imageList, new SurfaceChain(dx, row.file));
            this->*row.imageSet = images;
            showProgress(++step);
            if (row.anchor != kAnchorAsLoaded) {
                images->setAnchor(row.anchor);
            }
            if (row.hitScale != kHitScaleAsLoaded) {
                images->setHitScale(row.hitScale);
            }
        }
    }
    skyColour = skyImage->getCornerPixel();
    splashImages->setSequence(0, 0, -1);  // every image in order, the last followed by none

    // Each Sound has one voice, so both sides get their own copy of every effect they share.
    for (int32_t side = 0; side < 2; ++side) {
        for (const SoundRow& row : kSideSounds) {
            sounds[static_cast<int32_t>(row.slot) + side] =
                keep(*soundList, new Sound(dx, row.file));
            showProgress(++step);
        }
    }
    for (const SoundRow& row : kSharedSounds) {
        sounds[static_cast<int32_t>(row.slot)] = keep(*soundList, new Sound(dx, row.file));
        showProgress(++step);
    }
    sound(SoundSlot::Music)->setKind(SoundKind::Music);

    skyLayer = new TileLayer(dx, 0, 120, 1, 1, 640, 240);
    skyLayer->parallaxX = 0.0;
    skyLayer->setAll(skyImage);
    dx->add(skyLayer);
    seaLayer = new TileLayer(dx, kSeaLeftEnd, 360, 1, 1, 540, 120);
    seaLayer->wrapX = true;
    seaLayer->setAll(seaImage);
    dx->add(seaLayer);

    createScenes();

    while (step < kProgressSteps) {
        showProgress(++step);
    }
}

void TForm1::playIntro() {
    KorDX* dx = device.get();
    KorInput* input = dx->input.get();

    dx->frontSurface->fill(nullptr, 0);
    dx->backBuffer->fill(nullptr, 0);
    dx->playAnimation("gfx/velmora.uan", 0, 0);
    sound(SoundSlot::Music)->play(true);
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
    spriteFont->drawText(dx->backBuffer.get(), 320, 400, "press escape", TA_CENTER);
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
