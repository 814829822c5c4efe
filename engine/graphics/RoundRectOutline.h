// A one-pixel outline of a box with elliptic corners, the shape of the gauges' frame and
// of the debug hit outline. Drawn with the surface's own fills, so the destination's clip
// rectangle cuts it like any other drawing.
#pragma once

#include <cstdint>

class Surface;

// Outlines the pixels left..right-1 by top..bottom-1 (right and bottom exclusive, as every
// rectangle) in `pixel`. The corners are quarters of an ellipse ellipseWidth by
// ellipseHeight, shrunk to the box when it is smaller; 0 gives square corners. An empty box
// draws nothing.
void drawRoundRectOutline(Surface* destination, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t ellipseWidth, int32_t ellipseHeight,
                          uint32_t pixel);

// The display's white (RGB565).
constexpr uint32_t kWhitePixel = 0xFFFF;
