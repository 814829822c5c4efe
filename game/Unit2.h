// The log form: a hidden second window holding one memo. It is created at start and never
// shown; the display device is never pointed at it, so log lines go nowhere in the game.
#pragma once

#include <string>
#include <vector>

#include "engine/core/Form.h"
#include "engine/core/LogTarget.h"

class TForm2 final : public Form {
public:
    explicit TForm2(platform::Platform& platform) : Form(platform) { caption = "Form2"; }

    // A multi-line text control, flat, filling the form's client area.
    struct Memo final : LogTarget {
        void appendLine(const std::string& line) override { lines.push_back(line); }
        std::vector<std::string> lines;
    };

    static constexpr int left = 14;
    static constexpr int top = 238;
    static constexpr int width = 328;
    static constexpr int height = 302;
    bool visible = false;

    Memo Memo1;
};
