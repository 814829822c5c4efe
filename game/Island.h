// A side's island: a fixed picture centred at (islandX(side), kIslandY).
#pragma once

#include <cstdint>

#include "engine/graphics/Sprite.h"

class Island final : public Sprite {
public:
    Island(KorDX* owner, int32_t side);
    ~Island() override = default;

    int32_t side;
};
