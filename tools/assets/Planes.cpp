// The plane in 32 headings, each drawn at its own angle; headings with a leftward part are
// drawn mirrored so the plane is never upside down. Frames 32..63 repeat the headings with
// the propeller blade turned, so alternating frames make it spin.

#include <cmath>
#include <string>

#include "tools/assets/Drawings.h"
#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void outline(cairo_t* cr, double width = 1.1) {
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, width);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(cr);
}

// A side view, nose towards +x, top towards -y, about 32 px long, centred on the origin.
}  // namespace

void drawPlane(cairo_t* cr, bool bladeUp) {
    // Tail fin and stabiliser.
    cairo_move_to(cr, -15.5, -1.5);
    cairo_line_to(cr, -16.5, -10);
    cairo_line_to(cr, -12.5, -10);
    cairo_line_to(cr, -8, -2.5);
    cairo_close_path(cr);
    setColour(cr, palette::coral);
    cairo_fill_preserve(cr);
    outline(cr);

    // Fuselage: rounded nose, tapering to the tail.
    cairo_move_to(cr, -16, -2);
    cairo_curve_to(cr, -8, -5.5, 6, -5.5, 12, -3);
    cairo_curve_to(cr, 14.5, -2, 14.5, 2.5, 12, 3.5);
    cairo_curve_to(cr, 4, 5, -8, 4, -16, 0.5);
    cairo_close_path(cr);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, -5, 0, 5);
    cairo_pattern_add_color_stop_rgb(body, 0, 1.0, 0.50, 0.40);
    cairo_pattern_add_color_stop_rgb(body, 0.45, 0.88, 0.22, 0.20);
    cairo_pattern_add_color_stop_rgb(body, 1, 0.62, 0.12, 0.14);
    cairo_set_source(cr, body);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    outline(cr);

    // A cream stripe along the side and the roundel.
    cairo_move_to(cr, -13, 0);
    cairo_line_to(cr, 10, 0.2);
    setColour(cr, palette::cream);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    cairo_arc(cr, -7, -0.3, 2.2, 0, 2 * kPi);
    setColour(cr, palette::sunYellow);
    cairo_fill(cr);

    // Canopy.
    cairo_move_to(cr, -1, -4.3);
    cairo_curve_to(cr, 0, -8.5, 5, -8.5, 6.5, -4.3);
    cairo_close_path(cr);
    setColour(cr, rgb8(170, 228, 255));
    cairo_fill_preserve(cr);
    outline(cr, 1.0);

    // Wing, seen nearly edge on, and the wheel strut.
    cairo_move_to(cr, 4, 4.5);
    cairo_line_to(cr, 6, 9.5);
    setColour(cr, palette::steelDark);
    cairo_set_line_width(cr, 1.3);
    cairo_stroke(cr);
    cairo_arc(cr, 6, 10, 1.8, 0, 2 * kPi);
    setColour(cr, rgb8(60, 60, 72));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 1.5, 2.2);
    cairo_scale(cr, 9.5, 2.2);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    setColour(cr, palette::sunYellow);
    cairo_fill_preserve(cr);
    outline(cr, 1.0);

    // Spinner and propeller.
    cairo_move_to(cr, 13.3, -2.3);
    cairo_curve_to(cr, 16.5, -1.5, 16.5, 1.5, 13.3, 2.8);
    cairo_close_path(cr);
    setColour(cr, palette::sunYellow);
    cairo_fill(cr);
    if (bladeUp) {
        cairo_move_to(cr, 15.2, -11);
        cairo_line_to(cr, 15.2, 11.5);
        setColour(cr, palette::steelDark);
        cairo_set_line_width(cr, 2.2);
        cairo_stroke(cr);
        cairo_move_to(cr, 15.2, -11);
        cairo_line_to(cr, 15.2, -8.5);
        cairo_move_to(cr, 15.2, 9);
        cairo_line_to(cr, 15.2, 11.5);
        setColour(cr, palette::sunYellow);
        cairo_stroke(cr);
    } else {
        // Blade turned edge on: only a short stub and the blur of its tips.
        cairo_move_to(cr, 15.2, -4);
        cairo_line_to(cr, 15.2, 4.5);
        setColour(cr, palette::steelDark);
        cairo_set_line_width(cr, 2.4);
        cairo_stroke(cr);
        cairo_arc(cr, 15.2, 0.25, 10.5, -1.25, -0.95);
        cairo_arc_negative(cr, 15.2, 0.25, 10.5, 1.25, 0.95);
        setColour(cr, rgb8(200, 210, 226));
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    }
}

namespace {

Image frame(int heading, bool bladeUp) {
    Canvas cv(40, 40);
    cairo_t* cr = cv.cr();
    cairo_translate(cr, 20, 20);
    cairo_rotate(cr, rotationFor(heading * 8));
    // Heading left (directions between down and up, exclusive): mirror so the top stays up.
    if (heading > 16) {
        cairo_scale(cr, 1, -1);
    }
    drawPlane(cr, bladeUp);
    return cv.toSprite();
}

}  // namespace

void makePlanes(AssetSet& set) {
    for (int n = 0; n < 64; ++n) {
        set.addImage("gfx/plane_" + std::to_string(n) + ".bmp", frame(n % 32, n < 32));
    }
}
