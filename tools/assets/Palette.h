// The colours the whole pack shares, so the families stay one cheerful style.
#pragma once

#include "tools/assets/Image.h"

namespace palette {

constexpr Rgb ink = rgb8(28, 36, 78);  // outlines: deep navy, never black
constexpr Rgb white = rgb8(255, 255, 255);
constexpr Rgb cream = rgb8(255, 246, 214);
constexpr Rgb sunYellow = rgb8(255, 214, 64);
constexpr Rgb orange = rgb8(255, 146, 40);
constexpr Rgb coral = rgb8(240, 80, 64);
constexpr Rgb red = rgb8(214, 48, 48);
constexpr Rgb skyTop = rgb8(72, 152, 232);
constexpr Rgb skyHorizon = rgb8(200, 232, 252);
constexpr Rgb seaLight = rgb8(64, 178, 214);
constexpr Rgb seaDeep = rgb8(20, 74, 148);
constexpr Rgb foam = rgb8(236, 250, 255);
constexpr Rgb sand = rgb8(246, 218, 146);
constexpr Rgb sandShade = rgb8(214, 170, 96);
constexpr Rgb leaf = rgb8(72, 178, 64);
constexpr Rgb leafDark = rgb8(34, 118, 50);
constexpr Rgb trunk = rgb8(160, 104, 52);
constexpr Rgb trunkDark = rgb8(112, 68, 36);
constexpr Rgb steel = rgb8(120, 132, 150);
constexpr Rgb steelDark = rgb8(70, 80, 100);
constexpr Rgb olive = rgb8(110, 140, 70);

}  // namespace palette

// Direction in 256 steps per turn (0 up, 64 right, 128 down, 192 left) as a cairo rotation of
// a shape drawn pointing right.
inline double rotationFor(double direction) {
    return direction * 2.0 * 3.14159265358979323846 / 256.0 - 3.14159265358979323846 / 2.0;
}
