#include "engine/core/KorDX.h"

#include <cstdio>
#include <utility>

#include "engine/core/FatalExit.h"
#include "engine/core/Form.h"
#include "engine/core/LogTarget.h"
#include "engine/core/ResultCodes.h"
#include "engine/core/StopRequested.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "platform/KeyCodes.h"
#include "platform/Platform.h"

namespace {

// Set while the fatal path runs: a failure inside it (the dialog, leaving full screen)
// must not start it again.
bool failing = false;

constexpr const char* kErrorCaption = "KorDX Error";

}  // namespace

KorDX::KorDX(Form* hostForm, bool fullScreenMode, int32_t width, int32_t height, int32_t depth)
    : KorListOwner(nullptr),
      form(hostForm),
      displayWidth(width),
      displayHeight(height),
      displayDepth(depth),
      fullScreen(fullScreenMode),
      frameTimer(hostForm->platform().clock.get()),
      platform_(hostForm->platform()) {
    // Every frame is paced on the platform's counter; without one there is no time to keep.
    if (platform_.clock == nullptr || platform_.clock->frequency() == 0) {
        fail("KorDX::KorDX()", "The platform's clock reports no counter frequency", -1);
    }
    frameTimer.start(0);
    fileManager = std::make_unique<KorFileManager>(this);

    if (!fullScreen) {
        form->clientSize(displayWidth, displayHeight);
    }

    // Opening the window stands for creating the display object and taking the
    // cooperative level in one step; the platform has no finer grain.
    platform::WindowSpec windowSpec;
    windowSpec.caption = form->caption;
    windowSpec.width = displayWidth;
    windowSpec.height = displayHeight;
    windowSpec.fullScreen = fullScreen;
    std::string why;
    const int32_t opened = platform_.display->open(windowSpec, why);
    if (opened != DD_OK) {
        if (!why.empty()) {
            // The platform's own reason; where no display exists, stderr is where the player
            // reads it (the dialog cannot show either).
            log("Display: " + why);
            std::fprintf(stderr, "corvana: display: %s\n", why.c_str());
            std::fflush(stderr);
        }
        fail("KorDX::KorDX()", "Cannot create DirectDraw object", opened);
    }
    displayOpen_ = true;

    setDisplayMode(displayWidth, displayHeight, displayDepth);

    frontSurface = std::make_unique<Surface>(this);
    backBuffer = std::make_unique<Surface>(this);
    frontSurface->createAsFront();
    backBuffer->createAsBack();
    frontSurface->blitFlags = 0;
    backBuffer->blitFlags = 0;
    setViewport();
    // Every surface of this engine holds RGB565 pixels.
    pixelFormat = 565;
}

KorDX::~KorDX() {
    // The companions go first, in this order, while the display is still open.
    fileManager.reset();
    sound.reset();
    input.reset();
    backBuffer.reset();
    frontSurface.reset();
    if (displayOpen_) {
        platform_.display->leaveFullScreen();
        platform_.display->close();
        displayOpen_ = false;
    }
    // The root list's objects go with `children`, after the display is released.
}

platform::Clock& KorDX::clock() const {
    return *platform_.clock;
}

void KorDX::setDisplayMode(int32_t width, int32_t height, int32_t depth) {
    if (!fullScreen) {
        return;
    }
    displayWidth = width;
    displayHeight = height;
    displayDepth = depth;
    const int32_t result = platform_.display->setMode(width, height, depth);
    if (result != DD_OK) {
        fail("KorDX::setDisplayMode()",
             "Cannot set video mode " + std::to_string(width) + "x" + std::to_string(height) + "x" +
                 std::to_string(depth),
             result);
    }
}

void KorDX::startSound() {
    sound = std::make_unique<KorSound>(this);
}

void KorDX::startInput(uint32_t devices) {
    input = std::make_unique<KorInput>(this, devices);
}

void KorDX::setViewport() {
    viewport = Rect{0, 0, backBuffer->width, backBuffer->height};
    backBuffer->setClipRect(&viewport);
}

void KorDX::log(const std::string& text) {
    if (logTarget != nullptr) {
        logTarget->appendLine(text);
    }
}

