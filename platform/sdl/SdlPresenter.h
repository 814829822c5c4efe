// The two ways a finished page reaches an SDL window (see platform/PresenterChoice.h):
// straight into the window's own pixels, widened and scaled by our code, or as a texture
// that a GPU renderer scales. Both place the page by the largest whole factor that fits the
// window's real size, centred between black bars.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/PictureRect.h"
#include "platform/PresenterChoice.h"
#include "platform/sdl/PageConversion.h"

struct SDL_Window;

namespace platform {

class SdlPresenter {
public:
    virtual ~SdlPresenter() = default;
    // Shows one page: kOk, or kGenericError when the window system refused it.
    virtual int32_t present(const PageView& page) = 0;
    // The window changed size or mode, or was uncovered: the bars and the whole window are
    // drawn again with the next page.
    virtual void windowChanged() = 0;
    // The output's size in real pixels (more than the window's size in points on a scaled
    // desktop); false when it cannot be read.
    virtual bool outputSize(int& width, int& height) const = 0;
    virtual PresenterKind kind() const = 0;
};

// Presents into SDL's window surface. Null with `error` set when the window has none.
std::unique_ptr<SdlPresenter> makeSurfacePresenter(SDL_Window* window, std::string& error);
// Presents through an SDL renderer: `driver` by name, or "" for the best accelerated one.
std::unique_ptr<SdlPresenter> makeRendererPresenter(SDL_Window* window, const std::string& driver,
                                                    std::string& error);

// What the environment and the kernel report about the graphics hardware, read without
// loading any graphics library. Needs SDL's video started (it names the video driver).
PresenterFacts gatherPresenterFacts();

}  // namespace platform
