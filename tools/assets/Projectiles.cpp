// Bombs in 32 headings, the cannonball and the plane's bullet, and the splash a projectile
// throws up when it hits the sea.

#include <cmath>
#include <string>

#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

Image bomb(int frame) {
    Canvas cv(12, 12);
    cairo_t* cr = cv.cr();
    cairo_translate(cr, 6, 6);
    cairo_rotate(cr, rotationFor(frame * 8));
    // Tail fins first, then the rounded body pointing along +x.
    cairo_move_to(cr, -2, 0);
    cairo_line_to(cr, -5.5, -3.2);
    cairo_line_to(cr, -5.5, 3.2);
    cairo_close_path(cr);
    setColour(cr, palette::coral);
    cairo_fill(cr);
    cairo_move_to(cr, -3.5, -2.3);
    cairo_curve_to(cr, 1, -3.2, 5.5, -2, 5.5, 0);
    cairo_curve_to(cr, 5.5, 2, 1, 3.2, -3.5, 2.3);
    cairo_close_path(cr);
    setColour(cr, rgb8(70, 84, 60));
    cairo_fill(cr);
    cairo_move_to(cr, -2.5, -1.0);
    cairo_line_to(cr, 3.5, -1.0);
    setColour(cr, rgb8(150, 170, 120));
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
    return cv.toSprite();
}

Image cannonball() {
    Canvas cv(8, 8);
    cairo_t* cr = cv.cr();
    cairo_arc(cr, 4, 4, 3.7, 0, 2 * kPi);
    cairo_pattern_t* pat = cairo_pattern_create_radial(2.8, 2.8, 0.3, 4, 4, 4);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.72, 0.74, 0.80);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.22, 0.24, 0.30);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    return cv.toSprite();
}

Image bullet() {
    Canvas cv(4, 4);
    cairo_t* cr = cv.cr();
    cairo_arc(cr, 2, 2, 1.9, 0, 2 * kPi);
    setColour(cr, rgb8(255, 236, 120));
    cairo_fill(cr);
    cairo_rectangle(cr, 1, 1, 2, 2);
    setColour(cr, palette::white);
    cairo_fill(cr);
    return cv.toSprite();
}

// The splash: a column of water shoots up with droplets flying out, then falls back into a
// spreading ring of foam. Drawn with its entry point at the bottom centre.
constexpr int kSplashFrames = 14;
constexpr int kSplashW = 40, kSplashH = 48;

Image splash(int frame) {
    Canvas cv(kSplashW, kSplashH);
    cairo_t* cr = cv.cr();
    const double t = static_cast<double>(frame) / (kSplashFrames - 1);
    const double base = kSplashH - 1.0;
    const double cx = kSplashW / 2.0;

    // Column height: thrown up, then pulled down by gravity.
    const double rise = std::max(0.0, 4.4 * t * (1.0 - t * 1.15));
    const double height = std::min(42.0, 44.0 * rise);
    const Rgb water = rgb8(120, 200, 240);
    if (height > 1.5) {
        const double top = base - height;
        const double halfBase = 6 + 6 * t;
        const double halfTop = 2.6 + 3 * t;
        cairo_move_to(cr, cx - halfBase, base);
        cairo_curve_to(cr, cx - halfBase * 0.6, base - height * 0.5, cx - halfTop, top + 4,
                       cx - halfTop, top + 2);
        cairo_arc(cr, cx, top + 2, halfTop, kPi, 2 * kPi);
        cairo_curve_to(cr, cx + halfTop, top + 4, cx + halfBase * 0.6, base - height * 0.5,
                       cx + halfBase, base);
        cairo_close_path(cr);
        cairo_pattern_t* pat = cairo_pattern_create_linear(cx - halfBase, 0, cx + halfBase, 0);
        cairo_pattern_add_color_stop_rgb(pat, 0, water.r, water.g, water.b);
        cairo_pattern_add_color_stop_rgb(pat, 0.4, 0.93, 0.98, 1.0);
        cairo_pattern_add_color_stop_rgb(pat, 1, water.r * 0.8, water.g * 0.8, water.b * 0.9);
        cairo_set_source(cr, pat);
        cairo_fill(cr);
        cairo_pattern_destroy(pat);
    }
    // Droplets on ballistic paths, in mirrored pairs so the splash looks balanced: thrown out
    // sideways and up, they land again about when the column has fallen.
    const double drops[][3] = {{16, 30, 1.6}, {12, 38, 1.9}, {8, 44, 1.7}, {5, 33, 1.5}};
    const double time = t * 1.3;
    for (const auto& d : drops) {
        const double lift = d[1] * time - 36 * time * time;
        if (lift <= 0.5) {
            continue;
        }
        for (int side = -1; side <= 1; side += 2) {
            const double x = cx + side * (3 + d[0] * time);
            cairo_arc(cr, x, base - 2 - lift * 0.9, d[2], 0, 2 * kPi);
            setColour(cr, palette::foam);
            cairo_fill(cr);
        }
    }
    // Foam ring spreading on the surface.
    const double ring = 5 + 14 * std::sqrt(t);
    const double ringH = std::max(1.2, 3.5 * (1.0 - t));
    cairo_save(cr);
    cairo_translate(cr, cx, base - ringH * 0.6);
    cairo_scale(cr, ring, ringH);
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    cairo_close_path(cr);
    cairo_restore(cr);
    setColour(cr, t < 0.8 ? palette::foam : rgb8(170, 222, 240));
    cairo_fill(cr);
    return cv.toSprite();
}

}  // namespace

void makeProjectiles(AssetSet& set) {
    for (int n = 0; n < 32; ++n) {
        set.addImage("gfx/bomb_" + std::to_string(n) + ".bmp", bomb(n));
    }
    set.addImage("gfx/cannonball_0.bmp", cannonball());
    set.addImage("gfx/cannonball_1.bmp", bullet());
    for (int k = 0; k < kSplashFrames; ++k) {
        set.addImage("gfx/splash_" + std::to_string(k) + ".bmp", splash(k));
    }
}
