/*
 * Holds an ordered list of hint strings, each at most once, and draws them joined as one grey line
 * centred at y 462.
 */
#include "game/MenuHints.h"

#include <algorithm>

#include "engine/graphics/KorFont.h"

namespace {

constexpr int32_t kLineY = 462;
constexpr uint32_t kGrey = 0xC0C0C0;

}  // namespace

void MenuHints::add(const std::string& hint) {
    // Exact string match; a different spelling counts as a new hint.
    if (std::find(hints_.begin(), hints_.end(), hint) == hints_.end()) {
        hints_.push_back(hint);
    }
}

std::string MenuHints::line() const {
    std::string text;
    for (const std::string& hint : hints_) {
        if (!text.empty()) {
            text += "   ";
        }
        text += hint;
    }
    return text;
}

void MenuHints::draw(KorFont& font, Surface* page) const {
    if (!hints_.empty()) {
        // An empty list draws nothing.
        font.drawText(page, 320, kLineY, line(), kGrey, TA_CENTER);
    }
}
