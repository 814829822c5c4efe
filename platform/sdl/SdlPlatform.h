// The SDL back end's pieces. Only this folder includes SDL headers; callers see the
// platform seam alone.
#pragma once

#include <memory>

#include "platform/Gamepads.h"
#include "platform/Platform.h"

namespace platform {

// The whole real platform: window, clock, keyboard, audio, dialog, images, text. Game
// controllers press the keys of `padKeys` (an empty table: controllers do nothing).
Platform makeSdlPlatform(const GamepadKeys& padKeys);

// Pieces that need no window, for assembling test platforms around the headless back end.
std::unique_ptr<ImageDecoder> makeSdlImageDecoder();
std::unique_ptr<TextRasterizer> makeSdlTextRasterizer();
std::unique_ptr<Audio> makeSdlAudio();

}  // namespace platform
