// The fire gradient behind every bar, the menu and pointer arrows, and the status icons.

#include <cmath>
#include <string>

#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

// The blend is not clamped: t=0 gives a, t=1 gives b, and values outside that range extrapolate.
Rgb lerp(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Dark red through orange and yellow to near white, with a glossy lighter top half so bars
// read as rounded tubes.
Image fireGradient() {
    // Five stops make four equal segments across the 256 columns.
    const Rgb stops[] = {rgb8(150, 24, 20), rgb8(226, 52, 24), rgb8(255, 128, 24),
                         rgb8(255, 204, 48), rgb8(255, 244, 170)};
    Image img(256, 20);
    for (int x = 0; x < img.width; ++x) {
        // t runs from 0 to 4. The min keeps seg at 3 when x is 255, so that column uses a fraction
        // of 1 instead of reading stops[5]. For example, x=100 gives t of about 1.569, which
        // blends 57% of the way from stop 1 to stop 2.
        const double t = x / 255.0 * 4.0;
        const int seg = std::min(3, static_cast<int>(t));
        const Rgb c = lerp(stops[seg], stops[seg + 1], t - seg);
        for (int y = 0; y < img.height; ++y) {
            // Rows 0..6 lighten toward white, starting at 0.25 and fading. Row 7 is unchanged.
            // Rows 8..19 darken toward dark red, reaching 0.18 at the bottom row.
            const double gloss = y < 7 ? 0.25 * (1.0 - y / 7.0) : -0.18 * (y - 7) / 12.0;
            const Rgb shade =
                gloss > 0 ? lerp(c, palette::white, gloss) : lerp(c, rgb8(60, 10, 10), -gloss);
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(std::lround(shade.r * 255));
            p[1] = static_cast<std::uint8_t>(std::lround(shade.g * 255));
            p[2] = static_cast<std::uint8_t>(std::lround(shade.b * 255));
            // This image is filled directly rather than through a Canvas, so it is lifted here
            // instead.
            liftDark(p);
        }
    }
    return img;
}

Image arrow(int frame) {
    Canvas cv(24, 24);
    cairo_t* cr = cv.cr();
    cairo_translate(cr, 12, 12);
    // rotationFor receives 0, 8, ... 248 over the 32 frames.
    cairo_rotate(cr, rotationFor(frame * 8));
    // Before rotation the arrow points along +x. Its tip is at x 10, the head is 16 tall, and the
    // shaft is 7 tall back to x -9.
    cairo_move_to(cr, 10, 0);
    cairo_line_to(cr, 1, -8);
    cairo_line_to(cr, 1, -3.5);
    cairo_line_to(cr, -9, -3.5);
    cairo_line_to(cr, -9, 3.5);
    cairo_line_to(cr, 1, 3.5);
    cairo_line_to(cr, 1, 8);
    cairo_close_path(cr);
    setColour(cr, palette::ink);
    cairo_set_line_width(cr, 2.4);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The stroke goes first and the fill covers its inner half, leaving an ink rim about 1.2 px
    // wide.
    cairo_stroke_preserve(cr);
    // The gradient is set in the rotated space, so it turns with the arrow.
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, -8, 0, 8);
    cairo_pattern_add_color_stop_rgb(pat, 0, 1.0, 0.93, 0.45);
    cairo_pattern_add_color_stop_rgb(pat, 1, 1.0, 0.55, 0.12);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    return cv.toSprite();
}

Image healthIcon() {
    Canvas cv(10, 12);
    cairo_t* cr = cv.cr();
    // A heart: two lobes and a point, filled red with a light glint.
    cairo_move_to(cr, 5, 10.5);
    cairo_curve_to(cr, 0.2, 7, -0.3, 2.5, 2.6, 1.6);
    cairo_curve_to(cr, 3.8, 1.3, 4.7, 2.2, 5, 3.2);
    cairo_curve_to(cr, 5.3, 2.2, 6.2, 1.3, 7.4, 1.6);
    cairo_curve_to(cr, 10.3, 2.5, 9.8, 7, 5, 10.5);
    cairo_close_path(cr);
    setColour(cr, palette::red);
    cairo_fill(cr);
    setColour(cr, rgb8(255, 190, 190));
    // The glint is a 2x2 square over the left lobe, and toSprite gives it hard edges.
    cairo_rectangle(cr, 2, 3, 2, 2);
    cairo_fill(cr);
    return cv.toSprite();
}

Image energyIcon() {
    Canvas cv(10, 12);
    cairo_t* cr = cv.cr();
    // A lightning bolt.
    cairo_move_to(cr, 6.5, 0);
    cairo_line_to(cr, 1, 7);
    cairo_line_to(cr, 4.6, 7);
    cairo_line_to(cr, 3.2, 12);
    cairo_line_to(cr, 9, 4.6);
    cairo_line_to(cr, 5.4, 4.6);
    cairo_close_path(cr);
    setColour(cr, palette::sunYellow);
    cairo_fill(cr);
    return cv.toSprite();
}

}  // namespace

void makeInterface(AssetSet& set) {
    set.addImage("gfx/firegradient.bmp", fireGradient());
    // This makes 32 arrow images, numbered 0 to 31.
    for (int k = 0; k < 32; ++k) {
        set.addImage("gfx/arrow_" + std::to_string(k) + ".bmp", arrow(k));
    }
    set.addImage("gfx/icon_0.bmp", healthIcon());
    set.addImage("gfx/icon_1.bmp", energyIcon());
}
