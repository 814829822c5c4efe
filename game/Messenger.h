// One line of text shown centred near the top of the screen for a number of frames: the
// announcement of each phase. One messenger lives for the whole run.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KorBase.h"

class Messenger final : public KorBase {
public:
    explicit Messenger(KorDX* owner);
    ~Messenger() override = default;

    // Shows `text` in the next `frames` updates (replacing any message still showing).
    void setMessage(const std::string& text, int32_t frames);
    void update() override;

    std::string text;
    int32_t framesLeft = 0;
};
