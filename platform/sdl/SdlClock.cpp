#include <SDL.h>

#include <chrono>
#include <thread>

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
    // Frame pacing sleeps to the exact tick: whole-millisecond delays would move every
    // frame by up to a millisecond.
    void sleepUntil(uint64_t deadline) override {
        const uint64_t ticksPerSecond = frequency();
        for (uint64_t now = counter(); now < deadline; now = counter()) {
            const uint64_t ticks = deadline - now;
            const auto ns = std::chrono::nanoseconds(
                ticks / ticksPerSecond * 1000000000ULL +
                (ticks % ticksPerSecond) * 1000000000ULL / ticksPerSecond + 1);
            std::this_thread::sleep_for(ns);
        }
    }
};

}  // namespace

std::unique_ptr<Clock> makeSdlClock() {
    return std::make_unique<SdlClock>();
}

}  // namespace platform
