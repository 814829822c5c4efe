// The computer's gunner. It aims where the opponent will be if it keeps its course, keeps
// the power at the top, and fires far more often while the opponent is firing. Like the
// pilot it only presses the side's keys for this frame.
#include <cmath>
#include <limits>

#include "engine/core/KorDX.h"
#include "engine/media/KorInput.h"
#include "game/Angles.h"
#include "game/Cannon.h"
#include "game/ComputerKeys.h"
#include "game/ComputerStyle.h"

namespace {

constexpr double kTopPower = 20.0;

}  // namespace

using computer::press;
using computer::truncToInt;

void Cannon::think() {
    const Vehicle* other = opponent();
    if (other == nullptr || other->state == State::Sunk) {
        return;
    }
    const computer::GunnerStyle style = computer::gunnerStyle(level());
    const double ox = other->posX;
    const double oy = other->posY;
    const double os = other->speed;
    const int32_t oh = other->heading;
    KorInput* input = owner->input.get();

    if (owner->frameCount % style.reactionFrames == 0) {
        // Lead the target by the time a ball would need on a straight line; gravity is left
        // out, which makes the gunner shoot a little low at long range.
        double ax = ox;
        double ay = oy;
        for (int32_t step = 0; step < style.leadSteps; ++step) {
            const double t =
                std::sqrt((ax - posX) * (ax - posX) + (ay - posY) * (ay - posY)) / speed;
            ax = t * dirX[oh] * os + ox;
            ay = t * dirY[oh] * os + oy;
        }
        int32_t px = truncToInt(ax);
        int32_t py = truncToInt(ay);
        if (style.aimError > 0) {
            px = truncToInt(px + random(2 * style.aimError + 1) - style.aimError);
            py = truncToInt(py + random(2 * style.aimError + 1) - style.aimError);
        }
        wantedHeading = direction(px - posX, py - posY);
    }

    // The barrel lives in the upper half circle, so compare across 0 (up), never across 128.
    if (heading < 128 && wantedHeading > 128) {
        wantedHeading -= 256;
    }
    if (heading > 128 && wantedHeading < 128) {
        wantedHeading += 256;
    }

    const bool onTarget = std::abs(heading - wantedHeading) < style.turnTolerance;
    if (!onTarget) {
        if (heading < wantedHeading) {
            press(input, firstKey(side, TurnRight));
        }
        if (heading > wantedHeading) {
            press(input, firstKey(side, TurnLeft));
        }
    }

    if (owner->frameCount % 4 == 0 && speed < kTopPower) {
        press(input, firstKey(side, Up));
    }

    // Answer fire with fire: the opponent's fire key as it stands now, which includes a
    // press the computer made for the other side earlier in this frame.
    const bool opponentFiring = input->keyDown(firstKey(1 - side, Fire));
    if (style.onlyOnTarget && !onTarget) {
        return;
    }
    const int32_t r = random(opponentFiring ? style.fireOddsAnswering : style.fireOddsQuiet);
    if (r == 0) {
        press(input, firstKey(side, Fire));
    }
}
