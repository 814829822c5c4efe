// The display device: the engine's root object and root list. Opens the display (full
// screen or windowed), owns the front surface and back buffer, the file manager and, on
// request, the sound and input devices; runs one frame per update(); reports fatal errors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/DisplayTypes.h"
#include "engine/core/FrameTimer.h"
#include "engine/core/KorBase.h"

class Form;
class Surface;
class KorSound;
class KorInput;
class KorFileManager;
class LogTarget;
namespace platform {
class Clock;
struct Platform;
}  // namespace platform

class KorDX final : public KorListOwner {
public:
    // Opens the display on `form`'s window; ends the program through fail() when it cannot.
    // Windowed, the display size is the form's client size, whatever width/height say.
    KorDX(Form* form, bool fullScreen, int32_t width, int32_t height, int32_t depth);
    ~KorDX() override;

    // One frame: clear, run the root list, timing bars, present, pace, count, poll.
    void update() override;
    // Presents the back buffer (full screen: flips the two pages).
    void frame();

    void setDisplayMode(int32_t width, int32_t height, int32_t depth);
    void startSound();
    void startInput(uint32_t devices);  // bit 0 keyboard, bit 1 mouse
    void setViewport();
    void log(const std::string& text);
    // Pauses ms / 100 steps of 100 ms; a newly pressed Escape cuts it short.
    void wait(int32_t ms);

    // The error dialog ("KorDX Error"); returns when it is closed.
    void showError(const std::string& place, const std::string& text, int32_t code);
    // The error dialog, then the process ends with exit code -1. Never returns.
    [[noreturn]] void fail(const std::string& place, const std::string& text, int32_t code);

    // Throws StopRequested when the program has been asked to end: by requestStop, or by a
    // signal or close request the platform reports. Checked at every frame and at every step
    // of a blocking wait, so nothing runs on for longer than one of those.
    void checkStop();
    // The window system asked the window to close: the program ends with `exitCode` at the
    // next check.
    void requestStop(int exitCode);

    // Plays a ".uan" animation at (x, y); Escape cuts it short.
    void playAnimation(const std::string& fileName, int32_t x, int32_t y);

    // The machine behind the form. Not owned.
    platform::Platform& platform() const { return platform_; }
    // The platform's clock, which every frame is paced on; the device has refused a missing
    // clock or one without a counter frequency at construction.
    platform::Clock& clock() const;

    Form* form;                                   // the host window; not owned
    std::unique_ptr<Surface> frontSurface;        // created by the constructor
    std::unique_ptr<Surface> backBuffer;          // created by the constructor
    Surface* backgroundImage = nullptr;           // not owned
    std::unique_ptr<KorSound> sound;              // null until startSound
    std::unique_ptr<KorInput> input;              // null until startInput
    std::unique_ptr<KorFileManager> fileManager;  // created by the constructor
    bool clearEachFrame = true;
    bool soundEnabled = true;
    bool halted = false;
    int32_t debugLevel = 0;
    // Drawn over every finished page of update(), just before it is presented (a status line
    // of something outside the game). Unset, nothing is drawn.
    std::function<void()> overlay;
    int32_t displayWidth;
    int32_t displayHeight;
    int32_t displayDepth;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    bool fullScreen;
    int32_t updateDoneMs = 0;
    int32_t frameStartMs = 0;
    int32_t presentDoneMs = 0;
    int32_t frameCount = 0;
    int32_t pixelFormat = 0;
    Rect viewport;
    FrameTimer frameTimer;           // on the platform's clock
    LogTarget* logTarget = nullptr;  // not owned; the game never sets one

private:
    void drawTimingBars();
    // One attempt at showing the back buffer: the platform's result.
    int32_t presentPage();

    platform::Platform& platform_;
    std::optional<int> stopExitCode_;  // set by requestStop
    bool displayOpen_ = false;         // stands for the DirectDraw object's existence
};
