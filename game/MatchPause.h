// Pausing a match: the pause key freezes it on the picture of the frame it was pressed in,
// with a "paused" line over it and the looping sounds held, and the same key lets it go on.
// The key comes through the keyboard poll like any other, so a journal replays a pause.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/KorDX.h"
#include "platform/KeyCodes.h"

class MatchPause final {
public:
    // P: a key the design leaves free in a match.
    static constexpr uint8_t pauseKey = DIK_P;

    enum class Frame { Running, Resumed, Paused };

    explicit MatchPause(KorDX* owner);

    // At the start of a match frame. Paused: the frozen picture and the line are on the page
    // and the match must not step. A press of the pause key while running asks for a pause
    // that begins once this frame is drawn; while paused it ends the pause (Resumed: the
    // match brings its sounds back and steps in this same frame).
    Frame takeFrame();
    // At the end of a match frame: true when a pause begins here (the picture is taken; the
    // match holds its sounds).
    bool frameDrawn();
    bool paused() const { return paused_; }

private:
    KorDX* owner_;  // not owned
    bool asked_ = false;
    bool paused_ = false;
    std::vector<uint16_t> frozen_;
};
