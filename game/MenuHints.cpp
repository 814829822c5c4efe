#include "game/MenuHints.h"

#include "platform/KeyCodes.h"

const std::vector<MenuHint>& menuHints() {
    static const std::vector<MenuHint> hints = {
        {DIK_F1, "F1 network play"},
    };
    return hints;
}

std::string menuHintLine() {
    std::string line;
    for (const MenuHint& hint : menuHints()) {
        line += (line.empty() ? "" : "     ") + hint.text;
    }
    return line;
}
