#include "game/Unit1.h"

#include <cstdint>
#include <ctime>

#include "engine/core/Random.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/Panels.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorInput.h"
#include "engine/media/Sound.h"
#include "game/Application.h"
#include "game/EndScreen.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/Messenger.h"
#include "platform/KeyCodes.h"

TForm1* Form1 = nullptr;

namespace {
constexpr int32_t kFramePeriodMs = 38;
constexpr int32_t kDisplayDepth = 16;
constexpr uint32_t kKeyboardOnly = 1;
constexpr const char* kPackName = "Corvana.dat";

}  // namespace

TForm1::TForm1(platform::Platform& platform, Application* application)
    : Form(platform), application_(application) {
    caption = title;
    Form1 = this;
    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
    if (Form1 == this) {
        Form1 = nullptr;
    }
}

void TForm1::FormCreate() {
    device.reset();
    fontList.reset();
    imageList.reset();
    soundList.reset();
    assetsLoaded = false;
    quitRequested = false;
    deviceReady = false;
    paintEntered = false;
}

void TForm1::FormActivate() {
    // The pointer is hidden over the program at every activation (a message box shown in
    // between may have brought it back).
    platform().display->showPointer(false);
    if (device != nullptr) {
        return;
    }
    device = std::make_unique<KorDX>(this, true, clientWidth, clientHeight, kDisplayDepth);
    device->frameTimer.start(kFramePeriodMs);
    device->clearEachFrame = false;  // the main loop clears with the sky colour itself
    device->startSound();
    device->startInput(kKeyboardOnly);
    device->fileManager->openPack(kPackName);
    fontList = std::make_unique<KorListOwner>(device.get());
    imageList = std::make_unique<KorListOwner>(device.get());
    soundList = std::make_unique<KorListOwner>(device.get());
    controller.reset();
    menu.reset();
    endScreen.reset();
    messenger.reset();
    scene_ = Scene::None;
    gameRandom().seed(fixedSeed.value_or(static_cast<uint32_t>(std::time(nullptr))));
    deviceReady = true;
}

void TForm1::FormPaint() {
    // Paints that arrive while the game runs, and any before the first activation, do
    // nothing: the first real paint runs the whole game below and returns only at its end.
    if (!deviceReady || paintEntered) {
        return;
    }
    paintEntered = true;
    device->log("Entering Form::Paint()");
    // Again here: the activation above may have shown a message box ("Continuing without
    // sound"), which brings the pointer back.
    platform().display->showPointer(false);
    if (!assetsLoaded) {
        loadAssets();
        assetsLoaded = true;
        playIntro();
    }
    mainLoop();
    for (int32_t side = 0; side < 2; ++side) {
        sideSound(SoundSlot::Engine, side)->stop();
        sideSound(SoundSlot::Falling, side)->stop();
    }
    showClosingPicture("gfx/apologies.bmp");
    showClosingPicture("gfx/copyright.bmp");
    if (application_ != nullptr) {
        application_->terminate();
    }
}

void TForm1::FormClose() {
    // The window system asks the window to close (its close button, the desktop logging
    // out): the program ends at the next frame, the way a signal ends it.
    if (device != nullptr) {
        device->requestStop(0);
    }
}

void TForm1::FormDestroy() {
    if (device == nullptr) {
        return;
    }
    releaseSceneObjects();
    soundList.reset();
    imageList.reset();
    fontList.reset();
    device.reset();
    deviceReady = false;
}

void TForm1::createScenes() {
    messenger = std::make_unique<Messenger>(device.get());
    menu = std::make_unique<MMenu>(device.get());
    device->add(menu.get());
    scene_ = Scene::Menu;
}

void TForm1::startMatch() {
    unlinkScene();
    controller.reset();
    controller = std::make_unique<GameController>(device.get());
    device->add(controller.get());
    device->add(messenger.get());
    scene_ = Scene::Match;
}

void TForm1::showEndScreen(int32_t leftPoints, int32_t rightPoints) {
    unlinkScene();
    endScreen = std::make_unique<EndScreen>(device.get(), leftPoints, rightPoints);
    device->add(endScreen.get());
    scene_ = Scene::End;
}

void TForm1::showMenu() {
    unlinkScene();
    device->add(menu.get());
    scene_ = Scene::Menu;
}

void TForm1::unlinkScene() {
    // An object that leaves keeps its links, so a list run that is inside its update goes on
    // to what followed it.
    const auto unlink = [this](KorBase* object) {
        if (object != nullptr) {
            device->children.remove(object);
        }
    };
    switch (scene_) {
        case Scene::Menu:
            unlink(menu.get());
            break;
        case Scene::Match:
            unlink(controller.get());
            unlink(messenger.get());
            break;
        case Scene::End:
            unlink(endScreen.get());
            break;
        case Scene::None:
            break;
    }
    scene_ = Scene::None;
}

void TForm1::releaseSceneObjects() {
    // What is still linked leaves the root list first, so the device does not destroy it a
    // second time.
    unlinkScene();
    controller.reset();
    endScreen.reset();
    messenger.reset();
    menu.reset();
}

void TForm1::mainLoop() {
    // Only the menu's confirmed exit ends the loop; the frame in which it is set still
    // completes, presenting and pacing included.
    while (!quitRequested) {
        device->backBuffer->fill(nullptr, skyColour);
        device->update();
        processMessages();
        if (frameEnded) {
            frameEnded();
        }
    }
}

void TForm1::showClosingPicture(const std::string& fileName) {
    device->backBuffer->fill(nullptr, 0);
    device->backBuffer->loadBMP(fileName, centreOnAxis, centreOnAxis);
    device->frame();
    // A key still held from the menu must not skip the picture.
    device->input->waitKeysReleased();
    device->input->waitAnyKey();
}

bool TForm1::confirmExit() {
    closeShutter();
    device->backBuffer->fill(nullptr, skyColour);
    spriteFont->drawText(device->backBuffer.get(), 320, 440, "press y to confirm exit", TA_CENTER);
    device->frame();
    device->input->waitKeysReleased();
    device->input->waitAnyKey();
    return device->input->keyDown(DIK_Y);
}

int32_t TForm1::drawBar(int32_t x, int32_t y, int32_t fill, int32_t width, int32_t height) {
    return ::drawBar(device.get(), gradient, x, y, fill, width, height);
}

void TForm1::drawSegments(int32_t x, int32_t y, int32_t count) {
    ::drawSegments(device.get(), gradient, x, y, count);
}

void TForm1::closeShutter() {
    ::closeShutter(device.get());
}

void TForm1::playAt(Sound* sound, int32_t x) {
    ::playAt(sound, x);
}
