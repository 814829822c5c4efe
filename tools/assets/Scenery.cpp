// The backdrop: a sunny sky with distant clouds, a seamlessly tiling sea with moving crests,
// the sandy island both sides stand on, and the shadow a plane casts on the water.

#include <algorithm>
#include <cmath>

#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"
#include "tools/assets/Rng.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

void put(Image& img, int x, int y, Rgb c) {
    std::uint8_t* p = img.at(x, y);
    p[0] = static_cast<std::uint8_t>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255));
    p[1] = static_cast<std::uint8_t>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255));
    p[2] = static_cast<std::uint8_t>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255));
    liftDark(p);
}

Rgb mix(Rgb a, Rgb b, double t) {
    return Rgb{a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The top rows are exactly the colour the game clears the screen with above the sky image,
// then the blue pales towards the horizon, with soft far clouds low over the sea.
Image sky() {
    constexpr int kFlat = 24;
    Canvas cv(640, 240);
    cairo_t* cr = cv.cr();
    cairo_pattern_t* pat = cairo_pattern_create_linear(0, kFlat, 0, 240);
    const Rgb top = palette::skyTop, low = palette::skyHorizon;
    cairo_pattern_add_color_stop_rgb(pat, 0.0, top.r, top.g, top.b);
    cairo_pattern_add_color_stop_rgb(pat, 1.0, low.r, low.g, low.b);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_pattern_destroy(pat);

    // A friendly sun high on the right, with a soft halo.
    cairo_pattern_t* halo = cairo_pattern_create_radial(540, 86, 18, 540, 86, 56);
    cairo_pattern_add_color_stop_rgba(halo, 0, 1.0, 0.97, 0.80, 0.55);
    cairo_pattern_add_color_stop_rgba(halo, 1, 1.0, 0.97, 0.80, 0.0);
    cairo_set_source(cr, halo);
    cairo_arc(cr, 540, 86, 56, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(halo);
    cairo_pattern_t* disc = cairo_pattern_create_radial(533, 79, 2, 540, 86, 20);
    cairo_pattern_add_color_stop_rgb(disc, 0, 1.0, 1.0, 0.90);
    cairo_pattern_add_color_stop_rgb(disc, 1, 1.0, 0.86, 0.36);
    cairo_set_source(cr, disc);
    cairo_arc(cr, 540, 86, 20, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(disc);

    // Each cloud is drawn solid into a group and laid on the sky at one opacity, so the
    // puffs merge into one soft shape; a lighter top makes them look lit from above.
    Rng rng(11);
    for (int i = 0; i < 9; ++i) {
        const double cx = 40 + i * 72 + rng.range(-20, 20);
        const double cy = 150 + rng.range(-35, 45);
        const double scale = 0.55 + (cy - 110) / 150.0;
        for (int layer = 0; layer < 2; ++layer) {
            Rng shape(100 + i);
            cairo_push_group(cr);
            cairo_set_source_rgb(cr, 1.0, 1.0, 1.0);
            for (int puff = 0; puff < 6; ++puff) {
                const double px = cx + (puff - 2.5) * 11 * scale + shape.range(-4, 4);
                const double py = cy - std::sin(puff / 5.0 * kPi) * 9 * scale - layer * 3 * scale;
                const double r = (10 + shape.range(0, 8)) * scale - layer * 3 * scale;
                cairo_arc(cr, px, py, std::max(2.0, r), 0, 2 * kPi);
                cairo_fill(cr);
            }
            cairo_save(cr);
            cairo_translate(cr, cx, cy + 2 * scale);
            cairo_scale(cr, 40 * scale, 7 * scale);
            cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
            cairo_restore(cr);
            cairo_fill(cr);
            cairo_pop_group_to_source(cr);
            cairo_paint_with_alpha(cr, layer == 0 ? 0.55 : 0.5);
        }
    }
    Image img = cv.toOpaque();
    // Clouds must not reach the flat band: that band must equal the clearing colour exactly.
    for (int y = 0; y < kFlat; ++y) {
        for (int x = 0; x < img.width; ++x) {
            put(img, x, y, top);
        }
    }
    return img;
}

// Periodic in x with period 540 so that column 539 runs straight into column 0.
double seaWave(double x, double phase, int k1, int k2) {
    return std::sin(2 * kPi * (k1 * x / 540.0) + phase) * 0.6 +
           std::sin(2 * kPi * (k2 * x / 540.0) + phase * 1.7) * 0.4;
}

Image sea() {
    Image img(540, 120);
    for (int x = 0; x < 540; ++x) {
        // Crests: rows 0..9 above the surface line show foam caps where the waves peak;
        // black between them lets the sky through.
        const double crest = seaWave(x, 0.3, 9, 20);
        const double capHeight = std::max(0.0, (crest - 0.15) / 0.85) * 9.0;
        for (int y = 0; y < 10; ++y) {
            if (9 - y < capHeight) {
                const double t = (9 - y) / std::max(1.0, capHeight);
                put(img, x, y, mix(palette::seaLight, palette::foam, 0.35 + 0.65 * t));
            }
        }
        for (int y = 10; y < 120; ++y) {
            const double depth = (y - 10) / 110.0;
            Rgb c = mix(palette::seaLight, palette::seaDeep, std::pow(depth, 0.7));
            // Glints: thin light streaks that drift with the swell, fewer with depth.
            const double streak =
                seaWave(x + 13 * std::sin(y * 0.7), y * 0.9, 6 + (y % 5), 15 + (y % 7));
            if (streak > 0.88 && (y % 3) == 1) {
                c = mix(c, palette::foam, 0.4 * (1.0 - depth));
            }
            // The surface line itself is a bright rim.
            if (y == 10) {
                c = mix(palette::seaLight, palette::foam, 0.55);
            } else if (y == 11) {
                c = mix(palette::seaLight, palette::foam, 0.2);
            }
            put(img, x, y, c);
        }
    }
    return img;
}

// Sand surface in image rows: 20 at the centre, 50 (the water line) at +-150 px, following
// the ellipse on which the palm trees stand.
double sandTop(double dx) {
    const double u = std::clamp(1.0 - (dx / 150.0) * (dx / 150.0), 0.0, 1.0);
    return 50.0 - 30.0 * std::pow(u, 1.2);
}

Image island() {
    constexpr int kW = 320, kH = 80, kWater = 50;
    Image img(kW, kH);
    Rng rng(23);
    for (int x = 0; x < kW; ++x) {
        const double dx = x + 0.5 - kW / 2.0;
        const double top = sandTop(dx);
        // Below the water line the sand shelves away under a turquoise tint.
        const double shelf =
            std::fabs(dx) < 158
                ? kWater + 22 * std::sqrt(std::max(0.0, 1.0 - (dx / 158.0) * (dx / 158.0)))
                : kWater;
        for (int y = 0; y < kH; ++y) {
            const double row = y + 0.5;
            if (row < top) {
                continue;
            }
            if (y < kWater) {
                const double fromTop = row - top;
                Rgb c = palette::sand;
                // Sunlit crest, then grain shading and a darker wet band at the shore.
                if (fromTop < 2.0) {
                    c = mix(palette::sand, palette::cream, 0.7);
                }
                const double shade = (row - 20.0) / 30.0 * 0.45 + (dx > 0 ? dx / 150.0 * 0.2 : 0);
                c = mix(c, palette::sandShade, std::clamp(shade, 0.0, 0.6));
                if (kWater - y <= 3) {
                    c = mix(c, rgb8(180, 140, 84), 0.5);
                }
                if (rng.unit() < 0.06) {
                    c = mix(c, palette::sandShade, 0.5);
                }
                put(img, x, y, c);
            } else if (row < shelf) {
                const double t = (row - kWater) / std::max(1.0, shelf - kWater);
                Rgb c = mix(rgb8(120, 206, 196), palette::seaLight, t);
                if (y == kWater) {
                    c = palette::foam;
                }
                put(img, x, y, c);
            }
        }
    }
    return img;
}

Image shadow() {
    Canvas cv(40, 8);
    cairo_t* cr = cv.cr();
    cairo_save(cr);
    cairo_translate(cr, 20, 4);
    cairo_scale(cr, 19, 3.4);
    cairo_arc(cr, 0, 0, 1, 0, 2 * kPi);
    cairo_restore(cr);
    setColour(cr, rgb8(26, 58, 100));
    cairo_fill(cr);
    return cv.toSprite();
}

}  // namespace

void makeScenery(AssetSet& set) {
    set.addImage("gfx/sky.bmp", sky());
    set.addImage("gfx/sea540.bmp", sea());
    set.addImage("gfx/island.bmp", island());
    set.addImage("gfx/shadow_0.bmp", shadow());
}
