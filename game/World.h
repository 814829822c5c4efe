// The fixed geometry of the match world, in world pixels with y growing downwards.
#pragma once

#include <cstdint>

// The sea surface: whatever passes below this line is in the sea.
inline constexpr int32_t kSeaLine = 370;
// The sea's left end; the camera never shows anything left of it.
inline constexpr int32_t kSeaLeftEnd = -6400;
// The height of both islands' centres.
inline constexpr int32_t kIslandY = 360;

// Where a side's island stands (side 0 left, side 1 right): its cannon stands on it and its
// plane starts above it.
constexpr int32_t islandX(int32_t side) {
    return 320 + 1000 * side;
}
