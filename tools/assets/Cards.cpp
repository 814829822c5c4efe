// The wordmark over the menu, the title picture, the five credit cards and the two closing
// pictures. All text is our own; the cards are shown whole on black.

#include <cmath>
#include <string>

#include "tools/assets/Drawings.h"
#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"
#include "tools/assets/Rng.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr const char* kFace = "DejaVu Sans";

}  // namespace

// Centres by the pen advance rather than by the inked extent. It sets font, size and source on cr
// without cairo_save, so these and the current point left after the text stay in force for
// whatever the caller draws next.
void drawCentredText(cairo_t* cr, const char* text, double cx, double baseline, double size,
                     bool bold, Rgb colour) {
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    cairo_move_to(cr, cx - ext.x_advance / 2, baseline);
    setColour(cr, colour);
    cairo_show_text(cr, text);
}

// Unlike drawCentredText, the whole drawing sits inside save and restore, so the caller's font,
// source and line settings come back unchanged.
void drawWordmark(cairo_t* cr, double cx, double baseline, double size) {
    const char* word = "Corvana!";
    cairo_save(cr);
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, word, &ext);
    // Centres the ink itself: x_bearing is the gap from the pen to the first inked pixel, so
    // subtracting it puts the middle of the ink on cx.
    const double x = cx - ext.width / 2 - ext.x_bearing;
    // The stroke straddles the glyph edge, so it is drawn at twice this width and the later fill
    // hides the inner half. That leaves an outline of 9% of size, about 5.6 px for the 62 px menu
    // logo.
    const double outline = size * 0.09;
    // Shadow, then a thick navy outline, then the sunny fill with a glossy upper half.
    cairo_move_to(cr, x + size * 0.05, baseline + size * 0.06);
    // The shadow copy sits 5% of size to the right and 6% down. Stroking it at the outline width
    // as well as filling it makes the shadow as fat as the outlined letters in front of it.
    cairo_text_path(cr, word);
    cairo_set_line_width(cr, outline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, rgb8(20, 40, 90));
    cairo_stroke_preserve(cr);
    cairo_fill(cr);
    cairo_move_to(cr, x, baseline);
    cairo_text_path(cr, word);
    setColour(cr, palette::ink);
    // stroke_preserve keeps the letter path, so the gradient fill below reuses it and covers the
    // inner half of the ink stroke.
    cairo_stroke_preserve(cr);
    // y_bearing is negative, so top lies above the baseline and the gradient spans the ink from
    // its top down to the baseline. The close stops at 0.45 and 0.55 make the sharp pale-to-orange
    // step that reads as gloss.
    const double top = baseline + ext.y_bearing;
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, top, 0, baseline);
    cairo_pattern_add_color_stop_rgb(pat, 0.0, 1.0, 0.98, 0.75);
    cairo_pattern_add_color_stop_rgb(pat, 0.45, 1.0, 0.84, 0.25);
    cairo_pattern_add_color_stop_rgb(pat, 0.55, 1.0, 0.62, 0.16);
    cairo_pattern_add_color_stop_rgb(pat, 1.0, 0.93, 0.30, 0.18);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    cairo_restore(cr);
}

