// The screen between matches: who plays each side, the war days, the palm trees per island,
// and "start!". One object for the whole run, so settings and the arrows carry over from
// match to match; "start!" hands the match a copy of them.
#pragma once

#include <cstdint>

#include "engine/core/KorBase.h"
#include "game/MatchSettings.h"

class MMenu final : public KorBase {
public:
    explicit MMenu(KorDX* owner);
    ~MMenu() override;

    // One menu frame, in this order: the beep's rate reset, selection, setting, drawing,
    // gliding arrows; then it may start a match or, after a confirmed Escape, end the main
    // loop.
    void update() override;

    static constexpr int32_t lineCount = 5;

    int32_t selected = 0;  // 0..4
    int32_t arrowX = 320;  // left arrow; the right one is mirrored about x 320
    int32_t arrowY = 240;
    // Within MatchSettings' limits once a frame has run.
    int32_t leftComputer = 1;   // 0..1
    int32_t rightComputer = 0;  // 0..1
    int32_t warDays = 5;        // MatchSettings::minWarDays..maxWarDays
    int32_t palmTrees = 3;      // MatchSettings::minPalmTrees..maxPalmTrees
    // A ComputerLevel each; the player line's "more" key steps it while the side is computer.
    int32_t leftLevel = static_cast<int32_t>(ComputerLevel::Normal);
    int32_t rightLevel = static_cast<int32_t>(ComputerLevel::Normal);

    // Shows `settings` on the lines, as if the players had chosen them.
    void show(const MatchSettings& settings);

    // The settings the lines show, as a value for a match.
    MatchSettings settings() const;

    // "start!": beep, music off, shutter, and the main form starts a match with `settings`.
    // Public for the main form, which starts a network match or a replay's with settings of
    // its own.
    void startMatch(const MatchSettings& settings);

private:
    // Up and down keys, each with a beep, within the five lines.
    void moveSelection();
    // Left and right keys change the selected line's setting, each with a beep; then every
    // setting is kept within the limits of MatchSettings.
    void changeSetting();
    // Logo, labels and values.
    void drawSettings();
    // The two arrows glide towards the selected line.
    void drawArrows();
};
