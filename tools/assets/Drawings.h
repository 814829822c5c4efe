// Shapes that more than one family draws: the title pictures reuse the game's own trees,
// plane and lettering so everything looks of one piece.
#pragma once

#include <cairo.h>

#include "tools/assets/Image.h"

// A palm tree with its foot at the origin, about 80 px tall.
void drawPalmTree(cairo_t* cr);
// The plane, nose towards +x, centred on the origin, about 32 px long.
void drawPlane(cairo_t* cr, bool bladeUp);
// The "Corvana!" wordmark centred on (cx, baseline) at the given size: sunny gradient
// letters, navy outline and a soft drop shadow.
void drawWordmark(cairo_t* cr, double cx, double baseline, double size);
// A line of text centred on cx in DejaVu Sans.
void drawCentredText(cairo_t* cr, const char* text, double cx, double baseline, double size,
                     bool bold, Rgb colour);
