// A numbered set of images loaded together from base + "_" + n + ".bmp", n = 0, 1, ... up to
// the first missing number. Used as an indexed frame set (an image per angle or state) or,
// once linked with setSequence, as an animation a sprite steps through on its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/KorBase.h"

class Surface;

class SurfaceChain final : public KorBase {
public:
    // Loads every numbered image through the display device's file manager. Ends the
    // program when not even number 0 exists.
    SurfaceChain(KorDX* device, const std::string& baseName);
    ~SurfaceChain() override;

    // Image number `index`; ends the program when the number is outside the chain.
    Surface* getSurf(int32_t index);

    // Links `length` images from `start` (-1: to the end, cut to the chain) through their
    // `next`, then closes the run by kind: 0 the last leads nowhere (a sprite showing it
    // ends), 1 the last holds, 2 it loops back to `start`, any other kind leaves it alone.
    void setSequence(uint8_t kind, int32_t start, int32_t length);
    // Surface::setAnchor on every image, number 0 first.
    void setAnchor(int32_t code);
    void setHitScale(double scale);

    std::vector<std::unique_ptr<Surface>> surfaces;
    int32_t count = 0;
};
