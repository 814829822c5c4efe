// The SDL back end's own pieces, for makeSdlPlatform. Only this folder sees SDL types.
#pragma once

#include <memory>

#include "platform/Gamepads.h"
#include "platform/Platform.h"

struct SDL_Window;

namespace platform {

class SdlDisplay;

std::unique_ptr<Clock> makeSdlClock();
std::unique_ptr<SdlDisplay> makeSdlDisplay();
// Controllers press the keys of `padKeys` on top of what the keyboard holds.
std::unique_ptr<Keyboard> makeSdlKeyboard(const GamepadKeys& padKeys);
// Installs the handlers of SIGINT, SIGTERM and SIGHUP (once per process; SDL is told to
// leave them alone). A second signal after the first ends the process at once.
std::unique_ptr<StopRequests> makeSdlStops();
// The box is owned by the display's window while there is one.
// `stops` (may be null, not owned, must outlive the dialog): a signal that arrives while a box
// is up ends the program at once with the signal's exit code, box and all.
std::unique_ptr<Dialog> makeSdlDialog(const SdlDisplay* display, StopRequests* stops = nullptr);

// The window of `display`, or null before it opens.
SDL_Window* sdlWindowOf(const SdlDisplay* display);

}  // namespace platform
