// The studio intro: a sunny emblem wipes in with its ring, the sun rises out of the waves,
// a chime rings, rays fan out and turn, the team's name pops in letter by letter, and an iris
// closes to black. Rendered frame by frame and delta-coded for the animation player.

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/media/UanEncoder.h"
#include "tools/assets/Drawings.h"
#include "tools/assets/Families.h"
#include "tools/assets/Palette.h"
#include "tools/assets/Synth.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kW = 640, kH = 480;
// 120 frames at 40 ms each run for 4.8 s. The chime frame, 24, falls at 0.96 s.
constexpr int kPeriodMs = 40;
constexpr int kFrames = 120;
constexpr int kRingDone = 24;  // the chime rings when the ring closes
// The iris starts at frame 104 and closes fully at frame 118, so the last two frames are plain
// black.
constexpr int kIrisStart = 104;
constexpr double kCx = 320, kCy = 200, kR = 106;
constexpr const char* kName = "the Corvana! team";

double clamp01(double v) {
    return std::clamp(v, 0.0, 1.0);
}

// The ease-out is cubic, so motion starts fast and settles. The input is clamped, so values before
// the start give 0 and values after the end give 1. For example, t=0.5 gives 0.875.
double easeOut(double t) {
    t = clamp01(t);
    return 1 - (1 - t) * (1 - t) * (1 - t);
}

// This paints the whole canvas and depends on the caller's clip to limit it to the wiped wedge.
void emblemInside(cairo_t* cr, int f) {
    // Sky.
    cairo_pattern_t* sky = cairo_pattern_create_linear(0, kCy - kR, 0, kCy + kR);
    cairo_pattern_add_color_stop_rgb(sky, 0, palette::skyTop.r, palette::skyTop.g,
                                     palette::skyTop.b);
    cairo_pattern_add_color_stop_rgb(sky, 0.6, palette::skyHorizon.r, palette::skyHorizon.g,
                                     palette::skyHorizon.b);
    cairo_set_source(cr, sky);
    cairo_paint(cr);
    cairo_pattern_destroy(sky);
    // The sun rises from below the waves.
    const double sunY = kCy + 40 - 62 * easeOut((f - 6) / 34.0);
    cairo_arc(cr, kCx, sunY, 40, 0, 2 * kPi);
    cairo_pattern_t* sun = cairo_pattern_create_radial(kCx - 12, sunY - 12, 2, kCx, sunY, 40);
    cairo_pattern_add_color_stop_rgb(sun, 0, 1.0, 1.0, 0.85);
    cairo_pattern_add_color_stop_rgb(sun, 1, 1.0, 0.72, 0.20);
    cairo_set_source(cr, sun);
    cairo_fill(cr);
    cairo_pattern_destroy(sun);
    // Three bands of sea with wavy tops.
    const Rgb bands[3] = {palette::seaLight, rgb8(40, 130, 196), palette::seaDeep};
    // The bands are drawn top band first, each 24 px lower and covering the lower part of the
    // previous one. Each path starts below the bottom left, follows the wave across, and closes
    // through the bottom right.
    for (int b = 0; b < 3; ++b) {
        const double top = kCy + 24 + b * 24;
        cairo_move_to(cr, kCx - kR - 4, kCy + kR + 4);
        for (int x = -4; x <= 2 * kR + 8; x += 2) {
            const double px = kCx - kR + x;
            // Each band gets a phase offset of 1.7 rad, so the wave tops do not line up.
            cairo_line_to(cr, px, top + 4 * std::sin(x * 0.09 + b * 1.7));
        }
        cairo_line_to(cr, kCx + kR + 8, kCy + kR + 4);
        cairo_close_path(cr);
        setColour(cr, bands[b]);
        cairo_fill(cr);
    }
}

void rays(cairo_t* cr, int f) {
    // The rays stay hidden until frame 24 and reach full length by frame 40. After that they keep
    // turning 0.012 rad per frame.
    const double grow = easeOut((f - kRingDone) / 16.0);
    if (grow <= 0) {
        return;
    }
    const double turn = std::max(0, f - kRingDone) * 0.012;
    for (int i = 0; i < 14; ++i) {
        const double a = turn + i * 2 * kPi / 14;
        const double inner = kR + 10, outer = kR + 10 + 44 * grow;
        // Each ray is a thin triangle with its base 0.07 rad either side of the ray angle at
        // radius kR+10 and its point at the outer radius.
        cairo_move_to(cr, kCx + std::cos(a - 0.07) * inner, kCy + std::sin(a - 0.07) * inner);
        cairo_line_to(cr, kCx + std::cos(a) * outer, kCy + std::sin(a) * outer);
        cairo_line_to(cr, kCx + std::cos(a + 0.07) * inner, kCy + std::sin(a + 0.07) * inner);
        cairo_close_path(cr);
    }
    // All 14 triangles are filled in one call.
    setColour(cr, rgb8(255, 200, 70));
    cairo_fill(cr);
}

