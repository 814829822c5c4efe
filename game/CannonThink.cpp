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
    const double ox = other->posX;
    const double oy = other->posY;
    const double os = other->speed;
    const int32_t oh = other->heading;
    KorInput* input = owner->input.get();

    // Lead the target by the time a ball would need on a straight line; gravity is left out,
    // which makes the gunner shoot a little low at long range.
    const double t = std::sqrt((ox - posX) * (ox - posX) + (oy - posY) * (oy - posY)) / speed;
    const int32_t px = truncToInt(t * dirX[oh] * os + ox);
    const int32_t py = truncToInt(t * dirY[oh] * os + oy);

    // The barrel lives in the upper half circle, so compare across 0 (up), never across 128.
    wantedHeading = direction(px - posX, py - posY);
    if (heading < 128 && wantedHeading > 128) {
        wantedHeading -= 256;
    }
    if (heading > 128 && wantedHeading < 128) {
        wantedHeading += 256;
    }

    if (std::abs(heading - wantedHeading) >= 4) {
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
    const int32_t r = opponentFiring ? random(3) : random(20);
    if (r == 0) {
        press(input, firstKey(side, Fire));
    }
}
