// A message box's text laid out for the screen it is on. The system's box is as wide as its
// longest line, so a long message on one line makes a box wider than a small screen, placed
// off its left edge with the text cut on both sides. Kept free of SDL so the layout can be
// checked without a display.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

namespace platform {

// The widest a box's text may be on a screen `screenWidth` pixels wide: the box's font is
// about 7 pixels a character, so 8 leaves room for the box's margins and frame. Between 24
// and 120 characters, whatever the screen reports.
inline std::size_t dialogColumns(int screenWidth) {
    const int columns = (screenWidth - 64) / 8;
    return static_cast<std::size_t>(std::clamp(columns, 24, 120));
}

// `text` with its lines broken at spaces so that none is longer than `columns` characters
// (a word longer than that is broken inside); lines already shorter keep their breaks.
inline std::string wrapDialogText(const std::string& text, std::size_t columns) {
    columns = std::max<std::size_t>(columns, 1);
    std::string out;
    std::size_t lineStart = 0;
    while (lineStart <= text.size()) {
        const std::size_t newline = text.find('\n', lineStart);
        const std::size_t lineEnd = newline == std::string::npos ? text.size() : newline;
        std::size_t at = lineStart;
        while (lineEnd - at > columns) {
            // The last space within reach ends this piece; none there breaks the word.
            std::size_t cut = text.rfind(' ', at + columns);
            const bool atSpace = cut != std::string::npos && cut > at;
            if (!atSpace) {
                cut = at + columns;
            }
            out.append(text, at, cut - at);
            out.push_back('\n');
            at = atSpace ? cut + 1 : cut;
        }
        out.append(text, at, lineEnd - at);
        if (newline == std::string::npos) {
            break;
        }
        out.push_back('\n');
        lineStart = newline + 1;
    }
    return out;
}

}  // namespace platform
