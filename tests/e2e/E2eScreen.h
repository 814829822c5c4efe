// Reading screenshots of the game's window: pixels, how much of a pack image the screen
// shows where the game would draw it, and waiting for a screen to appear.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class KorDX;
class Surface;
class TestPlatform;

namespace e2e {

class XServer;

using Page = std::vector<uint16_t>;  // 640 x 480 RGB565, as XServer::screenshot gives it

uint16_t at(const Page& page, int x, int y);

// Which of an image's pixels `overlap` compares.
struct Sampling {
    bool opaqueOnly = true;  // leave out the image's colour-key pixels (0)
    int step = 3;            // every step-th pixel of every step-th row
    int skipTop = 0;         // screen rows [skipTop, skipBottom) are left out (text over it)
    int skipBottom = 0;
};

// Share of the sampled image pixels that the screen shows where the image, placed by its
// hotspot at (x, y), puts them.
double overlap(const Page& shot, const Surface& image, int x, int y, const Sampling& how = {});
// As `overlap` for a picture that loadBMP centred on the screen, black included.
double centred(const Page& shot, const Surface& image, int skipTop = 0, int skipBottom = 0);
// Whether any pixel of the rectangle [left, right) x [top, bottom) differs between a and b.
bool regionDiffers(const Page& a, const Page& b, int left, int top, int right, int bottom);

struct Waiting {
    Page* last = nullptr;  // receives the screenshot that passed
    std::function<void()> nudge =
        nullptr;  // run every nudgeEveryMs while waiting (a key press, say)
    int nudgeEveryMs = 1500;
    int pauseMs = 250;  // between screenshots; 0 for screens that stand briefly
};

// Takes screenshots until `test` holds for one or `timeoutMs` runs out.
bool waitForScreen(const XServer& x, const std::function<bool(const Page&)>& test, int timeoutMs,
                   const Waiting& how = {});

// The images of this build's pack, decoded by the engine itself: what the game draws.
class PackImages {
public:
    PackImages();
    ~PackImages();
    PackImages(const PackImages&) = delete;
    PackImages& operator=(const PackImages&) = delete;

    std::unique_ptr<Surface> image(const std::string& name);

private:
    std::unique_ptr<TestPlatform> platform_;
    KorDX* device_ = nullptr;
};

}  // namespace e2e
