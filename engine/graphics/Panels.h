// The gauges and the shutter transition: drawing operations of the main form on the display
// device's back buffer, used on many screens.
#pragma once

#include <cstdint>

class KorDX;
class Surface;

// The bar gauge: a white one-pixel frame with rounded 8 x 8 corners around
// (x - 2, y - 2)..(x + width + 2, y + height + 2) (right and bottom exclusive), then the
// leftmost `fill` columns and top `height` rows of `gradient` at (x, y). A fill of 0, or one
// wider or taller than the gradient image, draws the frame alone. Returns the fill's blit
// result.
int32_t drawBar(KorDX* dx, Surface* gradient, int32_t x, int32_t y, int32_t fill, int32_t width,
                int32_t height);

// The power gauge: `count` 4 x 4 squares from (x, y) to the right, one pixel apart; square
// i shows gradient columns 10i..10i+3. count 0 or less draws nothing.
void drawSegments(KorDX* dx, Surface* gradient, int32_t x, int32_t y, int32_t count);

// Two black bands close over the picture now on screen from the top and the bottom in eight
// frames paced at the display device's frame period. Blocks until done; nothing is updated
// and no input is polled meanwhile. Afterwards the back buffer is black.
void closeShutter(KorDX* dx);
