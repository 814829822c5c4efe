// Pausing a match: the pause key freezes it on the picture of the frame it was pressed in,
// with a "paused" line over it and the looping sounds held, and the same key lets it go on.
// The key comes through the keyboard poll like any other, so a journal replays a pause. In a
// network match both players' pauses reach both programs in the same poll, each by a key of
// its own, so the line says who paused, and either player's key goes on for both.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/KorDX.h"
#include "platform/KeyCodes.h"

class MatchPause final {
public:
    // P: a key the design leaves free in a match. The Pause key does the same; in a network
    // match's merged keys P is the left player's pause and Pause the right's.
    static constexpr uint8_t pauseKey = DIK_P;
    static constexpr uint8_t rightPauseKey = DIK_PAUSE;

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
    // The line over the frozen picture: "paused", or in a network match who paused ("paused
    // by the left player"), the big word over the small rest.
    std::string line() const { return who_.empty() ? "paused" : "paused " + who_; }

private:
    KorDX* owner_;  // not owned
    bool leftAsked_ = false;
    bool rightAsked_ = false;
    std::string who_;
    bool paused_ = false;
    std::vector<uint16_t> frozen_;
};
