// A finished 24-bit picture, and the cairo canvas every picture is drawn on.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

struct Rgb {
    double r = 0, g = 0, b = 0;  // 0..1
};

// Colour from 0..255 components, for writing palettes legibly.
constexpr Rgb rgb8(int r, int g, int b) {
    return Rgb{r / 255.0, g / 255.0, b / 255.0};
}

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // r, g, b per pixel, rows top to bottom

    Image() = default;
    Image(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 0) {}
    std::uint8_t* at(int x, int y) {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
    const std::uint8_t* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
    }
};

// The display drops the low bits of each channel, so a dark but non-black pixel could turn
// into the transparent key. Opaque pixels are kept at least this bright in their top channel.
constexpr int kMinOpaque = 16;

// Owns one cairo image surface and its context for the duration of a drawing.
class Canvas final {
public:
    Canvas(int width, int height);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() { return cr_; }
    int width() const { return width_; }
    int height() const { return height_; }

    // Colour-keyed sprite: pixels at least half covered become opaque (and kept clear of the
    // key), the rest become black. Edges are hard by construction.
    Image toSprite();
    // Whole picture with every pixel opaque (alpha is composited onto black first); pixels
    // darker than the key limit are lifted unless keepBlack is set (pictures copied whole).
    Image toOpaque(bool keepBlack = false);

private:
    int width_;
    int height_;
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// Small drawing helpers over cairo shared by the families.
void setColour(cairo_t* cr, Rgb c, double alpha = 1.0);
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Lifts a colour that is opaque but too dark, keeping its hue.
void liftDark(std::uint8_t* p);
