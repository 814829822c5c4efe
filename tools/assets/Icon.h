// The desktop icon: not part of the pack, installed beside the game for launchers and menus.
#pragma once

#include <string>

// Draws the icon at size x size pixels (with alpha) and writes it as PNG.
bool writeIcon(const std::string& path, int size, std::string& error);
