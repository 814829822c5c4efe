#include "engine/graphics/Sprite.h"

#include <algorithm>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"

namespace {

// Whether an image edge at `a` or the line just after its far edge lies on [0, extent).
bool edgeOnDisplay(int32_t a, int32_t size, int32_t extent) {
    const int64_t after = static_cast<int64_t>(a) + size;
    return (a >= 0 && a < extent) || (after >= 0 && after < extent);
}

}  // namespace

Sprite::Sprite(KorDX* device, int32_t startX, int32_t startY, Surface* image)
    : KorBase(device), x(startX), y(startY), surface(image) {}

int32_t Sprite::screenX() const {
    return screenFixed ? x : x - owner->scrollX;
}

int32_t Sprite::screenY() const {
    return screenFixed ? y : y - owner->scrollY;
}

void Sprite::update() {
    if (surface == nullptr) {
        return;
    }
    const int32_t sx = screenX();
    const int32_t sy = screenY();
    // The same test as isVisible(), on the position already at hand: this runs for every
    // particle of every explosion each frame.
    if (edgeOnDisplay(sx - surface->hotspotX, surface->width, owner->displayWidth) &&
        edgeOnDisplay(sy - surface->hotspotY, surface->height, owner->displayHeight)) {
        surface->blit(owner->backBuffer.get(), sx, sy, nullptr, fx.dwDDFX != 0 ? &fx : nullptr,
                      scale);
        if (owner->debugLevel > 1) {
            surface->drawHitOutline(sx, sy);
        }
    }
    ++frameCounter;
    if (frameCounter >= surface->holdFrames) {
        frameCounter = 0;
        if (surface->next != nullptr) {
            surface = surface->next;
        } else {
            dead = true;
        }
    }
}

bool Sprite::isVisible() const {
    return onScreenX() && onScreenY();
}

bool Sprite::onScreenX() const {
    if (surface == nullptr) {
        return false;
    }
    return edgeOnDisplay(screenX() - surface->hotspotX, surface->width, owner->displayWidth);
}

bool Sprite::onScreenY() const {
    if (surface == nullptr) {
        return false;
    }
    return edgeOnDisplay(screenY() - surface->hotspotY, surface->height, owner->displayHeight);
}

bool Sprite::collides(const Sprite& other) const {
    // Without an image there is no hit area; answering "apart" beats reading through null.
    if (surface == nullptr || other.surface == nullptr) {
        return false;
    }
    int32_t ax = 0, ay = 0, arx = 0, ary = 0;
    int32_t bx = 0, by = 0, brx = 0, bry = 0;
    surface->hitArea(x, y, ax, ay, arx, ary);
    other.surface->hitArea(other.x, other.y, bx, by, brx, bry);
    // Boxes apart: no multiplication needed. Touching boxes go on to the circle test.
    if (ax + arx < bx - brx || ay + ary < by - bry || ax - arx > bx + brx || ay - ary > by + bry) {
        return false;
    }
    const int64_t dx = static_cast<int64_t>(ax) - bx;
    const int64_t dy = static_cast<int64_t>(ay) - by;
    const int64_t r = static_cast<int64_t>(std::max(arx, ary)) + std::max(brx, bry);
    return dx * dx + dy * dy < r * r;
}
