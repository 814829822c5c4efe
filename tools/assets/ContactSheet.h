// A review sheet: every image of the pack at twice its size on a checkerboard, with its name.
#pragma once

#include <string>

#include "tools/assets/AssetSet.h"

bool writeContactSheet(const AssetSet& set, const std::string& path, std::string& error);
