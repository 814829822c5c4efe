#include "platform/sdl/SdlDisplay.h"

#include <SDL.h>

#include <string>

#include "platform/PictureRect.h"
#include "platform/sdl/SdlPieces.h"
#include "platform/sdl/SdlPresenter.h"

namespace platform {

namespace {
// Far above any page the engine makes; a larger request is a bad mode, not a texture.
constexpr int kMaxSide = 16384;
// A window made by switching out of full screen opens at this many times the page, if the
// desktop has room.
constexpr int kWindowFactor = 2;
// How often, and how far apart, a display that cannot be opened is tried at start.
constexpr int kOpenAttempts = 10;
constexpr Uint32 kOpenRetryMs = 100;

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

// A display that is named but cannot be opened (no server there, a server refusing us) makes
// SDL go on with its invisible drivers, and the game would run unseen. Those are fine only
// when asked for by name.
bool visibleDriverChosen(std::string& error) {
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (asked != nullptr && asked[0] != '\0') {
        return true;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    if (name != "offscreen" && name != "dummy") {
        return true;
    }
    const auto named = [](const char* variable) {
        const char* value = SDL_getenv(variable);
        return value != nullptr && value[0] != '\0' ? std::string(variable) + " " + value
                                                    : std::string();
    };
    std::string where = named("DISPLAY");
    const std::string wayland = named("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        where += (where.empty() ? "" : " or ") + wayland;
    }
    error = "The display to show the game on (" + where + ") cannot be opened";
    return false;
}
}  // namespace

SdlDisplay::SdlDisplay() = default;
SdlDisplay::~SdlDisplay() {
    close();
}

int32_t SdlDisplay::open(const WindowSpec& windowSpec, std::string& error) {
    spec_ = windowSpec;
    if (!videoStarted_) {
        if (!displayReachable(error)) {
            return kGenericError;
        }
        // A display server that refuses a connection for a moment (seen with a server that
        // was just started beside others) is asked again for a second before the game
        // gives up on it.
        for (int attempt = 0;; ++attempt) {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
                error = std::string("SDL video: ") + SDL_GetError();
                return kGenericError;
            }
            if (visibleDriverChosen(error)) {
                break;
            }
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
            if (attempt == kOpenAttempts - 1) {
                return kGenericError;
            }
            SDL_Delay(kOpenRetryMs);
        }
        videoStarted_ = true;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // The window's own pixels stay plain memory that goes to the window system as it is:
    // SDL would otherwise put them on an OpenGL texture, which without a GPU driver means
    // loading a whole software rasteriser (about a second and 80 MB). A default only:
    // SDL_FRAMEBUFFER_ACCELERATION in the environment still chooses otherwise.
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
        // resolution: the monitor never changes mode, which also suits Wayland. The window is
        // made at the display's size and place, so that it covers the screen also where no
        // window manager acts on the full-screen request.
        Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_RESIZABLE;
        int x = SDL_WINDOWPOS_CENTERED;
        int y = SDL_WINDOWPOS_CENTERED;
        int width = windowSpec.width;
        int height = windowSpec.height;
        SDL_Rect bounds{};
        if (fullScreen_) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
            if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
                x = bounds.x;
                y = bounds.y;
                width = bounds.w;
                height = bounds.h;
            }
        }
        window_ = SDL_CreateWindow(windowSpec.caption.c_str(), x, y, width, height, flags);
        if (window_ == nullptr) {
            error = std::string("SDL window: ") + SDL_GetError();
            return kGenericError;
        }
    } else {
        SDL_SetWindowTitle(window_, windowSpec.caption.c_str());
        if (fullScreen_) {
            coverDisplay();
        }
        SDL_SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
        if (!fullScreen_ && !userChoseMode_) {
            SDL_SetWindowSize(window_, windowSpec.width, windowSpec.height);
        }
    }
    SDL_ShowCursor(SDL_DISABLE);
    if (presenter_ == nullptr && !makePresenter(error)) {
        // The window exists: leave full screen so the error dialog that follows can be seen.
        leaveFullScreen();
        return kGenericError;
    }
    presenter_->windowChanged();
    return kOk;
}

bool SdlDisplay::makePresenter(std::string& error) {
    presenter_.reset();
    if (refusePresenters_) {
        error = "SDL presenter: refused";
        return false;
    }
    const PresenterChoice choice = choosePresenter(gatherPresenterFacts());
    if (choice.kind == PresenterKind::Renderer) {
        presenter_ = makeRendererPresenter(window_, choice.renderDriver, error);
        if (presenter_ != nullptr) {
            return true;
        }
        // A GPU that will not start still leaves the window's own pixels.
    }
    presenter_ = makeSurfacePresenter(window_, error);
    return presenter_ != nullptr;
}

void SdlDisplay::coverDisplay() {
    const int index = SDL_GetWindowDisplayIndex(window_);
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(index < 0 ? 0 : index, &bounds) != 0 || bounds.w < 1 || bounds.h < 1) {
        return;
    }
    SDL_SetWindowBordered(window_, SDL_FALSE);
    SDL_SetWindowPosition(window_, bounds.x, bounds.y);
    SDL_SetWindowSize(window_, bounds.w, bounds.h);
}

void SdlDisplay::toggleFullScreen() {
    if (window_ == nullptr) {
        return;
    }
    userChoseMode_ = true;
    userFullScreen_ = !fullScreen_;
    if (presenter_ != nullptr) {
        presenter_->windowChanged();
    }
    if (userFullScreen_) {
        // Sized to the display first: without a window manager nothing else resizes it.
        coverDisplay();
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
    if (presenter_ == nullptr || !presenter_->outputSize(outWidth, outHeight)) {
        return PictureRect{};
    }
    return fitPicture(outWidth, outHeight, pageWidth, pageHeight);
}

bool SdlDisplay::isFullScreen() const {
    return window_ != nullptr && (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN) != 0;
}

PresenterKind SdlDisplay::presenterKind() const {
    return presenter_ != nullptr ? presenter_->kind() : PresenterKind::WindowSurface;
}

int32_t SdlDisplay::setMode(int width, int height, int depth) {
    if (depth != 16 || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return kInvalidMode;
    }
    logicalWidth_ = width;
    logicalHeight_ = height;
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
    if (presenter_ == nullptr || pixels == nullptr || width < 1 || height < 1 || width > kMaxSide ||
        height > kMaxSide || pitchBytes < width * 2) {
        return kGenericError;
    }
    return presenter_->present(PageView{pixels, width, height, pitchBytes});
}

int32_t SdlDisplay::restore() {
    presenter_.reset();
    if (window_ == nullptr) {
        return kGenericError;
    }
    std::string error;
    if (!makePresenter(error)) {
        return kGenericError;
    }
    lost_ = false;
    return kOk;
}

void SdlDisplay::leaveFullScreen() {
    if (window_ != nullptr) {
        SDL_SetWindowFullscreen(window_, 0);
        if (presenter_ != nullptr) {
            presenter_->windowChanged();
        }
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
                        if (presenter_ != nullptr) {
                            presenter_->windowChanged();
                        }
                        sink(WindowEvent::Paint);
                        break;
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        if (presenter_ != nullptr) {
                            presenter_->windowChanged();
                        }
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
    presenter_.reset();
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
