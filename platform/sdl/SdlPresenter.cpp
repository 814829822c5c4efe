#include "platform/sdl/SdlPresenter.h"

#include <SDL.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/Platform.h"

namespace platform {

namespace {

bool wideLayoutOf(uint32_t format, WideLayout& layout) {
    switch (format) {
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_ARGB8888:
            layout = WideLayout::Xrgb;
            return true;
        case SDL_PIXELFORMAT_BGR888:
        case SDL_PIXELFORMAT_ABGR8888:
            layout = WideLayout::Xbgr;
            return true;
        default:
            return false;
    }
}

// Writes `page` into `to` at the picture's size: whole-factor squares, or nearest neighbour
// when the window is smaller than the page.
void drawPicture(const PageView& page, const PictureRect& rect, const WideTarget& to,
                 WideLayout layout) {
    if (rect.factor >= 1) {
        widenScalePage(page, rect.factor, to, layout);
    } else {
        widenResamplePage(page, to, layout);
    }
}

// The window's own image (an X shared-memory image, a Wayland buffer, the dummy driver's
// memory): the page is widened and scaled straight into it and handed to the window system,
// one pass over the output and no renderer in between.
class SurfacePresenter final : public SdlPresenter {
public:
    // `wholeEveryMs`: how often the whole picture goes to the window again (0: never).
    SurfacePresenter(SDL_Window* window, Uint64 wholeEveryMs)
        : window_(window), wholeEveryMs_(wholeEveryMs) {}

    int32_t present(const PageView& page) override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return kGenericError;
        }
        // A resize (or a switch of mode) makes SDL build a new surface: new memory, new bars.
        if (surface != surface_ || surface->w != width_ || surface->h != height_ ||
            surface->format->format != format_) {
            surface_ = surface;
            width_ = surface->w;
            height_ = surface->h;
            format_ = surface->format->format;
            redrawAll_ = true;
        }
        const Uint64 now = SDL_GetTicks64();
        if (wholeEveryMs_ > 0 && now - wholeAt_ >= wholeEveryMs_) {
            redrawAll_ = true;
        }
        const PictureRect rect = fitPicture(width_, height_, page.width, page.height);
        if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
            return kGenericError;
        }
        const bool wholeWindow = redrawAll_;
        if (redrawAll_) {
            wholeAt_ = now;
            const bool bars = rect.width != width_ || rect.height != height_;
            if (bars) {
                SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
            }
            redrawAll_ = false;
        }
        bands_.clear();
        if (rect.width > 0 && rect.height > 0) {
            drawChangedRows(surface, page, rect, wholeWindow);
        }
        if (SDL_MUSTLOCK(surface)) {
            SDL_UnlockSurface(surface);
        }
        // Between frames only the picture's changed rows go to the window system; the bars
        // go again only when they were redrawn.
        int shown = 0;
        if (wholeWindow) {
            shown = SDL_UpdateWindowSurface(window_);
        } else if (!bands_.empty()) {
            shown = SDL_UpdateWindowSurfaceRects(window_, bands_.data(),
                                                 static_cast<int>(bands_.size()));
        }
        if (shown != 0) {
            // The window changed between taking its surface and showing it; the next page
            // finds the new surface.
            redrawAll_ = true;
        }
        return kOk;
    }

    void windowChanged() override { redrawAll_ = true; }

    bool outputSize(int& width, int& height) const override {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) {
            return false;
        }
        width = surface->w;
        height = surface->h;
        return true;
    }

    PresenterKind kind() const override { return PresenterKind::WindowSurface; }

