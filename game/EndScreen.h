// The screen after a match: both scores, the winner and fireworks, until a key is hit after
// the first 20 frames; then it hands the screen back to the menu.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KorBase.h"

class EndScreen final : public KorBase {
public:
    EndScreen(KorDX* owner, int32_t leftPoints, int32_t rightPoints);
    ~EndScreen() override = default;

    // Logo, scores, winner, now and then a firework, and the way back to the menu.
    void update() override;

    int32_t frames = 0;  // frames shown so far
    int32_t leftPoints;
    int32_t rightPoints;

private:
    // Draws `text` in the sprite font centred on x at y.
    void drawCentred(int32_t x, int32_t y, const std::string& text);
};
