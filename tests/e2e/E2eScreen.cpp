/*
 * Recognises the game's screens in 640 x 480 RGB565 screenshots by comparing them with images that
 * the engine itself decodes from the pack. `overlap` is the core measure; `centred`, the
 * `GameScreens` predicates and `describe` are built on it. `waitForScreen` polls screenshots until
 * one of these predicates holds, and `leaveFromMenu` chains such waits, pressing one key per
 * screen. `GameScreens` loads every reference image once, after its `PackImages` base has opened
 * the pack.
 */
#include "tests/e2e/E2eScreen.h"

#include <cstdio>
#include <string>
#include <utility>

#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/support/Paths.h"
#include "tests/support/TestPlatform.h"

namespace e2e {

// Rows are 640 pixels, so (1, 2) is element 1281; callers keep x in [0, 640) and y in [0, 480).
uint16_t at(const Page& page, int x, int y) {
    return page[static_cast<size_t>(y) * 640 + x];
}

// The image pixel (ix, iy) lands at (x - hotspotX + ix, y - hotspotY + iy): with hotspot (5, 5)
// placed at (140, 224), pixel (0, 0) is compared with screen (135, 219). Pixels that fall off the
// screen, colour-key pixels when opaqueOnly is set, and skipped rows count neither as compared nor
// as equal.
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
    // An image lying wholly off screen or wholly skipped scores 0, so it never counts as seen.
    return compared == 0 ? 0.0 : static_cast<double>(equal) / compared;
}

// Overlap subtracts the hotspot again, so the image's top-left lands at ((640 - w) / 2, (480 - h)
// / 2); a 320-wide picture starts at column 160. Black counts here, and the default step of 3
// still applies.
double centred(const Page& shot, const Surface& image, int skipTop, int skipBottom) {
    return overlap(shot, image, (640 - image.width) / 2 + image.hotspotX,
                   (480 - image.height) / 2 + image.hotspotY,
                   {.opaqueOnly = false, .skipTop = skipTop, .skipBottom = skipBottom});
}

// Returns at the first differing pixel; an empty rectangle (right <= left or bottom <= top) gives
// false.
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

// The deadline is fixed once at the start. An empty screenshot never reaches `test`. The first
// nudge comes only after nudgeEveryMs has passed, never at once.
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

// Reports only the first missing tool, checked in this order.
std::string missingTools() {
    for (const char* tool : {"Xvfb", "xdotool", "import"}) {
        if (findOnPath(tool).empty()) {
            return std::string(tool) + " is not installed; the real-window runs need it";
        }
    }
    return "";
}

// platform_ is initialised first, and the device pointer is borrowed from it for the object's
// lifetime. The pack is opened here, so every later `image` call can read from it.
PackImages::PackImages() : platform_(std::make_unique<TestPlatform>()) {
    device_ = platform_->device();
    device_->fileManager->openPack(testpaths::pack());
}

PackImages::~PackImages() = default;

std::unique_ptr<Surface> PackImages::image(const std::string& name) {
    return std::make_unique<Surface>(device_, name);
}

}  // namespace e2e

