// The palm tree: standing, then toppling forward and sideways over a dozen frames under
// gravity, a small bounce, and lying still in the last frame.

#include <cmath>
#include <string>

#include "tools/assets/Drawings.h"
#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kW = 64, kH = 80;
constexpr int kFrames = 14;

// One frond from the crown: a leaf that arcs out and droops, with a darker midrib.
void frond(cairo_t* cr, double angle, double length, double droop) {
    const double ux = std::cos(angle), uy = std::sin(angle);
    const double ex = ux * length, ey = uy * length + droop;
    const double mx = ux * length * 0.5, my = uy * length * 0.5 - 6;
    const double nx = -uy, ny = ux;  // normal
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, mx + nx * 5, my + ny * 5, ex + nx * 2, ey + ny * 2, ex, ey);
    cairo_curve_to(cr, ex - nx * 2, ey - ny * 2, mx - nx * 5, my - ny * 5, 0, 0);
    cairo_close_path(cr);
    setColour(cr, palette::leaf);
    cairo_fill_preserve(cr);
    setColour(cr, palette::leafDark);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_move_to(cr, 0, 0);
    cairo_curve_to(cr, mx, my, ex, ey, ex, ey);
    cairo_set_line_width(cr, 1.0);
    cairo_stroke(cr);
}

// Draws the tree with its foot at the origin, growing up (negative y).
}  // namespace

void drawPalmTree(cairo_t* cr) {
    // Trunk: a gentle curve, wider at the foot, with ring marks.
    const double topX = 4, topY = -56;
    cairo_move_to(cr, -4, 0);
    cairo_curve_to(cr, -3, -20, 0, -40, topX - 2.2, topY);
    cairo_line_to(cr, topX + 2.2, topY);
    cairo_curve_to(cr, 4, -40, 3, -20, 4, 0);
    cairo_close_path(cr);
    setColour(cr, palette::trunk);
    cairo_fill_preserve(cr);
    setColour(cr, palette::trunkDark);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    for (int i = 1; i < 9; ++i) {
        const double t = i / 9.0;
        const double y = -t * 56;
        const double x = topX * t * t - 0.5;
        const double half = 4 - 1.8 * t;
        cairo_move_to(cr, x - half, y + 1);
        cairo_line_to(cr, x + half, y - 0.5);
        cairo_stroke(cr);
    }
    // Crown: fronds behind, coconuts, fronds in front.
    cairo_save(cr);
    cairo_translate(cr, topX, topY - 2);
    const double back[] = {-2.7, -1.9, -1.25, -0.45};
    for (double a : back) {
        frond(cr, a, 20, 6);
    }
    const double nuts[][2] = {{-3, 3}, {2.5, 4}, {0, 6}};
    for (const auto& n : nuts) {
        cairo_arc(cr, n[0], n[1], 2.8, 0, 2 * kPi);
        setColour(cr, rgb8(122, 84, 40));
        cairo_fill(cr);
    }
    const double front[] = {-3.05, -2.3, -0.8, -0.1, 0.35, 2.75};
    for (double a : front) {
        frond(cr, a, 19, 8);
    }
    cairo_restore(cr);
}

namespace {

// How far the fall has gone in each frame: accelerating, a small bounce, then at rest.
double fallProgress(int frame) {
    if (frame == 0) {
        return 0.0;
    }
    if (frame >= kFrames - 1) {
        return 1.0;
    }
    if (frame == kFrames - 2) {
        return 0.93;
    }
    const double t = static_cast<double>(frame) / (kFrames - 3);
    return t * t;
}

Image palm(int frame) {
    Canvas cv(kW, kH);
    cairo_t* cr = cv.cr();
    const double p = fallProgress(frame);
    cairo_translate(cr, kW / 2.0, kH - 1.0);
    // The tree tips towards the viewer and to the right: it leans over and, seen from the
    // front, its length shortens until it lies on the sand.
    cairo_rotate(cr, p * 22.0 * kPi / 180.0);
    cairo_scale(cr, 1.0 + 0.08 * p, 1.0 - 0.7 * p);
    drawPalmTree(cr);
    return cv.toSprite();
}

}  // namespace

void makePalms(AssetSet& set) {
    for (int k = 0; k < kFrames; ++k) {
        set.addImage("gfx/palm_" + std::to_string(k) + ".bmp", palm(k));
    }
}
