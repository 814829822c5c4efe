// Particles for explosions, smoke, muzzle flashes and fireworks: four rows from the hottest
// (white-yellow) to the coolest (dark red smoke), each row a short streak in 32 directions.

#include <cmath>
#include <string>

#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

struct Heat {
    Rgb tail, head;
    double length, width, headRadius;
};

const Heat kRows[4] = {
    {rgb8(255, 236, 120), rgb8(255, 255, 244), 2.6, 1.8, 1.5},
    {rgb8(255, 150, 30), rgb8(255, 214, 80), 2.4, 1.9, 1.5},
    {rgb8(208, 56, 24), rgb8(240, 100, 36), 2.0, 2.0, 1.6},
    {rgb8(96, 36, 32), rgb8(132, 52, 40), 1.4, 2.4, 2.0},
};

Image spark(int row, int k) {
    Canvas cv(7, 7);
    cairo_t* cr = cv.cr();
    const Heat& h = kRows[row];
    cairo_translate(cr, 3.5, 3.5);
    cairo_rotate(cr, rotationFor(k * 8));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, -h.length, 0);
    cairo_line_to(cr, h.length * 0.5, 0);
    setColour(cr, h.tail);
    cairo_set_line_width(cr, h.width);
    cairo_stroke(cr);
    cairo_arc(cr, h.length * 0.5, 0, h.headRadius, 0, 2 * 3.14159265358979323846);
    setColour(cr, h.head);
    cairo_fill(cr);
    return cv.toSprite();
}

}  // namespace

void makeSparks(AssetSet& set) {
    for (int row = 0; row < 4; ++row) {
        for (int k = 0; k < 32; ++k) {
            set.addImage("gfx/sparc_" + std::to_string(row * 32 + k) + ".bmp", spark(row, k));
        }
    }
}
