/*
 * Starts from the headless parts and fills the three devices they leave null: a HeadlessAudio
 * device, the SDL image decoder and the SDL text rasterizer.
 */
#include "platform/sdl/HeadlessMachine.h"

#include <memory>

#include "platform/headless/HeadlessAudio.h"
#include "platform/sdl/SdlPlatform.h"

namespace platform {

HeadlessPlatform makeHeadlessMachine() {
    HeadlessPlatform parts = makeHeadlessParts();
    parts.platform.audio = std::make_unique<HeadlessAudio>();
    parts.platform.images = makeSdlImageDecoder();
    parts.platform.text = makeSdlTextRasterizer();
    return parts;
}

}  // namespace platform
