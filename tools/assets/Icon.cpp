/*
 * Renders the launcher icon into a square ARGB cairo surface and saves it as a PNG. writeIcon
 * creates the surface and scales the context so the fixed 128-unit drawing fills size pixels, then
 * hands it to drawIcon. drawIcon paints the sky, sun, sea, waves, island, palm, plane and border
 * in that order, each layer over the last. The sky fill is clipped to the rounded tile, and that
 * clip stays in force until it is reset for the border stroke. The surface is destroyed whether or
 * not the write succeeds, and a failure is reported through error with cairo's status text.
 */
#include "tools/assets/Icon.h"

#include <cairo.h>

#include <cmath>

#include "tools/assets/Image.h"

namespace {

// Drawn on a 128-unit grid and scaled, so every size shows the same picture: a rounded tile
// of evening sky over the sea, an island with one palm, and a plane climbing away from it.
void drawIcon(cairo_t* cr) {
    roundedRect(cr, 4, 4, 120, 120, 22);
    // Keeping the rounded path lets the next fill paint the sky with it, while the clip trims
    // every later layer to the tile's corners.
    cairo_clip_preserve(cr);
    // The gradient runs only from y 4 to 84. The sea rectangle drawn from y 82 covers everything
    // below it.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, 4, 0, 84);
    cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.16, 0.36, 0.78);
    cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.98, 0.72, 0.42);
    cairo_set_source(cr, sky);
    cairo_fill(cr);
    cairo_pattern_destroy(sky);

    setColour(cr, rgb8(255, 236, 150));
    cairo_arc(cr, 92, 70, 14, 0, 2 * M_PI);
    cairo_fill(cr);

    setColour(cr, rgb8(20, 84, 150));
    cairo_rectangle(cr, 0, 82, 128, 46);
    cairo_fill(cr);
    setColour(cr, rgb8(120, 190, 230), 0.8);
    cairo_set_line_width(cr, 2.5);
    // The wave dashes come in three rows, 10 units apart from y 94. The left dash moves 9 units
    // right per row, and the right dash moves 6 units left and sits 4 units lower. For example,
    // row 2 gives 32..52 at y 114 and 62..84 at y 118. All dashes are stroked together at the end
    // of the loop.
    for (int row = 0; row < 3; ++row) {
        const double y = 94 + row * 10;
        cairo_move_to(cr, 14 + row * 9, y);
        cairo_line_to(cr, 34 + row * 9, y);
        cairo_move_to(cr, 74 - row * 6, y + 4);
        cairo_line_to(cr, 96 - row * 6, y + 4);
    }
    cairo_stroke(cr);

    // Island and palm.
    setColour(cr, rgb8(232, 196, 120));
    // Under the scale, a unit arc from pi to 2pi becomes the upper half of an ellipse 52 wide and
    // 8 tall, centred at (34,86). The path keeps that shape after restore, so the fill uses it.
    cairo_save(cr);
    cairo_translate(cr, 34, 86);
    cairo_scale(cr, 26, 8);
    cairo_arc(cr, 0, 0, 1, M_PI, 2 * M_PI);
    cairo_restore(cr);
    cairo_fill(cr);
    setColour(cr, rgb8(110, 70, 36));
    cairo_set_line_width(cr, 4);
    cairo_move_to(cr, 34, 80);
    cairo_curve_to(cr, 36, 70, 40, 62, 44, 54);
    cairo_stroke(cr);
    setColour(cr, rgb8(40, 150, 60));
    // The leaf angles are pi, 5pi/4, 3pi/2, 7pi/4 and 2pi, which fans the leaves from left through
    // up to right. Each leaf is filled on its own.
    for (int leaf = 0; leaf < 5; ++leaf) {
        const double angle = M_PI + leaf * M_PI / 4;
        cairo_save(cr);
        cairo_translate(cr, 44, 54);
        cairo_rotate(cr, angle);
        cairo_move_to(cr, 0, 0);
        cairo_curve_to(cr, 8, -6, 16, -4, 22, 4);
        cairo_curve_to(cr, 14, 2, 8, 2, 0, 0);
        cairo_restore(cr);
        cairo_fill(cr);
    }

    // The plane, climbing to the right, with a white outline so it reads on any panel.
    cairo_save(cr);
    // A rotation of -0.35 rad tilts the plane's nose up and to the right.
    cairo_translate(cr, 76, 34);
    cairo_rotate(cr, -0.35);
    cairo_new_path(cr);
    cairo_move_to(cr, -26, -2);
    cairo_line_to(cr, 22, -4);
    cairo_curve_to(cr, 30, -4, 30, 4, 22, 4);
    cairo_line_to(cr, -26, 3);
    cairo_close_path(cr);
    // The second subpath is the wing and the third is the tail fin. All three are stroked white
    // and then filled red, so the red covers the inner half of the outline.
    cairo_move_to(cr, -4, -2);
    cairo_line_to(cr, 6, -18);
    cairo_line_to(cr, 12, -18);
    cairo_line_to(cr, 8, -2);
    cairo_close_path(cr);
    cairo_move_to(cr, -24, -2);
    cairo_line_to(cr, -28, -12);
    cairo_line_to(cr, -22, -12);
    cairo_line_to(cr, -16, -2);
    cairo_close_path(cr);
    setColour(cr, rgb8(255, 255, 255));
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    setColour(cr, rgb8(196, 40, 40));
    cairo_fill(cr);
    cairo_restore(cr);

    // Without resetting the clip, the tile clip would cut away the outer half of the 3-unit border
    // stroke.
    cairo_reset_clip(cr);
    roundedRect(cr, 4, 4, 120, 120, 22);
    setColour(cr, rgb8(10, 30, 60));
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
}

}  // namespace

bool writeIcon(const std::string& path, int size, std::string& error) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(surface);
    // The scale maps 128 units to size pixels. For example, size 48 gives a factor of 0.375.
    cairo_scale(cr, size / 128.0, size / 128.0);
    drawIcon(cr);
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
