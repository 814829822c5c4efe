// The headless back end with this back end's image decoder and text rasterizer and a silent
// audio device: the machine on which replays are verified and recorded, and on which tests,
// fuzz entries and benchmarks run the engine and the game without a window. Neither opens a
// window or an audio device.
#pragma once

#include "platform/headless/HeadlessPlatform.h"

namespace platform {

HeadlessPlatform makeHeadlessMachine();

}  // namespace platform
