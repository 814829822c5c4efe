#include "engine/graphics/Panels.h"

#include "engine/core/KorDX.h"
#include "engine/graphics/RoundRectOutline.h"
#include "engine/graphics/Surface.h"

namespace {

constexpr int32_t kBarCorner = 8;
// The shutter works on the fixed page size, not on the display device's size.
constexpr int32_t kShutterWidth = 640;
constexpr int32_t kShutterHeight = 480;
constexpr int32_t kShutterClosed = 245;

}  // namespace

int32_t drawBar(KorDX* dx, Surface* gradient, int32_t x, int32_t y, int32_t fill, int32_t width,
                int32_t height) {
    Surface* back = dx->backBuffer.get();
    drawRoundRectOutline(back, x - 2, y - 2, x + width + 2, y + height + 2, kBarCorner, kBarCorner,
                         kWhitePixel);
    const Rect source{0, 0, fill, height};
    return gradient->blit(back, x, y, &source, nullptr, 1.0);
}

void drawSegments(KorDX* dx, Surface* gradient, int32_t x, int32_t y, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const Rect source{10 * i, 0, 10 * i + 4, 4};
        gradient->blit(dx->backBuffer.get(), x + 5 * i, y, &source, nullptr, 1.0);
    }
}

void closeShutter(KorDX* dx) {
    FrameTimer timer(&dx->clock());
    timer.idle = dx->frameTimer.idle;  // what the device does while it waits, it does here too
    timer.start(dx->frameTimer.period);
    Surface* back = dx->backBuffer.get();
    // The front surface copies opaquely, so the picture on screen becomes the starting page.
    dx->frontSurface->blit(back, 0, 0, nullptr, nullptr, 1.0);
    // Band heights 0, 122, 183, 214, 229, 237, 241, 243: eight frames, the bands meeting
    // from 240 on.
    for (int32_t d = 0; kShutterClosed - d > 1; d = (d + kShutterClosed) / 2) {
        if (d > 0) {
            const Rect top{0, 0, kShutterWidth, d};
            const Rect bottom{0, kShutterHeight - d, kShutterWidth, kShutterHeight};
            back->fill(&top, 0);
            back->fill(&bottom, 0);
        }
        dx->frame();
        timer.waitRemaining();
    }
}
