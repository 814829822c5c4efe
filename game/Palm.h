// A palm tree on an island rim: the target of the opponent's bombs. Once destroyed it plays
// its falling images, one per frame, and then lies fallen until the next morning replants
// every tree.
#pragma once

#include <cstdint>

#include "engine/graphics/Sprite.h"

class Palm final : public Sprite {
public:
    // Standing at (x, y); `mirrored` draws it flipped left to right.
    Palm(KorDX* owner, int32_t x, int32_t y, bool mirrored);
    ~Palm() override = default;

    // Steps the fall (or stands), picks the image and draws it.
    void update() override;

    bool destroyed = false;
    int32_t fallFrame = 0;  // 0 = standing
};