namespace {

// Over the menu and the end screen: the wordmark alone, colour-keyed.
Image smallLogo() {
    Canvas cv(320, 110);
    drawWordmark(cv.cr(), 160, 78, 62);
    return cv.toSprite();
}

// Draws sixteen thin rays, each based at 1.25 r with a half-angle of 0.09 rad. Tips alternate
// between 2.2 r for even i and 1.8 r for odd i. All the rays form one path filled once, so the
// translucent yellow lies evenly where they meet. The disc is then lit from a point a third of r
// up and to the left.
void sun(cairo_t* cr, double x, double y, double r) {
    for (int i = 0; i < 16; ++i) {
        const double a = i * kPi / 8;
        cairo_move_to(cr, x + std::cos(a - 0.09) * r * 1.25, y + std::sin(a - 0.09) * r * 1.25);
        cairo_line_to(cr, x + std::cos(a) * r * (i % 2 ? 1.8 : 2.2),
                      y + std::sin(a) * r * (i % 2 ? 1.8 : 2.2));
        cairo_line_to(cr, x + std::cos(a + 0.09) * r * 1.25, y + std::sin(a + 0.09) * r * 1.25);
        cairo_close_path(cr);
    }
    cairo_set_source_rgba(cr, 1.0, 0.95, 0.6, 0.55);
    cairo_fill(cr);
    cairo_arc(cr, x, y, r, 0, 2 * kPi);
    cairo_pattern_t* pat = cairo_pattern_create_radial(x - r / 3, y - r / 3, 1, x, y, r);
    cairo_pattern_add_color_stop_rgb(pat, 0, 1.0, 1.0, 0.85);
    cairo_pattern_add_color_stop_rgb(pat, 1, 1.0, 0.80, 0.25);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
}

// The title picture: a sunny bay with an island, two palms and a plane looping by, the
// wordmark on top and a calm band of sea where the prompt blinks.
Image titlePicture() {
    Canvas cv(640, 480);
    cairo_t* cr = cv.cr();
    cairo_pattern_t* skyPat = cairo_pattern_create_linear(0, 0, 0, 300);
    cairo_pattern_add_color_stop_rgb(skyPat, 0, palette::skyTop.r, palette::skyTop.g,
                                     palette::skyTop.b);
    cairo_pattern_add_color_stop_rgb(skyPat, 1, palette::skyHorizon.r, palette::skyHorizon.g,
                                     palette::skyHorizon.b);
    cairo_set_source(cr, skyPat);
    cairo_paint(cr);
    cairo_pattern_destroy(skyPat);
    sun(cr, 540, 80, 38);

    Rng rng(5);
    for (int i = 0; i < 4; ++i) {
        const double cx = 70 + i * 150 + rng.range(-20, 20), cy = 230 + rng.range(-20, 30);
        // Five puffs sit 16 px apart. sin(p / 4 * pi) peaks at p = 2, so the middle puff is 12 px
        // higher and the cloud is domed. The puffs form one path filled once, so their overlaps
        // are not doubly opaque.
        for (int p = 0; p < 5; ++p) {
            cairo_arc(cr, cx + (p - 2) * 16, cy - std::sin(p / 4.0 * kPi) * 12,
                      13 + rng.range(0, 6), 0, 2 * kPi);
        }
        cairo_set_source_rgba(cr, 1, 1, 1, 0.75);
        cairo_fill(cr);
    }

    // Sea from the horizon down, darker with distance from the shore.
    cairo_rectangle(cr, 0, 300, 640, 180);
    cairo_pattern_t* seaPat = cairo_pattern_create_linear(0, 300, 0, 480);
    cairo_pattern_add_color_stop_rgb(seaPat, 0, palette::seaLight.r, palette::seaLight.g,
                                     palette::seaLight.b);
    cairo_pattern_add_color_stop_rgb(seaPat, 1, palette::seaDeep.r, palette::seaDeep.g,
                                     palette::seaDeep.b);
    cairo_set_source(cr, seaPat);
    cairo_fill(cr);
    cairo_pattern_destroy(seaPat);
    for (int i = 0; i < 40; ++i) {
        const double y = 306 + rng.range(0, 80);
        const double x = rng.range(0, 640);
        // The random part of the length is scaled by (y - 290) / 100: 0.16 at y 306 but 0.96 at y
        // 386, so streaks lower in the picture are longer.
        const double len = 10 + rng.range(0, 30) * (y - 290) / 100;
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + len, y);
        cairo_set_source_rgba(cr, 0.92, 0.98, 1.0, 0.6);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }

