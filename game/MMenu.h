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

    // One menu frame, in this order: the beep's rate reset, selection, setting, drawing,
    // gliding arrows; then it may start a match or, after a confirmed Escape, end the main
    // loop.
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

    // "start!": beep, music off, shutter, and the main form starts the match with these
    // settings. Public for a network session, which starts the joiner's match itself.
    void startMatch();

private:
    // Up and down keys, each with a beep, within the five lines.
    void moveSelection();
    // Left and right keys change the selected line's setting, each with a beep; then every
    // setting is kept within its limits.
    void changeSetting();
    // Logo, labels and values.
    void drawSettings();
    // The two arrows glide towards the selected line.
    void drawArrows();
};