void KorDX::wait(int32_t ms) {
    const int32_t steps = ms / 100;
    for (int32_t step = 0; step < steps; ++step) {
        checkStop();
        if (input != nullptr) {
            input->poll();
            if (input->keyHit(DIK_ESCAPE)) {
                return;
            }
        }
        // Waited out like a frame's rest, so that a network match keeps up its connection.
        platform::Clock& clock = *platform_.clock;
        const uint64_t until = clock.counter() + clock.frequency() / 10;
        if (frameTimer.idle) {
            frameTimer.idle(until);
        }
        clock.sleepUntil(until);
    }
}

void KorDX::update() {
    if (halted) {
        return;
    }
    frameStartMs = frameTimer.elapsed();
    if (clearEachFrame) {
        if (backgroundImage != nullptr) {
            backgroundImage->blitFlags = 0;
            backgroundImage->blit(backBuffer.get(), 0, 0, nullptr, nullptr, 1.0);
        } else {
            backBuffer->fill(nullptr, 0);
        }
    }
    KorListOwner::update();
    updateDoneMs = frameTimer.elapsed();
    if (debugLevel > 0) {
        drawTimingBars();
    }
    if (overlay) {
        overlay();
    }
    frame();
    presentDoneMs = frameTimer.elapsed();
    frameTimer.waitRemaining();
    ++frameCount;
    if (input != nullptr) {
        input->poll();
    }
}

void KorDX::drawTimingBars() {
    // One pixel per millisecond; each bar covers the one before it.
    const Rect budget{0, 0, frameTimer.period, 4};
    const Rect presented{0, 1, presentDoneMs, 3};
    const Rect updated{0, 1, updateDoneMs, 3};
    const Rect started{0, 1, frameStartMs, 3};
    backBuffer->fillRGB(&budget, 0xFFFFFF);
    backBuffer->fillRGB(&presented, 0x0000FF);
    backBuffer->fillRGB(&updated, 0x00FF00);
    backBuffer->fillRGB(&started, 0xFF0000);
}

int32_t KorDX::presentPage() {
    const int32_t pitch = backBuffer->width * 2;
    const int32_t result = platform_.display->present(backBuffer->pixels.data(), backBuffer->width,
                                                      backBuffer->height, pitch);
    if (result != DD_OK) {
        return result;
    }
    if (fullScreen) {
        // The flip: the shown page becomes the front, and the back buffer gets the page that
        // was shown before, as a two-page flip chain leaves it.
        std::swap(frontSurface->pixels, backBuffer->pixels);
    } else if (frontSurface->pixels.size() == backBuffer->pixels.size()) {
        frontSurface->pixels = backBuffer->pixels;
    }
    return result;
}

void KorDX::checkStop() {
    std::optional<int> exitCode = stopExitCode_;
    if (!exitCode && platform_.stops != nullptr) {
        exitCode = platform_.stops->pending();
    }
    if (exitCode) {
        throw StopRequested{*exitCode};
    }
}

void KorDX::requestStop(int exitCode) {
    if (!stopExitCode_) {
        stopExitCode_ = exitCode;
    }
}

void KorDX::frame() {
    checkStop();
    if (sound != nullptr) {
        sound->checkDevice();
    }
    int32_t result;
    do {
        result = presentPage();
    } while (result == DDERR_WASSTILLDRAWING);

    if (result == DDERR_SURFACELOST) {
        setDisplayMode(displayWidth, displayHeight, displayDepth);
        result = platform_.display->restore();
        if (result != DD_OK) {
            fail("KorDX::frame()", "Cannot restore all surfaces", result);
        }
    }
}

void KorDX::showError(const std::string& place, const std::string& text, int32_t code) {
    const std::string message = errorMessage(place, text, code);
    if (platform_.dialog != nullptr) {
        platform_.dialog->show(kErrorCaption, message);
    } else {
        std::fprintf(stderr, "%s: %s\n", kErrorCaption, message.c_str());
        std::fflush(stderr);
    }
}

void KorDX::fail(const std::string& place, const std::string& text, int32_t code) {
    if (failing) {
        // A failure while reporting one: the first report is what matters, and the dialog
        // may be what broke. One line on stderr, then out.
        std::fprintf(stderr, "%s: %s\n", kErrorCaption, errorMessage(place, text, code).c_str());
        fatalExit();
    }
    failing = true;
    // A harness's handler may unwind through here; the next failure must be reported again.
    struct GuardReset {
        ~GuardReset() { failing = false; }
    } guardReset;
    // Also when opening the display failed: the window may already cover the screen.
    if (fullScreen) {
        platform_.display->leaveFullScreen();
    }
    showError(place, text, code);
    halted = true;
    fatalExit();
}
