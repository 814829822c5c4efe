// Game controllers through SDL's GameController API, fed into the platform-neutral mapping.
// Polled once per keyboard read rather than driven by events, so hot-plugging needs no share
// of the window's event queue.
#pragma once

#include <SDL_gamecontroller.h>

#include <map>

#include "platform/Gamepads.h"

namespace platform {

class SdlGamepads final {
public:
    SdlGamepads() = default;
    SdlGamepads(const SdlGamepads&) = delete;
    SdlGamepads& operator=(const SdlGamepads&) = delete;
    ~SdlGamepads();

    // Opens controllers plugged in since the last call, drops unplugged ones, and copies the
    // buttons and the left stick of each into `pads`. Call after SDL has pumped its events.
    void poll(Gamepads& pads);

private:
    bool started_ = false;
    bool unavailable_ = false;  // the subsystem would not start; keyboard play goes on
    std::map<int, SDL_GameController*> open_;  // by joystick instance id
};

}  // namespace platform
