// Small value types and constants shared by the display code: rectangles, blit flags and
// the effects record, and the result codes the engine tests by value.
#pragma once

#include <cstdint>

#include "platform/Platform.h"

// Left, top, right, bottom; right and bottom exclusive.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

// Blit effects. Only the mirror word is ever set.
struct BltFx {
    uint32_t dwDDFX = 0;
};

constexpr uint32_t DDBLTFX_MIRRORLEFTRIGHT = 0x00000002;

constexpr uint32_t DDBLT_WAIT = 0x01000000;
constexpr uint32_t DDBLT_KEYSRC = 0x00008000;
constexpr uint32_t DDBLT_DDFX = 0x00000800;
constexpr uint32_t DDBLT_COLORFILL = 0x00000400;

constexpr int32_t DD_OK = platform::kOk;
constexpr int32_t DDERR_WASSTILLDRAWING = platform::kStillDrawing;
constexpr int32_t DDERR_SURFACELOST = platform::kSurfaceLost;
constexpr int32_t DDERR_GENERIC = platform::kGenericError;

// Passed as x or y to Surface::loadBMP to centre the bitmap on that axis.
constexpr int32_t centreOnAxis = -32768;