private:
    // Draws the rows of `page` that differ from the page shown before (all of them after a
    // change of window or page size, or when the picture is not a whole multiple) and notes
    // each band of changed rows, in window pixels, in bands_. Much of a page stays as it was
    // from one frame to the next (sky, sea, panels), and every row left alone is `factor`
    // rows neither written here nor copied by the window system.
    void drawChangedRows(SDL_Surface* surface, const PageView& page, const PictureRect& rect,
                         bool all) {
        const size_t rowBytes = static_cast<size_t>(page.width) * sizeof(uint16_t);
        const bool comparable =
            !all && rect.factor >= 1 && shownWidth_ == page.width && shownHeight_ == page.height;
        if (!comparable) {
            shown_.resize(static_cast<size_t>(page.width) * page.height);
            shownWidth_ = page.width;
            shownHeight_ = page.height;
            drawInto(surface, page, rect);
            bands_.push_back(SDL_Rect{rect.x, rect.y, rect.width, rect.height});
            for (int y = 0; y < page.height; ++y) {
                std::memcpy(&shown_[static_cast<size_t>(y) * page.width], rowOf(page, y), rowBytes);
            }
            return;
        }
        // Bands of changed rows; gaps of a few unchanged rows are drawn too rather than split
        // into many small updates.
        constexpr int kJoinGap = 4;
        int bandStart = -1;
        int bandEnd = -1;
        const auto flush = [&] {
            if (bandStart < 0) {
                return;
            }
            const int rows = bandEnd - bandStart;
            const PageView part{rowOf(page, bandStart), page.width, rows, page.pitchBytes};
            const PictureRect at{rect.x, rect.y + bandStart * rect.factor, rect.width,
                                 rows * rect.factor, rect.factor};
            drawInto(surface, part, at);
            bands_.push_back(SDL_Rect{at.x, at.y, at.width, at.height});
            bandStart = -1;
        };
        for (int y = 0; y < page.height; ++y) {
            uint16_t* before = &shown_[static_cast<size_t>(y) * page.width];
            if (std::memcmp(before, rowOf(page, y), rowBytes) == 0) {
                continue;
            }
            std::memcpy(before, rowOf(page, y), rowBytes);
            if (bandStart >= 0 && y - bandEnd > kJoinGap) {
                flush();
            }
            if (bandStart < 0) {
                bandStart = y;
            }
            bandEnd = y + 1;
        }
        flush();
    }

    static const uint16_t* rowOf(const PageView& page, int y) {
        return reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(page.pixels) +
                                                 page.pitchBytes * y);
    }

    void drawInto(SDL_Surface* surface, const PageView& page, const PictureRect& rect) {
        auto* corner = static_cast<uint8_t*>(surface->pixels) +
                       static_cast<ptrdiff_t>(rect.y) * surface->pitch +
                       static_cast<ptrdiff_t>(rect.x) * surface->format->BytesPerPixel;
        WideLayout layout = WideLayout::Xrgb;
        if (wideLayoutOf(format_, layout)) {
            drawPicture(page, rect, {corner, rect.width, rect.height, surface->pitch}, layout);
            return;
        }
        // Any other window format (16-bit or packed 24-bit displays): draw as 32-bit, then
        // let SDL convert into the window's own layout.
        staging_.resize(static_cast<size_t>(rect.width) * rect.height);
        const int stagingPitch = rect.width * 4;
        drawPicture(
            page, rect,
            {reinterpret_cast<uint8_t*>(staging_.data()), rect.width, rect.height, stagingPitch},
            WideLayout::Xrgb);
        SDL_ConvertPixels(rect.width, rect.height, SDL_PIXELFORMAT_ARGB8888, staging_.data(),
                          stagingPitch, format_, corner, surface->pitch);
    }

    SDL_Window* window_;
    Uint64 wholeEveryMs_;
    Uint64 wholeAt_ = 0;
    SDL_Surface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    uint32_t format_ = 0;
    bool redrawAll_ = true;
    std::vector<uint32_t> staging_;
    std::vector<uint16_t> shown_;  // the page last drawn, to find the rows that changed
    int shownWidth_ = 0;
    int shownHeight_ = 0;
    std::vector<SDL_Rect> bands_;  // what changed in the window this time
};

// A renderer of SDL's: the page goes up once at its own size into a streaming texture and
// the renderer scales it (nearest neighbour) into the picture's place.
class RendererPresenter final : public SdlPresenter {
public:
    RendererPresenter(SDL_Window* window, SDL_Renderer* renderer)
        : window_(window), renderer_(renderer) {}

    ~RendererPresenter() override {
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        SDL_DestroyRenderer(renderer_);
    }
    RendererPresenter(const RendererPresenter&) = delete;
    RendererPresenter& operator=(const RendererPresenter&) = delete;