    // The island with two palms, left of centre.
    cairo_save(cr);
    // Scaling a unit arc gives an ellipse. Its upper half, pi to 2 pi because y grows downwards,
    // is 150 by 42 px, so the island spans x 50 to 350 and rises to y 270. Cairo keeps the path in
    // device space, so restoring before the fill leaves the shape as drawn.
    cairo_translate(cr, 200, 312);
    cairo_scale(cr, 150, 42);
    cairo_arc(cr, 0, 0, 1, kPi, 2 * kPi);
    cairo_restore(cr);
    setColour(cr, palette::sand);
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, 200, 312);
    // A flatter and slightly wider lower half-ellipse in turquoise draws the shallows just under
    // the shoreline at y 312.
    cairo_scale(cr, 156, 7);
    cairo_arc(cr, 0, 0, 1, 0, kPi);
    cairo_restore(cr);
    setColour(cr, rgb8(120, 206, 196));
    cairo_fill(cr);
    // Each row holds the foot's x, the foot's y and a scale; at 1.5 the roughly 80 px palm stands
    // about 120 px tall.
    const double palms[][3] = {{160, 282, 1.5}, {236, 288, 1.25}};
    for (const auto& p : palms) {
        cairo_save(cr);
        cairo_translate(cr, p[0], p[1]);
        cairo_scale(cr, p[2], p[2]);
        drawPalmTree(cr);
        cairo_restore(cr);
    }

    // A plane climbing across the sky, with a puffy trail.
    for (int i = 0; i < 9; ++i) {
        // The puffs climb ever faster because of the 0.4 i squared term, and they grow from 4 to
        // 10.4 px. The trail ends at about x 474, y 194, just behind the plane at 520, 196.
        cairo_arc(cr, 330 + i * 18, 300 - i * 10 - i * i * 0.4, 4 + i * 0.8, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_translate(cr, 520, 196);
    // A rotation of -0.55 rad turns the plane's +x nose up and to the right to match the climb,
    // and scale 3 makes the 32 px plane about 96 px long.
    cairo_rotate(cr, -0.55);
    cairo_scale(cr, 3.0, 3.0);
    drawPlane(cr, true);
    cairo_restore(cr);

    drawWordmark(cr, 320, 150, 110);
    drawCentredText(cr, "war over the islands", 320, 192, 22, true, palette::ink);
    return cv.toOpaque();
}

// A credit card: a rounded panel on black with a small heading and a large line.
Image card(const char* heading, const char* line, const char* footer = nullptr) {
    Canvas cv(520, 220);
    cairo_t* cr = cv.cr();
    roundedRect(cr, 6, 6, 508, 208, 24);
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 0, 0, 220);
    cairo_pattern_add_color_stop_rgb(pat, 0, 0.16, 0.44, 0.80);
    cairo_pattern_add_color_stop_rgb(pat, 1, 0.08, 0.22, 0.50);
    cairo_set_source(cr, pat);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(pat);
    setColour(cr, palette::sunYellow);
    cairo_set_line_width(cr, 4);
    cairo_stroke(cr);
    // Every line is centred on x 260, half the canvas width. footer is optional, and nullptr
    // leaves its row empty.
    drawCentredText(cr, heading, 260, 84, 26, false, palette::cream);
    drawCentredText(cr, line, 260, 140, 40, true, palette::sunYellow);
    if (footer != nullptr) {
        drawCentredText(cr, footer, 260, 184, 18, false, palette::cream);
    }
    return cv.toOpaque(true);
}

Image farewell() {
    Canvas cv(560, 300);
    cairo_t* cr = cv.cr();
    drawWordmark(cr, 280, 90, 64);
    drawCentredText(cr, "Thanks for playing!", 280, 160, 34, true, palette::sunYellow);
    drawCentredText(cr, "The palms will grow back by tomorrow morning.", 280, 210, 20, false,
                    palette::cream);
    drawCentredText(cr, "Farewell, and happy flying.", 280, 250, 20, false, palette::cream);
    return cv.toOpaque(true);
}

Image copyright() {
    Canvas cv(600, 260);
    cairo_t* cr = cv.cr();
    drawWordmark(cr, 300, 80, 56);
    drawCentredText(cr, "Copyright (c) 2026 the Corvana! team", 300, 140, 22, true, palette::cream);
    drawCentredText(cr, "Free software: you may play, copy, change and share it", 300, 180, 18,
                    false, palette::cream);
    drawCentredText(cr, "under the terms of the licence that comes with it.", 300, 204, 18, false,
                    palette::cream);
    drawCentredText(cr, "Press any key", 300, 246, 16, false, palette::sunYellow);
    return cv.toOpaque(true);
}

}  // namespace

// Each picture goes under the fixed name the game asks for. The call order does not affect the
// pack, because sortedEntries orders the entries by name.
void makeCards(AssetSet& set) {
    set.addImage("gfx/smalllogo_0.bmp", smallLogo());
    set.addImage("gfx/logo.bmp", titlePicture());
    set.addImage("gfx/presents.bmp", card("the Corvana! team", "presents"));
    set.addImage("gfx/korDX.bmp", card("made with", "the Kor engine", "small, fast and ours"));
    set.addImage("gfx/Brennik.bmp", card("programming", "the Corvana! team"));
    set.addImage("gfx/lumivar.bmp", card("graphics", "the Corvana! team"));
    set.addImage("gfx/dolby.bmp", card("sound and music", "the Corvana! team"));
    set.addImage("gfx/apologies.bmp", farewell());
    set.addImage("gfx/copyright.bmp", copyright());
}
