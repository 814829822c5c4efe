#include "engine/graphics/RoundRectOutline.h"

#include <algorithm>
#include <cmath>

#include "engine/graphics/Surface.h"

namespace {

// Fills a part of the outline; parts off the surface are dropped here so that the outline
// of a box hanging over the edge never asks for memory outside the surface.
void fillPart(Surface* destination, Rect part, uint32_t pixel) {
    part.left = std::max(part.left, 0);
    part.top = std::max(part.top, 0);
    part.right = std::min(part.right, destination->width);
    part.bottom = std::min(part.bottom, destination->height);
    if (part.right > part.left && part.bottom > part.top) {
        destination->fill(&part, pixel);
    }
}

void plot(Surface* destination, int32_t x, int32_t y, uint32_t pixel) {
    fillPart(destination, Rect{x, y, x + 1, y + 1}, pixel);
}

// One quarter of an ellipse with semi-axes (a, b) around (cx, cy), in the quadrant given by
// the signs sx, sy. Stepping along both axes leaves no holes where the curve is steep.
void plotQuarter(Surface* destination, int32_t cx, int32_t cy, int32_t a, int32_t b, int32_t sx,
                 int32_t sy, uint32_t pixel) {
    for (int32_t i = 0; i <= a; ++i) {
        const double t = a == 0 ? 0.0 : static_cast<double>(i) / a;
        const auto j = static_cast<int32_t>(std::lround(b * std::sqrt(std::max(0.0, 1.0 - t * t))));
        plot(destination, cx + sx * i, cy + sy * j, pixel);
    }
    for (int32_t j = 0; j <= b; ++j) {
        const double t = b == 0 ? 0.0 : static_cast<double>(j) / b;
        const auto i = static_cast<int32_t>(std::lround(a * std::sqrt(std::max(0.0, 1.0 - t * t))));
        plot(destination, cx + sx * i, cy + sy * j, pixel);
    }
}

}  // namespace

void drawRoundRectOutline(Surface* destination, int32_t left, int32_t top, int32_t right,
                          int32_t bottom, int32_t ellipseWidth, int32_t ellipseHeight,
                          uint32_t pixel) {
    if (destination == nullptr || right <= left || bottom <= top) {
        return;
    }
    const int32_t x0 = left;
    const int32_t x1 = right - 1;
    const int32_t y0 = top;
    const int32_t y1 = bottom - 1;
    const int32_t a = std::clamp(ellipseWidth, 0, right - left) / 2;
    const int32_t b = std::clamp(ellipseHeight, 0, bottom - top) / 2;

    // Straight edges between the corners (they may be empty for a small box).
    const Rect edges[4] = {
        {x0 + a, y0, x1 - a + 1, y0 + 1},
        {x0 + a, y1, x1 - a + 1, y1 + 1},
        {x0, y0 + b, x0 + 1, y1 - b + 1},
        {x1, y0 + b, x1 + 1, y1 - b + 1},
    };
    for (const Rect& edge : edges) {
        fillPart(destination, edge, pixel);
    }
    if (a == 0 && b == 0) {
        return;
    }
    plotQuarter(destination, x0 + a, y0 + b, a, b, -1, -1, pixel);
    plotQuarter(destination, x1 - a, y0 + b, a, b, 1, -1, pixel);
    plotQuarter(destination, x0 + a, y1 - b, a, b, -1, 1, pixel);
    plotQuarter(destination, x1 - a, y1 - b, a, b, 1, 1, pixel);
}
