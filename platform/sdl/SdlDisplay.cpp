#include "platform/sdl/SdlDisplay.h"

#include <SDL.h>

#include "platform/PictureRect.h"
#include "platform/sdl/PageConversion.h"
#include "platform/sdl/SdlPieces.h"

namespace platform {

namespace {
// Far above any page the engine makes; a larger request is a bad mode, not a texture.
constexpr int kMaxSide = 16384;
// A window made by switching out of full screen opens at this many times the page, if the
// desktop has room.
constexpr int kWindowFactor = 2;

// Alt+Enter (either Enter) and F11 switch between full screen and a window.
bool isWindowToggle(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0) {
        return false;
    }
    const SDL_Scancode code = key.keysym.scancode;
    if (code == SDL_SCANCODE_F11) {
        return true;
    }
    const bool alt = (key.keysym.mod & KMOD_ALT) != 0;
    return alt && (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER);
}
// Without a display to show on, SDL would fall back to its invisible offscreen driver and
// the game would run unseen. A driver named in SDL_VIDEODRIVER is the caller's choice (the
// tests ask for the dummy one), so only the unguided case is refused.
bool displayReachable(std::string& error) {
    const auto set = [](const char* name) {
        const char* value = SDL_getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    if (set("SDL_VIDEODRIVER") || set("DISPLAY") || set("WAYLAND_DISPLAY")) {
        return true;
    }
    error = "No display to show the game on: neither DISPLAY nor WAYLAND_DISPLAY is set";
    return false;
}
}  // namespace

SdlDisplay::~SdlDisplay() {
    close();
}

int32_t SdlDisplay::open(const WindowSpec& windowSpec, std::string& error) {
    spec_ = windowSpec;
    if (!videoStarted_) {
        if (!displayReachable(error)) {
            return kGenericError;
        }
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            error = std::string("SDL video: ") + SDL_GetError();
            return kGenericError;
        }
        videoStarted_ = true;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A 640 x 480 page needs no graphics card: SDL's software renderer straight into the
    // window's shared-memory image presents a page in a fraction of a millisecond, while
    // starting OpenGL costs about a second and 80 MB (a whole software rasteriser where no
    // driver is present). These are defaults: SDL_RENDER_DRIVER and
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still choose otherwise.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    fullScreen_ = windowSpec.fullScreen;
    logicalWidth_ = windowSpec.width;
    logicalHeight_ = windowSpec.height;

    if (userChoseMode_) {
        // The player switched with Alt+Enter or F11; a re-open after a lost surface keeps it.
        fullScreen_ = userFullScreen_;
    }

    if (window_ == nullptr) {
        // Full screen is a borderless window over the desktop at the desktop's own
        // resolution: the monitor never changes mode, which also suits Wayland.
        Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE;
        if (fullScreen_) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        }
        window_ =
            SDL_CreateWindow(windowSpec.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                             SDL_WINDOWPOS_CENTERED, windowSpec.width, windowSpec.height, flags);
        if (window_ == nullptr) {
            error = std::string("SDL window: ") + SDL_GetError();
            return kGenericError;
        }
    } else {
        SDL_SetWindowTitle(window_, windowSpec.caption.c_str());
        SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullScreen_ && !userChoseMode_) {
            SDL_SetWindowSize(window_, windowSpec.width, windowSpec.height);
        }
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (renderer_ == nullptr && !makeRenderer(error)) {
        return kGenericError;
    }
    applyLogicalSize();
    return kOk;
}

bool SdlDisplay::makeRenderer(std::string& error) {
    renderer_ = SDL_CreateRenderer(window_, -1, 0);  // the one the hints name
    if (renderer_ == nullptr) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (renderer_ == nullptr) {
        error = std::string("SDL renderer: ") + SDL_GetError();
        return false;
    }
    return true;
}

void SdlDisplay::applyLogicalSize() {
    if (renderer_ == nullptr) {
        return;
    }
    // present places the page itself (whole-factor scaling, black bars), in output pixels.
    SDL_RenderSetLogicalSize(renderer_, 0, 0);
}