    int32_t present(const PageView& page) override {
        if (!ensureTexture(page.width, page.height) || !upload(page)) {
            return kGenericError;
        }
        int outWidth = 0;
        int outHeight = 0;
        if (!outputSize(outWidth, outHeight)) {
            return kGenericError;
        }
        const PictureRect rect = fitPicture(outWidth, outHeight, page.width, page.height);
        if (rect.width != outWidth || rect.height != outHeight) {
            // Only the bars need it; a page that covers the output replaces every pixel.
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

    void windowChanged() override {}

    bool outputSize(int& width, int& height) const override {
        return SDL_GetRendererOutputSize(renderer_, &width, &height) == 0;
    }

    PresenterKind kind() const override { return PresenterKind::Renderer; }

private:
    bool ensureTexture(int width, int height) {
        if (texture_ != nullptr && textureWidth_ == width && textureHeight_ == height) {
            return true;
        }
        if (texture_ != nullptr) {
            SDL_DestroyTexture(texture_);
        }
        textureFormat_ = pageFormat();
        texture_ = SDL_CreateTexture(renderer_, textureFormat_, SDL_TEXTUREACCESS_STREAMING, width,
                                     height);
        if (texture_ == nullptr) {
            textureWidth_ = textureHeight_ = 0;
            return false;
        }
        // The page is opaque; an alpha channel in the format must not make the copy a blend.
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
        textureWidth_ = width;
        textureHeight_ = height;
        return true;
    }

    // The texture format that spares the renderer a conversion: the window's own 32-bit
    // format, RGB565 where the renderer takes it, else any 32-bit one we can widen to.
    uint32_t pageFormat() const {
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
        WideLayout ignored = WideLayout::Xrgb;
        const uint32_t windowFormat = SDL_GetWindowPixelFormat(window_);
        if (wideLayoutOf(windowFormat, ignored) && supported(windowFormat)) {
            return windowFormat;
        }
        if (supported(SDL_PIXELFORMAT_RGB565)) {
            return SDL_PIXELFORMAT_RGB565;
        }
        for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
            if (wideLayoutOf(info.texture_formats[i], ignored)) {
                return info.texture_formats[i];
            }
        }
        return SDL_PIXELFORMAT_RGB565;
    }

    bool upload(const PageView& page) {
        if (textureFormat_ == SDL_PIXELFORMAT_RGB565) {
            return SDL_UpdateTexture(texture_, nullptr, page.pixels,
                                     static_cast<int>(page.pitchBytes)) == 0;
        }
        void* target = nullptr;
        int targetPitch = 0;
        if (SDL_LockTexture(texture_, nullptr, &target, &targetPitch) != 0) {
            return false;
        }
        WideLayout layout = WideLayout::Xrgb;
        wideLayoutOf(textureFormat_, layout);
        widenScalePage(
            page, 1, {static_cast<uint8_t*>(target), page.width, page.height, targetPitch}, layout);
        SDL_UnlockTexture(texture_);
        return true;
    }

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    int textureWidth_ = 0;
    int textureHeight_ = 0;
    uint32_t textureFormat_ = 0;
};

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

std::unique_ptr<SdlPresenter> makeSurfacePresenter(SDL_Window* window, std::string& error) {
    if (SDL_GetWindowSurface(window) == nullptr) {
        error = std::string("SDL window surface: ") + SDL_GetError();
        return nullptr;
    }
    // Only changed rows go to the window system between frames, so a picture it dropped
    // would stay wrong where the page stands still (sky, logo, panels) for as long as the
    // page does: an update sent before the window could show it, contents cleared by another
    // client, a surface rebuilt with no event that reached us. The whole picture goes again
    // once a second (a widening pass over the page, about a millisecond), so such a loss
    // heals by itself; the dummy and offscreen drivers keep what they are given.
    const char* driver = SDL_GetCurrentVideoDriver();
    const std::string name = driver != nullptr ? driver : "";
    const Uint64 wholeEveryMs = name == "dummy" || name == "offscreen" ? 0 : 1000;
    return std::make_unique<SurfacePresenter>(window, wholeEveryMs);
}

std::unique_ptr<SdlPresenter> makeRendererPresenter(SDL_Window* window, const std::string& driver,
                                                    std::string& error) {
    int index = -1;
    for (int i = 0; !driver.empty() && i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && driver == info.name) {
            index = i;
        }
    }
    const Uint32 flags = driver.empty() ? SDL_RENDERER_ACCELERATED : 0;
    SDL_Renderer* renderer = SDL_CreateRenderer(window, index, flags);
    if (renderer == nullptr) {
        error = std::string("SDL renderer: ") + SDL_GetError();
        return nullptr;
    }
    // The presenter places the page itself, in output pixels.
    SDL_RenderSetLogicalSize(renderer, 0, 0);
    return std::make_unique<RendererPresenter>(window, renderer);
}

PresenterFacts gatherPresenterFacts() {
    PresenterFacts facts;
    facts.renderDriverOverride = environment("SDL_RENDER_DRIVER");
    facts.framebufferOverride = std::getenv("SDL_FRAMEBUFFER_ACCELERATION") != nullptr;
    const std::string software = environment("LIBGL_ALWAYS_SOFTWARE");
    facts.softwareGlForced = !software.empty() && software != "0";
    const char* video = SDL_GetCurrentVideoDriver();
    facts.videoDriver = video != nullptr ? video : "";
    // Render nodes this user can open, each with the kernel driver behind it.
    std::error_code failed;
    const std::filesystem::path classDir("/sys/class/drm");
    std::filesystem::directory_iterator it(classDir, failed);
    for (; !failed && it != std::filesystem::directory_iterator(); it.increment(failed)) {
        const std::filesystem::directory_entry& entry = *it;
        const std::string name = entry.path().filename().string();
        if (name.rfind("renderD", 0) != 0) {
            continue;
        }
        const std::string node = "/dev/dri/" + name;
        if (access(node.c_str(), R_OK | W_OK) != 0) {
            continue;
        }
        std::error_code unreadable;
        const std::filesystem::path driver =
            std::filesystem::read_symlink(entry.path() / "device" / "driver", unreadable);
        if (!unreadable) {
            facts.renderNodeDrivers.push_back(driver.filename().string());
        }
    }
    return facts;
}

}  // namespace platform
