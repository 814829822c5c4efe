#include <SDL.h>

#include "platform/sdl/SdlPieces.h"

namespace platform {
namespace {

class SdlClock final : public Clock {
public:
    uint64_t counter() override { return SDL_GetPerformanceCounter(); }
    uint64_t frequency() override { return SDL_GetPerformanceFrequency(); }
    void sleepMs(int32_t ms) override {
        if (ms > 0) {
            SDL_Delay(static_cast<Uint32>(ms));
        }
    }
};

}  // namespace

std::unique_ptr<Clock> makeSdlClock() {
    return std::make_unique<SdlClock>();
}

}  // namespace platform
