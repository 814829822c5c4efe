// Windows BMP output: 24-bit, uncompressed, bottom-up rows padded to 4 bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assets/Image.h"

std::vector<std::uint8_t> encodeBmp(const Image& image);
