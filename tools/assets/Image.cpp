/*
 * Implements Canvas, which owns one cairo ARGB32 surface and its context, and its two conversions
 * to the 24-bit Image. Both conversions flush the surface, walk it row by row using cairo's
 * stride, and split each 32-bit word into alpha and premultiplied channels. toSprite
 * un-premultiplies the colour and leaves pixels under half coverage at zero. toOpaque copies the
 * stored channels, which is the picture composited onto black. liftDark adjusts dark pixels in
 * both conversions, and setColour and roundedRect are small path helpers.
 */
#include "tools/assets/Image.h"

#include <algorithm>
#include <cmath>

// surface_ is declared before cr_, so it is created first and is ready when cairo_create takes it.
Canvas::Canvas(int width, int height)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      cr_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    // The context refers to the surface, so the context is destroyed first.
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

// All three channels rise by the same amount until the brightest reaches kMinOpaque. For example,
// (4,10,2) has a top of 10, gets 6 added, and becomes (10,16,8).
void liftDark(std::uint8_t* p) {
    const int top = std::max({p[0], p[1], p[2]});
    if (top < kMinOpaque) {
        const int add = kMinOpaque - top;
        for (int i = 0; i < 3; ++i) {
            p[i] = static_cast<std::uint8_t>(p[i] + add);
        }
    }
}

namespace {

// cairo stores premultiplied native-endian ARGB words.
void unpack(std::uint32_t word, int& a, int& r, int& g, int& b) {
    // Shifts and masks act on the loaded integer, so the byte order in memory does not matter.
    a = static_cast<int>(word >> 24);
    r = static_cast<int>((word >> 16) & 0xFF);
    g = static_cast<int>((word >> 8) & 0xFF);
    b = static_cast<int>(word & 0xFF);
}

}  // namespace

Image Canvas::toSprite() {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    // A row can be wider than width*4 bytes, so rows are located by stride.
    const int stride = cairo_image_surface_get_stride(surface_);
    Image img(width_, height_);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width_; ++x) {
            int a, r, g, b;
            unpack(row[x], a, r, g, b);
            std::uint8_t* p = img.at(x, y);
            // A skipped pixel keeps the zero the Image was created with, so it stays black.
            if (a < 128) {
                continue;
            }
            // The division undoes premultiplication with rounding. For example, a=128 and r=64
            // give (16320+64)/128 = 128. The min caps any rounding above 255.
            p[0] = static_cast<std::uint8_t>(std::min(255, (r * 255 + a / 2) / a));
            p[1] = static_cast<std::uint8_t>(std::min(255, (g * 255 + a / 2) / a));
            p[2] = static_cast<std::uint8_t>(std::min(255, (b * 255 + a / 2) / a));
            liftDark(p);
        }
    }
    return img;
}

Image Canvas::toOpaque(bool keepBlack) {
    cairo_surface_flush(surface_);
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    Image img(width_, height_);
    for (int y = 0; y < height_; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
        for (int x = 0; x < width_; ++x) {
            int a, r, g, b;
            unpack(row[x], a, r, g, b);
            std::uint8_t* p = img.at(x, y);
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            if (!keepBlack) {
                liftDark(p);
            } else if (std::max({r, g, b}) < kMinOpaque) {
                p[0] = p[1] = p[2] = 0;
            }
        }
    }
    return img;
}

void setColour(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is capped at half the shorter side. For example, w=10, h=40 and r=22 give r=5.
    r = std::min({r, w / 2, h / 2});
    // Starting a new sub-path stops the first arc from drawing a line from any existing current
    // point.
    cairo_new_sub_path(cr);
    // The corners go clockwise from the top right, and each arc joins the previous one with a
    // straight edge.
    cairo_arc(cr, x + w - r, y + r, r, -M_PI / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, M_PI / 2);
    cairo_arc(cr, x + r, y + h - r, r, M_PI / 2, M_PI);
    cairo_arc(cr, x + r, y + r, r, M_PI, 3 * M_PI / 2);
    cairo_close_path(cr);
}