void name(cairo_t* cr, int f) {
    // Letters pop in one every other frame, overshooting a little as they land.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 40);
    cairo_text_extents_t all;
    cairo_text_extents(cr, kName, &all);
    // The whole string is centred by its total advance, then each letter moves x on by its own
    // advance.
    double x = kCx - all.x_advance / 2;
    const double baseline = 410;
    const std::string text = kName;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char letter[2] = {text[i], 0};
        cairo_text_extents_t ext;
        cairo_text_extents(cr, letter, &ext);
        // Letter i starts at frame 30+2i and settles at 35+2i. For example, index 16, the last of
        // the 17 characters, settles at frame 67. Spaces still advance x but are not drawn.
        const double t = (f - 30 - 2.0 * static_cast<double>(i)) / 5.0;
        if (t > 0 && text[i] != ' ') {
            // The sine term pushes the scale past 1 partway in. For example, t=0.5 gives 0.875 ×
            // 1.25, about 1.09.
            const double s = t >= 1 ? 1.0 : easeOut(t) * (1 + 0.25 * std::sin(t * kPi));
            const double cx = x + ext.x_advance / 2;
            cairo_save(cr);
            // Scaling about a point 14 px above the baseline, at the letter's centre, makes each
            // letter grow from its middle.
            cairo_translate(cr, cx, baseline - 14);
            cairo_scale(cr, s, s);
            cairo_move_to(cr, -ext.x_advance / 2, 14);
            cairo_text_path(cr, letter);
            // Restoring before the stroke keeps the 5 px line width from being scaled by s, while
            // the path keeps its scaled shape.
            cairo_restore(cr);
            cairo_set_line_width(cr, 5);
            cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
            setColour(cr, palette::ink);
            cairo_stroke_preserve(cr);
            // Indices 4 to 11, the middle word of kName, are yellow and the rest are cream.
            setColour(cr, i >= 4 && i < 12 ? palette::sunYellow : palette::cream);
            cairo_fill(cr);
        }
        x += ext.x_advance;
    }
}

std::vector<std::uint16_t> renderFrame(int f) {
    Canvas cv(kW, kH);
    cairo_t* cr = cv.cr();
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);

    // The emblem is revealed by a pie wipe that follows the ring.
    const double sweep = easeOut(f / static_cast<double>(kRingDone)) * 2 * kPi;
    // At frame 0 the sweep is zero, so there is no wedge, ring or emblem.
    if (sweep > 0.001) {
        cairo_save(cr);
        cairo_move_to(cr, kCx, kCy);
        cairo_arc(cr, kCx, kCy, kR + 1, -kPi / 2, -kPi / 2 + sweep);
        cairo_close_path(cr);
        cairo_clip(cr);
        emblemInside(cr, f);
        cairo_restore(cr);
        cairo_arc(cr, kCx, kCy, kR, -kPi / 2, -kPi / 2 + sweep);
        cairo_set_line_width(cr, 8);
        setColour(cr, palette::sunYellow);
        cairo_stroke(cr);
    }
    rays(cr, f);
    name(cr, f);

    // Iris out to black.
    if (f >= kIrisStart) {
        // The radius shrinks quadratically from 420. For example, frame 111 gives t=0.5 and a
        // radius of 105.
        const double t = clamp01((f - kIrisStart) / static_cast<double>(kFrames - 2 - kIrisStart));
        const double radius = 420 * (1 - t) * (1 - t);
        cairo_rectangle(cr, 0, 0, kW, kH);
        // The reversed circle inside the rectangle leaves a hole under nonzero winding, so only
        // the area outside the iris turns black. The circle is centred 60 px below the emblem.
        cairo_arc_negative(cr, kCx, kCy + 60, radius, 2 * kPi, 0);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_fill(cr);
    }

    // Pixels darker than kMinOpaque become pure black. Each pixel is then packed into one 16-bit
    // word for the encoder.
    const Image img = cv.toOpaque(true);
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kW) * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const std::uint8_t* p = img.at(x, y);
            pixels[static_cast<std::size_t>(y) * kW + x] = UanEncoder::pack555(p[0], p[1], p[2]);
        }
    }
    return pixels;
}

// A bright two-note bell: inharmonic partials with long decays, a fifth then the octave.
std::vector<double> chime() {
    using namespace synth;
    constexpr int kRate = 22050;
    // The buffer holds 2.2 s of mono samples at 22050 Hz.
    const int n = static_cast<int>(2.2 * kRate);
    std::vector<double> out(n);
    // Each partial is a pair of frequency ratio and amplitude.
    const double partials[][2] = {{1.0, 1.0}, {2.0, 0.5}, {2.76, 0.35}, {5.4, 0.15}, {8.9, 0.06}};
    // Each note is a pair of start time in seconds and frequency: MIDI 79 at 0 and MIDI 84 at 0.16
    // s.
    const double notes[][2] = {{0.0, midiToHz(79)}, {0.16, midiToHz(84)}};
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        double v = 0;
        for (const auto& note : notes) {
            const double nt = t - note[0];
            if (nt < 0) {
                continue;
            }
            for (const auto& p : partials) {
                v += p[1] * std::sin(kTwoPi * note[1] * p[0] * nt) *
                     pluck(nt, 0.002, 0.9 / (p[0] * 0.6 + 0.4));
            }
        }
        out[i] = v * gate(t, 2.2, 0.0005, 0.15);
    }
    return out;
}

}  // namespace

void makeIntro(AssetSet& set) {
    const std::string chimeName = "sfx/velmorachime.wav";
    // The chime is added to the set under this name first, and the encoder then loads it by the
    // same name.
    set.addSound(chimeName, toPcm(chime(), 22050, 1, 0.8));

    UanEncoder encoder(kW, kH, kPeriodMs);
    // The game clears the screen to black just before the animation starts.
    encoder.setBasePicture(std::vector<std::uint16_t>(static_cast<std::size_t>(kW) * kH, 0));
    const std::int32_t chimeIndex = encoder.loadSound(chimeName);
    for (int f = 0; f < kFrames; ++f) {
        // The play command is issued just before frame 24 is added.
        if (f == kRingDone) {
            encoder.playSound(chimeIndex, false);
        }
        encoder.addFrame(renderFrame(f));
    }
    set.addFile("gfx/velmora.uan", encoder.bytes());
}
