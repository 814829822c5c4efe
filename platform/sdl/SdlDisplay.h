// The game window on SDL: a window with the pointer hidden, SDL's software renderer (unless
// the environment picks another) and one streaming texture that each finished page is
// copied into, widened to the window's own pixel format. Full
// screen is a borderless window over the desktop at the desktop's own resolution (the monitor
// never changes mode). In full screen and in a window alike the page is scaled by the
// largest whole factor that fits and centred between black bars. Alt+Enter and F11 switch
// between full screen and a resizable window that opens at twice the page where it fits.
#pragma once

#include <string>

#include "platform/PictureRect.h"
#include "platform/Platform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlDisplay final : public Display {
public:
    SdlDisplay() = default;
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
    bool isFullScreen() const { return fullScreen_; }
    // What Alt+Enter and F11 do.
    void toggleFullScreen();
    // Queues a key going down as the window system would deliver it (scancode is SDL's, a
    // USB HID usage number), so the window keys can be driven without a real keyboard.
    static void postKeyDown(int scancode, bool alt);
    // Where a page of this size goes in the renderer's output now.
    PictureRect pictureRect(int pageWidth, int pageHeight) const;

private:
    bool makeRenderer(std::string& error);
    // The texture format that lets the renderer copy pages without converting them.
    uint32_t pageFormat() const;
    // Puts one page into the texture, widened to its format where that is not RGB565.
    bool uploadPage(const uint16_t* pixels, int width, int height, int pitchBytes);
    void applyLogicalSize();

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    uint32_t textureFormat_ = 0;  // an SDL pixel format; RGB565 or a 32-bit one we widen to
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
