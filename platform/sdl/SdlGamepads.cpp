/*
 * Polls SDL game controllers lazily. The first poll starts SDL's controller subsystem, and each
 * poll refreshes controller state, closes and reports controllers that were unplugged, and opens
 * newly attached ones. It then copies twelve buttons and the left stick of every open controller
 * into the platform mapping. The open_ map, keyed by joystick instance id, is the state that
 * successive polls and the destructor share.
 */
#include "platform/sdl/SdlGamepads.h"

#include <SDL.h>

#include <iterator>

namespace platform {

SdlGamepads::~SdlGamepads() {
    for (auto& [id, controller] : open_) {
        SDL_GameControllerClose(controller);
    }
    open_.clear();
    // Quits the subsystem only if poll started it, so a destructor run before any poll leaves
    // SDL's controller subsystem as it found it.
    if (started_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void SdlGamepads::poll(Gamepads& pads) {
    // A subsystem that failed to start is never retried; pads simply get no updates while keyboard
    // play continues.
    if (unavailable_) {
        return;
    }
    if (!started_) {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
            unavailable_ = true;
            return;
        }
        started_ = true;
    }
    // Brings the open controllers' state up to date before the attach checks and the button reads
    // below.
    SDL_GameControllerUpdate();

    // Detached controllers are disconnected and closed before the scan, so the copy at the end
    // reads only controllers still attached.
    for (auto it = open_.begin(); it != open_.end();) {
        if (SDL_GameControllerGetAttached(it->second) == SDL_TRUE) {
            ++it;
            continue;
        }
        pads.disconnect(it->first);
        SDL_GameControllerClose(it->second);
        // erase returns the next entry, which keeps the loop valid while removing.
        it = open_.erase(it);
    }

    const int devices = SDL_NumJoysticks();
    for (int index = 0; index < devices; ++index) {
        if (SDL_IsGameController(index) != SDL_TRUE) {
            continue;
        }
        const int id = SDL_JoystickGetDeviceInstanceID(index);
        // A negative id means SDL gave no instance id; an id already in open_ was opened by an
        // earlier poll and must not be opened or connected twice.
        if (id < 0 || open_.count(id) != 0) {
            continue;
        }
        SDL_GameController* controller = SDL_GameControllerOpen(index);
        if (controller == nullptr) {
            // Nothing records a failed open, so the same device is tried again on the next poll.
            continue;
        }
        open_[id] = controller;
        pads.connect(id);
    }

    static constexpr std::pair<SDL_GameControllerButton, PadButton> kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PadButton::DPadLeft},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PadButton::DPadRight},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PadButton::DPadUp},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PadButton::DPadDown},
        {SDL_CONTROLLER_BUTTON_A, PadButton::South},
        {SDL_CONTROLLER_BUTTON_B, PadButton::East},
        {SDL_CONTROLLER_BUTTON_X, PadButton::West},
        {SDL_CONTROLLER_BUTTON_Y, PadButton::North},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PadButton::LeftShoulder},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PadButton::RightShoulder},
        {SDL_CONTROLLER_BUTTON_START, PadButton::Start},
        {SDL_CONTROLLER_BUTTON_BACK, PadButton::Back},
    };
    // Every button is written on each poll, pressed or not, so a release clears what an earlier
    // poll set.
    for (const auto& [id, controller] : open_) {
        for (const auto& [from, to] : kButtons) {
            pads.setButton(id, to, SDL_GameControllerGetButton(controller, from) != 0);
        }
        pads.setAxis(id, PadAxis::LeftX,
                     SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX));
        pads.setAxis(id, PadAxis::LeftY,
                     SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTY));
    }
}

}  // namespace platform
