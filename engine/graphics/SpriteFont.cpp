/*
 * Loads one glyph image per character code and draws or measures strings with them. Missing files
 * leave null slots that textWidth and drawText both skip. The two walk a string the same way, so
 * alignment offsets match the advances drawn, and the average size of the glyphs found sets the
 * space advance.
 */
#include "engine/graphics/SpriteFont.h"

#include "engine/core/KorDX.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"

namespace {

constexpr signed char kSpace = 32;

}  // namespace

SpriteFont::SpriteFont(KorDX* device, const std::string& baseName) : KorBase(device) {
    int64_t widthSum = 0;
    int64_t heightSum = 0;
    int32_t found = 0;
    for (int32_t i = 0; i < kGlyphCount; ++i) {
        // Index 0 is code 33, so the base name "font" asks for font_33.bmp.
        const std::string name = baseName + "_" + std::to_string(i + kFirstCode) + ".bmp";
        if (!owner->fileManager->fileExists(name)) {
            continue;
        }
        glyphs[i] = std::make_unique<Surface>(owner, name);
        // Anchor 0 moves the hotspot from the loader's centre to the top-left, so a blit at (x, y)
        // puts the glyph's corner there.
        glyphs[i]->setAnchor(0);
        widthSum += glyphs[i]->width;
        heightSum += glyphs[i]->height;
        ++found;
    }
    // An alphabet without a single glyph measures every text as empty rather than
    // dividing by zero.
    if (found > 0) {
        averageHeight = static_cast<int32_t>(heightSum / found);
        averageWidth = static_cast<int32_t>(widthSum / found);
    }
    // Three quarters of the average width, truncated: an average of 10 gives 7.
    spaceWidth = static_cast<int32_t>(averageWidth * 0.75);
}

SpriteFont::~SpriteFont() = default;

Surface* SpriteFont::glyphFor(char c) const {
    // Bytes above 127 fall outside the glyph range whichever way char is signed.
    const int32_t code = static_cast<unsigned char>(c);
    if (code < kFirstCode || code > kLastCode) {
        return nullptr;
    }
    return glyphs[code - kFirstCode].get();
}

int32_t SpriteFont::textWidth(const std::string& text) const {
    // Starting at -spacing cancels the gap after the last glyph: widths 8 and 6 with spacing 1
    // give -1 + 9 + 7 = 15.
    int32_t w = -spacing;
    for (const char c : text) {
        if (static_cast<signed char>(c) == kSpace) {
            w += spaceWidth;
        } else if (const Surface* glyph = glyphFor(c)) {
            w += glyph->width + spacing;
        }
    }
    return w;
}

void SpriteFont::drawText(Surface* surface, int32_t x, int32_t y, const std::string& text,
                          int32_t align) const {
    if (align == TA_CENTER) {
        x -= textWidth(text) / 2;
    } else if (align == TA_RIGHT) {
        x -= textWidth(text);
    }
    for (const char c : text) {
        if (static_cast<signed char>(c) == kSpace) {
            x += spaceWidth;
        } else if (Surface* glyph = glyphFor(c)) {
            glyph->blit(surface, x, y, nullptr, nullptr, 1.0);
            x += glyph->width + spacing;
        }
    }
}
