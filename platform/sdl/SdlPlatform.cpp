/*
 * Assembles the real SDL platform. Stops come first, and the dialog gets raw display and stop
 * pointers.
 */
#include "platform/sdl/SdlPlatform.h"

#include "platform/sdl/SdlDisplay.h"
#include "platform/sdl/SdlPieces.h"

namespace platform {

Platform makeSdlPlatform(const GamepadKeys& padKeys) {
    Platform machine;
    machine.stops = makeSdlStops();  // first: it keeps SDL's own signal handlers out
    std::unique_ptr<SdlDisplay> display = makeSdlDisplay();
    // display.get() stays valid after the move below, because moving a unique_ptr keeps the same
    // object.
    machine.dialog = makeSdlDialog(display.get(), machine.stops.get());
    machine.display = std::move(display);
    machine.clock = makeSdlClock();
    machine.keyboard = makeSdlKeyboard(padKeys);
    machine.images = makeSdlImageDecoder();
    machine.text = makeSdlTextRasterizer();
    machine.audio = makeSdlAudio();
    return machine;
}

}  // namespace platform
