// The hit area of an image and its debug outline: the parts of Surface that only sprites use.
#include <algorithm>

#include "engine/core/KorDX.h"
#include "engine/graphics/RoundRectOutline.h"
#include "engine/graphics/Surface.h"

void Surface::hitArea(int32_t x, int32_t y, int32_t& cx, int32_t& cy, int32_t& rx,
                      int32_t& ry) const {
    cx = x - hotspotX + width / 2;
    cy = y - hotspotY + height / 2;
    // The half sizes are whole pixels before the scale applies.
    const int32_t halfWidth = width / 2;
    const int32_t halfHeight = height / 2;
    rx = static_cast<int32_t>(halfWidth * hitScale);
    ry = static_cast<int32_t>(halfHeight * hitScale);
}

void Surface::drawHitOutline(int32_t x, int32_t y) {
    if (owner == nullptr || owner->backBuffer == nullptr) {
        return;
    }
    int32_t cx = 0;
    int32_t cy = 0;
    int32_t rx = 0;
    int32_t ry = 0;
    hitArea(x, y, cx, cy, rx, ry);
    const int32_t corner = std::min(rx, ry);
    drawRoundRectOutline(owner->backBuffer.get(), cx - rx, cy - ry, cx + rx, cy + ry, corner,
                         corner, kWhitePixel);
}
