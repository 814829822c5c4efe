// KorDX::playAnimation lives with the animation player rather than with the display device.
#include <memory>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "engine/media/Animator.h"
#include "engine/media/KorInput.h"

void KorDX::playAnimation(const std::string& fileName, int32_t x, int32_t y) {
    auto animator = std::make_unique<Animator>(this, "", 0);
    FrameTimer timer(&clock());
    animator->x = x;
    animator->y = y;
    animator->openAnimation(fileName);
    timer.start(animator->framePeriod != 0 ? animator->framePeriod : frameTimer.period);

    while (!animator->finished) {
        if (input != nullptr) {
            input->poll();
            if (input->keyDown(DIK_ESCAPE)) {
                return;  // the animator goes, and its sounds with it
            }
        }
        animator->process();
        frame();
        if (fullScreen) {
            // After the flip the back buffer holds the page before; the next delta must
            // apply to what is on screen now.
            frontSurface->blit(backBuffer.get(), 0, 0, nullptr, nullptr, 1.0);
        }
        timer.waitRemaining();
    }
}
