// Text in a system font (face, pixel height, colour), rendered by the platform's text
// rasteriser and blended onto a 16-bit surface. The game uses it for the points in the
// status display, and for the lines under menus and waiting screens, which stand for many
// frames: the last few lines rendered are kept, so a line drawn again each frame (and its
// dark copy) costs only its blending.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KorBase.h"
#include "platform/Platform.h"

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

private:
    struct Rendered {
        std::string face;
        int32_t height = 0;
        std::string text;
        platform::TextMask mask;
        // Per row of the mask, the columns from the first to past the last with any
        // coverage (both 0 when none): the rest of the row leaves the surface as it is.
        std::vector<std::pair<int32_t, int32_t>> inked;
        uint64_t lastUse = 0;
    };
    // `text` in the current face and height, rendered now or kept from an earlier draw;
    // null when it cannot be rendered. Valid until the next call.
    const Rendered* maskFor(platform::TextRasterizer& rasterizer, const std::string& text);

    // Enough for every line a screen shows at once; the one used longest ago makes room.
    static constexpr std::size_t kKeptLines = 16;
    std::vector<Rendered> kept_;
    platform::TextRasterizer* keptFrom_ = nullptr;  // what rendered them; not owned
    uint64_t uses_ = 0;
};
