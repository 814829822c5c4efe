// The screen between matches: who plays each side, the war days, the palm trees per island,
// and "start!". One object for the whole run, so settings and the arrows carry over from
// match to match; the match reads the settings straight from it.
#pragma once

#include <cstdint>

#include "engine/core/KorBase.h"

class MMenu final : public KorBase {
public:
    explicit MMenu(KorDX* owner);
    ~MMenu() override;

    // One menu frame: keys, limits, drawing, gliding arrows; may start a match (handing over
    // to a new GameController) or, after a confirmed Escape, end the main loop.
    void update() override;

    static constexpr int32_t lineCount = 5;
    static constexpr int32_t maxPalmTrees = 10;

    int32_t selected = 0;  // 0..4
    int32_t arrowX = 320;  // left arrow; the right one is mirrored about x 320
    int32_t arrowY = 240;
    int32_t leftComputer = 1;   // 0..1
    int32_t rightComputer = 0;  // 0..1
    int32_t warDays = 5;        // 1 and up, no upper limit
    int32_t palmTrees = 3;      // 1..10

    // Closes the shutter and hands the screen over to a new match with these settings.
    void startMatch();
};
