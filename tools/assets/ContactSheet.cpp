/*
 * Lays every image of the set out in rows at double size under its name, over a grey checkerboard,
 * and saves the result as a PNG. A first pass only works out each cell's corner and the sheet
 * height. The second pass draws in the same order at those places, so both passes must walk images
 * identically. A failed write returns false with a message in error.
 */
#include "tools/assets/ContactSheet.h"

#include <algorithm>

namespace {

constexpr int kSheetWidth = 2400;
constexpr int kLabel = 14;
constexpr int kGap = 8;

struct Placed {
    int x, y;
};

// Black is the transparent key, so it is shown as the checkerboard, like the game would.
cairo_surface_t* spriteSurface(const Image& img) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, img.width, img.height);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < img.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
        for (int x = 0; x < img.width; ++x) {
            const std::uint8_t* p = img.at(x, y);
            const bool key = p[0] == 0 && p[1] == 0 && p[2] == 0;
            row[x] = key ? 0u : (0xFF000000u | (p[0] << 16) | (p[1] << 8) | p[2]);
        }
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

bool writeContactSheet(const AssetSet& set, const std::string& path, std::string& error) {
    const auto& images = set.images();
    std::vector<Placed> places;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const auto& [name, img] : images) {
        const int w = std::max(img.width * 2, 60), h = img.height * 2 + kLabel;
        // Wraps to a new row when the cell would cross the right margin, unless the row is still
        // empty. An image wider than the sheet therefore still gets a row of its own, with no
        // blank row above it.
        if (x + w + kGap > kSheetWidth && x > kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        places.push_back({x, y});
        x += w + kGap;
        rowHeight = std::max(rowHeight, h);
    }
    const int height = y + rowHeight + kGap;

    cairo_surface_t* sheet = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSheetWidth, height);
    cairo_t* cr = cairo_create(sheet);
    for (int cy = 0; cy < height; cy += 8) {
        for (int cx = 0; cx < kSheetWidth; cx += 8) {
            const double v = ((cx / 8 + cy / 8) % 2) ? 0.78 : 0.62;
            cairo_set_source_rgb(cr, v, v, v);
            cairo_rectangle(cr, cx, cy, 8, 8);
            cairo_fill(cr);
        }
    }
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 10);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const auto& [name, img] = images[i];
        std::string label = name;
        if (label.rfind("gfx/", 0) == 0) {
            label = label.substr(4);
        }
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_move_to(cr, places[i].x, places[i].y + 10);
        cairo_show_text(cr, label.c_str());
        cairo_surface_t* s = spriteSurface(img);
        cairo_save(cr);
        cairo_translate(cr, places[i].x, places[i].y + kLabel);
        cairo_scale(cr, 2, 2);
        cairo_set_source_surface(cr, s, 0, 0);
        // Nearest filtering keeps the doubled pixels sharp rather than blurred.
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
        cairo_paint(cr);
        cairo_restore(cr);
        cairo_surface_destroy(s);
    }
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(sheet, path.c_str());
    cairo_surface_destroy(sheet);
    if (status != CAIRO_STATUS_SUCCESS) {
        error = "cannot write " + path + ": " + cairo_status_to_string(status);
        return false;
    }
    return true;
}
