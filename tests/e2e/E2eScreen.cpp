#include "tests/e2e/E2eScreen.h"

#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/Paths.h"
#include "tests/support/TestPlatform.h"

namespace e2e {

uint16_t at(const Page& page, int x, int y) {
    return page[static_cast<size_t>(y) * 640 + x];
}

double overlap(const Page& shot, const Surface& image, int x, int y, const Sampling& how) {
    int compared = 0;
    int equal = 0;
    for (int iy = 0; iy < image.height; iy += how.step) {
        for (int ix = 0; ix < image.width; ix += how.step) {
            const int sx = x - image.hotspotX + ix;
            const int sy = y - image.hotspotY + iy;
            const uint16_t p = image.pixels[static_cast<size_t>(iy) * image.width + ix];
            if (sx < 0 || sy < 0 || sx >= 640 || sy >= 480 || (how.opaqueOnly && p == 0) ||
                (sy >= how.skipTop && sy < how.skipBottom)) {
                continue;
            }
            ++compared;
            equal += at(shot, sx, sy) == p;
        }
    }
    return compared == 0 ? 0.0 : static_cast<double>(equal) / compared;
}

double centred(const Page& shot, const Surface& image, int skipTop, int skipBottom) {
    return overlap(shot, image, (640 - image.width) / 2 + image.hotspotX,
                   (480 - image.height) / 2 + image.hotspotY,
                   {.opaqueOnly = false, .skipTop = skipTop, .skipBottom = skipBottom});
}

bool regionDiffers(const Page& a, const Page& b, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (at(a, x, y) != at(b, x, y)) {
                return true;
            }
        }
    }
    return false;
}

bool waitForScreen(const XServer& x, const std::function<bool(const Page&)>& test, int timeoutMs,
                   const Waiting& how) {
    const int64_t until = wallMs() + timeoutMs;
    int64_t nextNudge = wallMs() + how.nudgeEveryMs;
    while (wallMs() < until) {
        Page shot = x.screenshot();
        if (!shot.empty() && test(shot)) {
            if (how.last != nullptr) {
                *how.last = std::move(shot);
            }
            return true;
        }
        if (how.nudge && wallMs() >= nextNudge) {
            how.nudge();
            nextNudge = wallMs() + how.nudgeEveryMs;
        }
        if (how.pauseMs > 0) {
            sleepMs(how.pauseMs);
        }
    }
    return false;
}

PackImages::PackImages() : platform_(std::make_unique<TestPlatform>()) {
    device_ = platform_->device();
    device_->fileManager->openPack(testpaths::pack());
}

PackImages::~PackImages() = default;

std::unique_ptr<Surface> PackImages::image(const std::string& name) {
    return std::make_unique<Surface>(device_, name);
}

}  // namespace e2e
