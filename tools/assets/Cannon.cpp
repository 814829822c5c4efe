// The coastal cannon: a turret on a sandbag emplacement, its barrel drawn at each of the 33
// angles from pointing left (frame 0) through straight up (16) to pointing right (32).

#include <cmath>
#include <string>

#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kPivotX = 40, kPivotY = 50;  // 10 px below the image centre
constexpr double kBarrel = 35;                // pivot to muzzle

void stroke(cairo_t* cr, double width) {
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

void barrel(cairo_t* cr, int frame) {
    cairo_save(cr);
    cairo_translate(cr, kPivotX, kPivotY);
    cairo_rotate(cr, rotationFor(192 + 4 * frame));
    cairo_move_to(cr, 0, -4.2);
    cairo_line_to(cr, kBarrel - 3, -3.2);
    cairo_line_to(cr, kBarrel - 3, 3.2);
    cairo_line_to(cr, 0, 4.2);
    cairo_close_path(cr);
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, -4, 0, 4);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.66, 0.70, 0.78);
    cairo_pattern_add_color_stop_rgb(pat, 0.4, 0.48, 0.53, 0.62);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.27, 0.31, 0.40);
    cairo_set_source(cr, pat);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pat);
    stroke(cr, 1.2);
    // Muzzle ring and a red band, so the barrel's end is clear at a glance.
    cairo_rectangle(cr, kBarrel - 4, -4.3, 4, 8.6);
    setColour(cr, palette::steel);
    cairo_fill_preserve(cr);
    stroke(cr, 1.1);
    cairo_rectangle(cr, 12, -3.9, 3, 7.8);
    setColour(cr, palette::coral);
    cairo_fill(cr);
    cairo_restore(cr);
}

void body(cairo_t* cr) {
    // Sandbag emplacement: three rows of rounded bags.
    const double rows[][3] = {{64, 9, 7}, {57, 8, 6}, {51, 6, 5}};
    for (const auto& r : rows) {
        const double y = r[0];
        const int bags = static_cast<int>(r[1]);
        const double half = r[2] * bags / 2.0 * 1.25;
        for (int i = 0; i < bags; ++i) {
            const double x = kPivotX - half + (i + 0.5) * (2 * half / bags);
            cairo_save(cr);
            cairo_translate(cr, x, y);
            cairo_scale(cr, half / bags + 0.8, 3.8);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
            setColour(cr, rgb8(214, 190, 130));
            cairo_fill_preserve(cr);
            stroke(cr, 1.0);
        }
    }
    // Turret dome over the pivot.
    cairo_arc(cr, kPivotX, kPivotY + 4, 12, kPi, 2 * kPi);
    cairo_close_path(cr);
    cairo_pattern_t* pat =
        cairo_pattern_create_radial(kPivotX - 4, kPivotY - 4, 1, kPivotX, kPivotY + 2, 13);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.62, 0.78, 0.44);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.33, 0.47, 0.24);
    cairo_set_source(cr, pat);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pat);
    stroke(cr, 1.3);
    cairo_arc(cr, kPivotX, kPivotY, 3, 0, 2 * kPi);
    setColour(cr, palette::sunYellow);
    cairo_fill_preserve(cr);
    stroke(cr, 1.0);
}

Image cannon(int frame) {
    Canvas cv(80, 80);
    barrel(cv.cr(), frame);
    body(cv.cr());
    return cv.toSprite();
}

}  // namespace

void makeCannon(AssetSet& set) {
    for (int f = 0; f <= 32; ++f) {
        set.addImage("gfx/cannon_" + std::to_string(f) + ".bmp", cannon(f));
    }
}
