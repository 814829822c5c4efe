// The bitmap alphabet: one image per printable character, all of one height, top-aligned,
// light letters with a navy outline so they read over sky, sea and the dark cards alike.

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"

namespace {

constexpr int kCellHeight = 32;
constexpr double kFontSize = 21.0;
// Narrowed further than the condensed face, so letters stay tall in the ~13 px cells the menu
// layout expects.
constexpr double kNarrow = 0.9;
constexpr double kBaseline = 24.0;
constexpr double kOutline = 1.5;

void setFont(cairo_t* cr) {
    cairo_select_font_face(cr, "DejaVu Sans Condensed", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_BOLD);
    cairo_matrix_t m;
    cairo_matrix_init_scale(&m, kFontSize * kNarrow, kFontSize);
    cairo_set_font_matrix(cr, &m);
}

Image glyph(char c) {
    const char text[2] = {c, 0};
    // Measure first: the cell is as wide as the glyph's advance plus room for the outline.
    // The cell hugs the ink (the engine adds its own spacing between glyphs).
    cairo_text_extents_t ext;
    {
        Canvas probe(1, 1);
        setFont(probe.cr());
        cairo_text_extents(probe.cr(), text, &ext);
    }
    const int width = std::max(4, static_cast<int>(std::ceil(ext.width + 2 * kOutline)));
    Canvas cv(width, kCellHeight);
    cairo_t* cr = cv.cr();
    setFont(cr);
    cairo_move_to(cr, (width - ext.width) / 2.0 - ext.x_bearing, kBaseline);
    cairo_text_path(cr, text);
    cairo_set_line_width(cr, kOutline * 2);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    setColour(cr, palette::ink);
    cairo_stroke_preserve(cr);
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, 6, 0, kBaseline);
    cairo_pattern_add_color_stop_rgb(pat, 0.0, 1.0, 1.0, 1.0);
    cairo_pattern_add_color_stop_rgb(pat, 0.55, 1.0, 0.97, 0.80);
    cairo_pattern_add_color_stop_rgb(pat, 1.0, 1.0, 0.80, 0.30);
    cairo_set_source(cr, pat);
    cairo_fill(cr);
    cairo_pattern_destroy(pat);
    return cv.toSprite();
}

}  // namespace

void makeFont(AssetSet& set) {
    for (int code = 33; code <= 126; ++code) {
        set.addImage("gfx/alphabet_" + std::to_string(code) + ".bmp",
                     glyph(static_cast<char>(code)));
    }
}
