#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/DialogText.h"

#include "platform/sdl/SdlPieces.h"

namespace platform {
namespace {

class SdlDialog final : public Dialog {
public:
    explicit SdlDialog(const SdlDisplay* display) : display_(display) {}

    void show(const std::string& caption, const std::string& text) override {
        // stderr first: without a display the box cannot show, and the line is all there is.
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        std::fflush(stderr);
        SDL_ShowCursor(SDL_ENABLE);
        // The box is as wide as its longest line: broken to fit the screen it goes on.
        SDL_Window* window = sdlWindowOf(display_);
        const int screen = window != nullptr ? SDL_GetWindowDisplayIndex(window) : 0;
        SDL_DisplayMode mode{};
        const int screenWidth =
            SDL_GetDesktopDisplayMode(std::max(screen, 0), &mode) == 0 ? mode.w : 640;
        const std::string wrapped = wrapDialogText(text, dialogColumns(screenWidth));
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), wrapped.c_str(), window);
    }

private:
    const SdlDisplay* display_;
};

}  // namespace

std::unique_ptr<Dialog> makeSdlDialog(const SdlDisplay* display) {
    return std::make_unique<SdlDialog>(display);
}

}  // namespace platform