namespace e2e {

// The base class is built first, so the pack is already open for these loads. The sky surface is
// temporary: only its first pixel is kept.
GameScreens::GameScreens()
    : logo(image("gfx/logo.bmp")),
      smallLogo(image("gfx/smalllogo_0.bmp")),
      arrow(image("gfx/arrow_8.bmp")),
      gradient(image("gfx/firegradient.bmp")),
      apologiesPicture(image("gfx/apologies.bmp")),
      copyrightPicture(image("gfx/copyright.bmp")),
      skyColour(image("gfx/sky.bmp")->pixels[0]) {}

GameScreens::~GameScreens() = default;

bool GameScreens::title(const Page& shot) const {
    // Rows 395 to 439 are left out of the comparison because the blinking prompt is drawn over
    // them.
    return centred(shot, *logo, 395, 440) > 0.95;
}

bool GameScreens::logoOnSky(const Page& shot) const {
    return at(shot, 0, 0) == skyColour && overlap(shot, *smallLogo, 320, 100, {.step = 2}) > 0.9;
}

// Gliding halves the distance with truncation, so arrows that came down to a line rest one
// pixel above it; the first line is reached from below, exactly.
bool GameScreens::arrowAt(const Page& shot, int line) const {
    return overlap(shot, *arrow, 140, line == 0 ? 224 : 223 + 40 * line, {.step = 1}) > 0.9;
}

ScreenTest GameScreens::menuOnLine(int line) const {
    // The test captures `this`, so it must not outlive this GameScreens.
    return [this, line](const Page& shot) { return logoOnSky(shot) && arrowAt(shot, line); };
}

bool GameScreens::endScreen(const Page& shot) const {
    return logoOnSky(shot) && overlap(shot, *arrow, 140, 383, {.step = 1}) < 0.5 &&
           overlap(shot, *arrow, 140, 224, {.step = 1}) < 0.5;
}

// Each side's health bar is the gradient cut to the health, inside a white frame two pixels
// out. Only the first columns are compared: a computer player may already have done damage.
bool GameScreens::healthBar(const Page& shot, int left) const {
    if (at(shot, left - 2, 9) != 0xFFFF) {
        return false;
    }
    // Compares the gradient's top-left 8 x 10 pixels with the screen from (left, 5). Gradient
    // pixels of 0 are skipped.
    for (int y = 0; y < 8; ++y) {
        for (int x0 = 0; x0 < 10; ++x0) {
            const uint16_t p = gradient->pixels[static_cast<size_t>(y) * gradient->width + x0];
            if (p != 0 && at(shot, left + x0, 5 + y) != p) {
                return false;
            }
        }
    }
    return true;
}

bool GameScreens::inPlay(const Page& shot) const {
    return healthBar(shot, 15) && healthBar(shot, 525);
}

bool GameScreens::question(const Page& shot) const {
    return at(shot, 320, 100) == skyColour && at(shot, 0, 0) == skyColour &&
           at(shot, 320, 240) == skyColour;
}

bool GameScreens::apologies(const Page& shot) const {
    return centred(shot, *apologiesPicture) > 0.95;
}

bool GameScreens::copyright(const Page& shot) const {
    return centred(shot, *copyrightPicture) > 0.95;
}

std::string GameScreens::describe(const Page& shot) const {
    if (shot.empty()) {
        return "";
    }
    // The menu is tried first because the end screen's test, logoOnSky, also holds on the menu.
    for (int line = 0; line < 5; ++line) {
        if (menuOnLine(line)(shot)) {
            return "the menu with its arrows on line " + std::to_string(line);
        }
    }
    // All six tests run before the loop; the array's order decides which name wins when several
    // hold.
    const std::pair<bool, const char*> known[] = {
        {title(shot), "the title"},
        {endScreen(shot), "the end screen"},
        {inPlay(shot), "a match in play"},
        {question(shot), "the exit question"},
        {apologies(shot), "the closing apologies"},
        {copyright(shot), "the copyright picture"},
    };
    for (const auto& [seen, name] : known) {
        if (seen) {
            return name;
        }
    }
    // 96 bytes hold the fixed text plus three four-digit hex values.
    char corners[96];
    std::snprintf(corners, sizeof corners,
                  "no known screen (RGB565 %04x top left, %04x centre, %04x bottom)",
                  at(shot, 0, 0), at(shot, 320, 240), at(shot, 320, 470));
    return corners;
}

std::optional<int> leaveFromMenu(const XServer& x, Game& game, const GameScreens& screens) {
    // Each picture waits for a key of its own: no key is pressed before its screen shows.
    const auto step = [&](const std::string& key, bool (GameScreens::*next)(const Page&) const) {
        x.press(key);
        return waitForScreen(
            x, [&](const Page& shot) { return (screens.*next)(shot); }, 20000);
    };
    // Short-circuiting stops at the first screen that fails to come, so no later key is pressed.
    if (!step("Escape", &GameScreens::question) || !step("y", &GameScreens::apologies) ||
        !step("space", &GameScreens::copyright)) {
        return std::nullopt;
    }
    x.press("space");
    return game.waitExit(20000);
}

}  // namespace e2e
