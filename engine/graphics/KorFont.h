// Text in a system font (face, pixel height, colour), rendered by the platform's text
// rasteriser and blended onto a 16-bit surface. The game uses it for the points in the
// status display.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/KorBase.h"

class Surface;

// Text alignment at x, the values of the original text output: (x, y) is the top of the text.
constexpr int32_t TA_LEFT = 0;
constexpr int32_t TA_RIGHT = 2;
constexpr int32_t TA_CENTER = 6;

// Passed as the colour to draw in the font's own colour.
constexpr uint32_t useFontColour = 0x80000000;

// Face, height and colour of a system font.
struct FontSpec {
    std::string name;     // family name, e.g. "Arial"
    int32_t height = 0;   // cell height in pixels
    uint32_t colour = 0;  // 0x00BBGGRR
};

class KorFont final : public KorBase {
public:
    KorFont(KorDX* device, const std::string& faceName, int32_t height, uint32_t colour);
    ~KorFont() override = default;

    // Draws `text` with its top at y and its left edge, right edge or centre at x (align
    // TA_LEFT, TA_RIGHT, TA_CENTER; anything else draws left aligned). colour is 0x00BBGGRR or
    // useFontColour. The background stays as it is. Draws nothing when the surface has no
    // pixels or no font can be rendered.
    void drawText(Surface* surface, int32_t x, int32_t y, const std::string& text, uint32_t colour,
                  int32_t align);

    FontSpec font;
};
