#include <SDL.h>

#include <cstdio>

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
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(),
                                 sdlWindowOf(display_));
    }

private:
    const SdlDisplay* display_;
};

}  // namespace

std::unique_ptr<Dialog> makeSdlDialog(const SdlDisplay* display) {
    return std::make_unique<SdlDialog>(display);
}

}  // namespace platform
