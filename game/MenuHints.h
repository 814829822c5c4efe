// The small line at the bottom of the menu: the keys that lead off it to screens of their own.
// The menu's own lines stay as the design has them; each way off it is one hint in the list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct MenuHint {
    uint8_t key;       // the DIK code that leads off the menu
    std::string text;  // as the line shows it
};

// Every hint, in the order the line shows them.
const std::vector<MenuHint>& menuHints();
// The hints in one line, a wide space between each.
std::string menuHintLine();
