// BMP decoding with SDL's reader over bytes in memory, converted to RGB565. The engine has
// already checked the header (sizes, depth, compression, rows inside the bytes) before
// this runs, so SDL never sees a header that asks for more than the bytes can hold.

#include <SDL.h>

#include <cstring>
#include <memory>

#include "platform/sdl/SdlPlatform.h"

namespace platform {

namespace {

struct SurfaceFree {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceFree>;

class SdlImageDecoder final : public ImageDecoder {
public:
    bool decodeBmp(const uint8_t* data, size_t size, Image565& out, std::string& error) override {
        if (data == nullptr || size == 0 || size > static_cast<size_t>(INT32_MAX)) {
            error = "no bitmap bytes";
            return false;
        }
        SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
        if (rw == nullptr) {
            error = SDL_GetError();
            return false;
        }
        SurfacePtr loaded(SDL_LoadBMP_RW(rw, 1));  // closes rw
        if (!loaded) {
            error = SDL_GetError();
            return false;
        }
        // Black converts to pixel value 0, which is what makes it the colour key later.
        SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGB565, 0));
        if (!converted) {
            error = SDL_GetError();
            return false;
        }
        loaded.reset();

        SDL_Surface* s = converted.get();
        if (s->w <= 0 || s->h <= 0) {
            error = "empty bitmap";
            return false;
        }
        if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) {
            error = SDL_GetError();
            return false;
        }
        out.width = s->w;
        out.height = s->h;
        out.pixels.resize(static_cast<size_t>(s->w) * s->h);
        const auto* src = static_cast<const uint8_t*>(s->pixels);
        for (int y = 0; y < s->h; ++y) {
            std::memcpy(out.pixels.data() + static_cast<size_t>(y) * s->w,
                        src + static_cast<size_t>(y) * s->pitch,
                        static_cast<size_t>(s->w) * sizeof(uint16_t));
        }
        if (SDL_MUSTLOCK(s)) {
            SDL_UnlockSurface(s);
        }
        return true;
    }
};

}  // namespace

std::unique_ptr<ImageDecoder> makeSdlImageDecoder() {
    return std::make_unique<SdlImageDecoder>();
}

}  // namespace platform
