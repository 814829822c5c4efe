// Reading screenshots of the game's window: pixels, how much of a pack image the screen
// shows where the game would draw it, and waiting for a screen to appear.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KorDX;
class Surface;
class TestPlatform;

namespace e2e {

class Game;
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

// "" when Xvfb, xdotool (keys) and ImageMagick's import (screenshots) are installed;
// otherwise which is missing.
std::string missingTools();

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

using ScreenTest = std::function<bool(const Page&)>;

// The screens every real-window run passes through, told apart by the pack's own images.
class GameScreens : public PackImages {
public:
    GameScreens();
    ~GameScreens();

    // The title picture under the blinking prompt.
    bool title(const Page& shot) const;
    // The sky and the small logo: the menu and the end screen.
    bool logoOnSky(const Page& shot) const;
    // The menu with its arrows on line `line` (0 the first, 4 "start!").
    ScreenTest menuOnLine(int line) const;
    // The end screen: the logo on the sky, no arrows.
    bool endScreen(const Page& shot) const;
    // In play: both health bars under their frames.
    bool inPlay(const Page& shot) const;
    // The exit question, drawn on the sky colour where the logo was.
    bool question(const Page& shot) const;
    bool apologies(const Page& shot) const;
    bool copyright(const Page& shot) const;
    // Which of the screens above `shot` is, in words, for a failure message read without the
    // picture (on CI, say); "" when there is no screenshot.
    std::string describe(const Page& shot) const;

    const std::unique_ptr<Surface> logo;
    const std::unique_ptr<Surface> smallLogo;
    const std::unique_ptr<Surface> arrow;
    const std::unique_ptr<Surface> gradient;
    const std::unique_ptr<Surface> apologiesPicture;
    const std::unique_ptr<Surface> copyrightPicture;
    const uint16_t skyColour;

private:
    bool arrowAt(const Page& shot, int line) const;
    bool healthBar(const Page& shot, int left) const;
};

// Leaves from the menu the way a player does: Escape, Y at the question, a key for each
// closing picture. The exit status, or nothing when a screen or the end did not come.
std::optional<int> leaveFromMenu(const XServer& x, Game& game, const GameScreens& screens);

}  // namespace e2e
