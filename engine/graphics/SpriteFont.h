// The game's bitmap alphabet: one image per character code 33..127, loaded from
// base + "_" + code + ".bmp", drawn with blit, measured and aligned on its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/KorBase.h"

class Surface;

class SpriteFont final : public KorBase {
public:
    static constexpr int32_t kFirstCode = 33;
    static constexpr int32_t kLastCode = 127;
    static constexpr int32_t kGlyphCount = kLastCode - kFirstCode + 1;

    // Loads every glyph file that exists (a missing one is no error: its character is
    // skipped) with its hotspot at the top-left.
    SpriteFont(KorDX* device, const std::string& baseName);
    ~SpriteFont() override;

    // From the left edge of the first glyph to the right edge of the last, spaces counted
    // at their advance; -spacing for a text with nothing to draw.
    int32_t textWidth(const std::string& text) const;
    // Draws text with its top at y and its left edge (TA_LEFT and any unknown value), right
    // edge (TA_RIGHT) or centre (TA_CENTER) at x. Codes above 127 and control characters are
    // neither drawn nor measured.
    void drawText(Surface* surface, int32_t x, int32_t y, const std::string& text,
                  int32_t align) const;

    std::array<std::unique_ptr<Surface>, kGlyphCount> glyphs;  // null where no file exists
    int32_t spacing = 1;
    int32_t spaceWidth = 0;
    int32_t averageWidth = 0;
    int32_t averageHeight = 0;

private:
    // The glyph of a character, or null for a space, a skipped code or a missing file.
    Surface* glyphFor(char c) const;
};
