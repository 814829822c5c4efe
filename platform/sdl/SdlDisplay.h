// The game window on SDL: a window with the pointer hidden, and a presenter that shows each
// finished page (straight into the window's own pixels, or through a GPU renderer where the
// machine has a real GPU driver; see platform/PresenterChoice.h). Full screen is a borderless
// window over the desktop at the desktop's own resolution (the monitor never changes mode),
// sized to the display by us so that it covers it with or without a window manager. In full
// screen and in a window alike the page is scaled by the largest whole factor that fits and
// centred between black bars. Alt+Enter and F11 switch between full screen and a resizable
// window that opens at twice the page where it fits.
#pragma once

#include <memory>
#include <string>

#include "platform/PictureRect.h"
#include "platform/Platform.h"
#include "platform/PresenterChoice.h"

struct SDL_Window;

namespace platform {

class SdlPresenter;

class SdlDisplay final : public Display {
public:
    SdlDisplay();
    ~SdlDisplay() override;

    int32_t open(const WindowSpec& windowSpec, std::string& error) override;
    int32_t setMode(int width, int height, int depth) override;
    void clientSize(int& width, int& height) const override;
    int32_t present(const uint16_t* pixels, int width, int height, int pitchBytes) override;
    int32_t restore() override;
    void leaveFullScreen() override;
    void showPointer(bool shown) override;
    void pumpEvents(const std::function<void(WindowEvent)>& sink) override;
    void close() override;

    SDL_Window* window() const { return window_; }
    // Whether the window is in full screen now, as the window system was asked.
    bool isFullScreen() const;
    // What Alt+Enter and F11 do.
    void toggleFullScreen();
    // Queues a key going down as the window system would deliver it (scancode is SDL's, a
    // USB HID usage number), so the window keys can be driven without a real keyboard.
    static void postKeyDown(int scancode, bool alt);
    // Where a page of this size goes in the presenter's output now.
    PictureRect pictureRect(int pageWidth, int pageHeight) const;
    // How pages are shown now; WindowSurface before the window opens.
    PresenterKind presenterKind() const;
    // Makes every later presenter creation fail, as a broken graphics driver would (tests).
    void refusePresenters(bool refuse) { refusePresenters_ = refuse; }

private:
    bool makePresenter(std::string& error);
    // Places the window over its whole display, as full screen shows it.
    void coverDisplay();

    SDL_Window* window_ = nullptr;
    std::unique_ptr<SdlPresenter> presenter_;
    bool refusePresenters_ = false;
    bool videoStarted_ = false;
    bool fullScreen_ = false;
    bool userChoseMode_ = false;  // the player switched; a re-open keeps the choice
    bool userFullScreen_ = false;
    bool lost_ = false;  // the renderer dropped its textures; present reports it once
    int logicalWidth_ = 640;
    int logicalHeight_ = 480;
    WindowSpec spec_;
};

}  // namespace platform
