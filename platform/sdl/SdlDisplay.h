// The game window on SDL: a borderless window with the pointer hidden, an accelerated (or
// software) renderer and one streaming RGB565 texture that each finished page is copied
// into. Full screen covers the desktop at its own resolution and shows the page at its
// logical size, letterboxed and scaled by nearest neighbour; windowed, the page is
// stretched over the client area.
#pragma once

#include <string>

#include "platform/Platform.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlDisplay final : public Display {
public:
    SdlDisplay() = default;
    ~SdlDisplay() override;

    int32_t open(const WindowSpec& spec, std::string& error) override;
    int32_t setMode(int width, int height, int depth) override;
    void clientSize(int& width, int& height) const override;
    int32_t present(const uint16_t* pixels, int width, int height, int pitchBytes) override;
    int32_t restore() override;
    void leaveFullScreen() override;
    void pumpEvents(const std::function<void(WindowEvent)>& sink) override;
    void close() override;

    SDL_Window* window() const { return window_; }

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
    bool lost_ = false;  // the renderer dropped its textures; present reports it once
    int logicalWidth_ = 640;
    int logicalHeight_ = 480;
    WindowSpec spec_;
};

}  // namespace platform
