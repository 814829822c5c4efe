// One image at a position, in world coordinates (moving with the camera) or fixed on the
// screen. Each update draws it when it is on the display and steps it along its images'
// `next` links; a run that leads nowhere marks the sprite dead. Sprites also answer the
// game's two spatial questions: on the display, and touching another sprite.
#pragma once

#include <cstdint>

#include "engine/core/DisplayTypes.h"
#include "engine/core/KorBase.h"

class Surface;

class Sprite : public KorBase {
public:
    // `image` is not owned and may be null (nothing shown).
    Sprite(KorDX* device, int32_t startX, int32_t startY, Surface* image);
    ~Sprite() override = default;

    // Draws onto the back buffer when visible, then animates whether drawn or not.
    void update() override;

    bool isVisible() const;
    // Whether the image's left edge or the column just after its right edge is on the
    // display (the display size, not the viewport; scale is ignored). False without image.
    bool onScreenX() const;
    bool onScreenY() const;
    // Whether the hit circles of both current images overlap, from both sprites' own x, y.
    // False when either sprite shows no image.
    bool collides(const Sprite& other) const;

    int32_t x;
    int32_t y;
    Surface* surface;  // not owned
    int32_t frameCounter = 0;
    bool screenFixed = false;
    double scale = 1.0;
    BltFx fx;  // passed to blit only when a mirror is asked for

private:
    int32_t screenX() const;
    int32_t screenY() const;
};