void SdlDisplay::toggleFullScreen() {
    if (window_ == nullptr) {
        return;
    }
    userChoseMode_ = true;
    userFullScreen_ = !fullScreen_;
    if (userFullScreen_) {
        if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0) {
            fullScreen_ = true;
        }
        return;
    }
    SDL_SetWindowFullscreen(window_, 0);
    fullScreen_ = false;
    SDL_Rect usable{0, 0, logicalWidth_, logicalHeight_};
    const int index = SDL_GetWindowDisplayIndex(window_);
    if (index < 0 || SDL_GetDisplayUsableBounds(index, &usable) != 0) {
        usable = SDL_Rect{0, 0, logicalWidth_, logicalHeight_};
    }
    const int factor =
        windowFactor(usable.w, usable.h, logicalWidth_, logicalHeight_, kWindowFactor);
    SDL_SetWindowBordered(window_, SDL_TRUE);
    SDL_SetWindowResizable(window_, SDL_TRUE);
    SDL_SetWindowSize(window_, logicalWidth_ * factor, logicalHeight_ * factor);
    SDL_SetWindowPosition(window_, SDL_WINDOWPOS_CENTERED_DISPLAY(index < 0 ? 0 : index),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(index < 0 ? 0 : index));
}

void SdlDisplay::postKeyDown(int scancode, bool alt) {
    SDL_Event event{};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    event.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    SDL_PushEvent(&event);
}

PictureRect SdlDisplay::pictureRect(int pageWidth, int pageHeight) const {
    int outWidth = 0;
    int outHeight = 0;
    // The renderer's output is in real pixels, which on a scaled desktop are more than the
    // window's size in points.
    if (renderer_ == nullptr || SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight) != 0) {
        return PictureRect{};
    }
    return fitPicture(outWidth, outHeight, pageWidth, pageHeight);
}

int32_t SdlDisplay::setMode(int width, int height, int depth) {
    if (depth != 16 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return kInvalidMode;
    }
    logicalWidth_ = width;
    logicalHeight_ = height;
    applyLogicalSize();
    return kOk;
}

void SdlDisplay::clientSize(int& width, int& height) const {
    if (window_ == nullptr) {
        // Before the window exists, the size it will open with.
        width = spec_.width;
        height = spec_.height;
        return;
    }
    SDL_GetWindowSize(window_, &width, &height);
}

int32_t SdlDisplay::present(const uint16_t* pixels, int width, int height, int pitchBytes) {
    if (lost_) {
        return kSurfaceLost;
    }
    if (renderer_ == nullptr || pixels == nullptr || width < 1 || height < 1 ||
        pitchBytes < width * 2) {
        return kGenericError;
    }
    if (texture_ == nullptr || textureWidth_ != width || textureHeight_ != height) {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        textureFormat_ = pageFormat();
        texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, width,
                                     height);
        if (texture_ == nullptr) {
            textureWidth_ = textureHeight_ = 0;
            return kGenericError;
        }
        // The page is opaque; an alpha channel in the format must not make the copy a blend.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        textureWidth_ = width;
        textureHeight_ = height;
    }
    if (!uploadPage(pixels, width, height, pitchBytes)) {
        return kGenericError;
    }
    const PictureRect rect = pictureRect(width, height);
    int outWidth = 0;
    int outHeight = 0;
    SDL_GetRendererOutputSize(renderer_, &outWidth, &outHeight);
    if (rect.x != 0 || rect.y != 0 || rect.width != outWidth || rect.height != outHeight) {
        // Only the bars need it; a page that covers the output replaces every pixel anyway.
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
    }
    if (rect.width > 0) {
        const SDL_Rect target{rect.x, rect.y, rect.width, rect.height};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
    }
    SDL_RenderPresent(renderer_);
    return kOk;
}

