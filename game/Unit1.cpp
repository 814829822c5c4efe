#include "game/Unit1.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <iterator>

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
#include "game/ShellObserver.h"
#include "game/StateHash.h"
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
    // Observers draw over the main loop's pages and look after their connections while a
    // frame's period runs out; with none, nothing is drawn and the time is slept.
    device->overlay = [this] {
        for (std::size_t i = 0; i < observers_.size(); ++i) {
            observers_[i]->drawOverlay();
        }
    };
    device->frameTimer.idle = [this](uint64_t deadline) {
        for (std::size_t i = 0; i < observers_.size(); ++i) {
            observers_[i]->idleUntil(deadline);
        }
    };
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

void TForm1::startMatch(const MatchSettings& settings) {
    unlinkScene();
    controller.reset();
    controller = std::make_unique<GameController>(device.get(), settings);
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
        notifyFrameEnded();
    }
}

void TForm1::addObserver(ShellObserver& observer) {
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end()) {
        observers_.push_back(&observer);
    }
}

void TForm1::removeObserver(ShellObserver& observer) {
    observers_.erase(std::remove(observers_.begin(), observers_.end(), &observer),
                     observers_.end());
}

bool TForm1::observersTakeMenuFrame() {
    // By index: an observer may add another while it runs.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        if (observers_[i]->menuFrame()) {
            return true;
        }
    }
    return false;
}

bool TForm1::observersTakeStart() {
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        if (observers_[i]->startChosen()) {
            return true;
        }
    }
    return false;
}

void TForm1::notifyFrameEnded() {
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        observers_[i]->frameEnded();
    }
}

void TForm1::setMenuLeftHuman() {
    if (menu != nullptr) {
        menu->leftComputer = 0;
    }
}

std::optional<MatchSettings> TForm1::menuSettings() const {
    if (menu == nullptr) {
        return std::nullopt;
    }
    return menu->settings();
}

void TForm1::startSeededMatch(const MatchSettings& settings, uint32_t seed) {
    if (!inMenu()) {
        return;
    }
    gameRandom().seed(seed);
    // Nothing of an earlier match is part of this one: its end screen (out of the root list
    // since the menu came back) goes with it.
    endScreen.reset();
    // The game times some of its steps by the frame count, which each program has run up on
    // its own until now; both count the match's frames from zero, from the same key history.
    device->frameCount = 0;
    std::fill(std::begin(device->input->keys), std::end(device->input->keys), 0);
    std::fill(std::begin(device->input->previousKeys), std::end(device->input->previousKeys), 0);
    menu->startMatch(settings);
}

void TForm1::offerExit() {
    if (device->input->keyHit(DIK_ESCAPE) && confirmExit()) {
        quitRequested = true;
    }
}

std::optional<GameShell::Scores> TForm1::lastScores() const {
    if (endScreen == nullptr) {
        return std::nullopt;
    }
    return Scores{endScreen->leftPoints, endScreen->rightPoints};
}

bool TForm1::keyHit(uint8_t code) const {
    return device != nullptr && device->input != nullptr && device->input->keyHit(code);
}

void TForm1::drawStatusLine(int32_t y, const std::string& text) {
    // A dark copy a pixel down and right keeps white text readable over white clouds.
    textFont->drawText(device->backBuffer.get(), 321, y + 1, text, 0x000000, TA_CENTER);
    textFont->drawText(device->backBuffer.get(), 320, y, text, 0xFFFFFF, TA_CENTER);
}

void TForm1::drawTitleLine(int32_t y, const std::string& text) {
    const int32_t width = spriteFont->textWidth(text);
    spriteFont->drawText(device->backBuffer.get(), 320 - width / 2, y, text, TA_LEFT);
}

void TForm1::clearBand(int32_t top, int32_t height) {
    const Rect band{0, top, device->backBuffer->width, top + height};
    device->backBuffer->fill(&band, 0);
}

int32_t TForm1::framePeriodMs() const {
    return device->frameTimer.period;
}

void TForm1::present() {
    device->frame();
}

void TForm1::checkStop() {
    device->checkStop();
}

uint64_t TForm1::matchStateHash() const {
    return ::matchStateHash(*this);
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