uint32_t SdlDisplay::pageFormat() const {
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer_, &info) != 0) {
        return SDL_PIXELFORMAT_RGB565;
    }
    const auto supported = [&info](uint32_t format) {
        for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
            if (info.texture_formats[i] == format) {
                return true;
            }
        }
        return false;
    };
    const auto widenable = [](uint32_t format) {
        return format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888 ||
               format == SDL_PIXELFORMAT_BGR888 || format == SDL_PIXELFORMAT_ABGR8888;
    };
    // The window's own format makes the software renderer's copy a plain row copy; any
    // 32-bit format the renderer takes natively at least spares SDL a conversion per upload.
    const uint32_t windowFormat = SDL_GetWindowPixelFormat(window_);
    if (widenable(windowFormat) && supported(windowFormat)) {
        return windowFormat;
    }
    if (supported(SDL_PIXELFORMAT_RGB565)) {
        return SDL_PIXELFORMAT_RGB565;
    }
    for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        if (widenable(info.texture_formats[i])) {
            return info.texture_formats[i];
        }
    }
    return SDL_PIXELFORMAT_RGB565;
}

bool SdlDisplay::uploadPage(const uint16_t* pixels, int width, int height, int pitchBytes) {
    if (textureFormat_ == SDL_PIXELFORMAT_RGB565) {
        return SDL_UpdateTexture(texture_, nullptr, pixels, pitchBytes) == 0;
    }
    void* target = nullptr;
    int targetPitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &target, &targetPitch) != 0) {
        return false;
    }
    const WideLayout layout =
        textureFormat_ == SDL_PIXELFORMAT_RGB888 || textureFormat_ == SDL_PIXELFORMAT_ARGB8888
            ? WideLayout::Xrgb
            : WideLayout::Xbgr;
    const auto* from = reinterpret_cast<const uint8_t*>(pixels);
    auto* to = static_cast<uint8_t*>(target);
    for (int y = 0; y < height; ++y) {
        widenRow(reinterpret_cast<const uint16_t*>(from + static_cast<ptrdiff_t>(y) * pitchBytes),
                 reinterpret_cast<uint32_t*>(to + static_cast<ptrdiff_t>(y) * targetPitch),
                 static_cast<size_t>(width), layout);
    }
    SDL_UnlockTexture(texture_);
    return true;
}

int32_t SdlDisplay::restore() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    textureWidth_ = textureHeight_ = 0;
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ == nullptr) {
        return kGenericError;
    }
    std::string error;
    if (!makeRenderer(error)) {
        return kGenericError;
    }
    applyLogicalSize();
    lost_ = false;
    return kOk;
}

void SdlDisplay::leaveFullScreen() {
    if (window_ != nullptr) {
        SDL_SetWindowFullscreen(window_, 0);
    }
    fullScreen_ = false;
    SDL_ShowCursor(SDL_ENABLE);
}

void SdlDisplay::showPointer(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SdlDisplay::pumpEvents(const std::function<void(WindowEvent)>& sink) {
    if (!videoStarted_) {
        return;
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                // Closing our one window ends in SDL_QUIT (as do SIGINT and SIGTERM), so this
                // is the one place a Close comes from.
                sink(WindowEvent::Close);
                break;
            case SDL_KEYDOWN:
                // The window keys are the platform's; the keyboard read hides them from the
                // game's key state.
                if (isWindowToggle(event.key)) {
                    toggleFullScreen();
                }
                break;
            case SDL_RENDER_TARGETS_RESET:
            case SDL_RENDER_DEVICE_RESET:
                lost_ = true;
                break;
            case SDL_WINDOWEVENT:
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED:
                        sink(WindowEvent::Activate);
                        break;
                    case SDL_WINDOWEVENT_EXPOSED:
                        sink(WindowEvent::Paint);
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
    }
}

void SdlDisplay::close() {
    if (texture_ != nullptr) {
        SDL_DestroyTexture(texture_);
        texture_ = nullptr;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (videoStarted_) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
    }
}

std::unique_ptr<SdlDisplay> makeSdlDisplay() {
    return std::make_unique<SdlDisplay>();
}

SDL_Window* sdlWindowOf(const SdlDisplay* display) {
    return display != nullptr ? display->window() : nullptr;
}

}  // namespace platform
