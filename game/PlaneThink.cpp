// The computer's pilot. It never moves the plane: it only presses the side's keys for this
// frame, so the plane then obeys them with the same turns, speeds and energy costs as a human.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/KorDX.h"
#include "engine/media/KorInput.h"
#include "game/Angles.h"
#include "game/ComputerKeys.h"
#include "game/ComputerStyle.h"
#include "game/GameController.h"
#include "game/Palm.h"
#include "game/Plane.h"
#include "game/Player.h"
#include "game/World.h"

namespace {

// How many frames ahead the pilot looks for the sea along its present course.
constexpr double kSeaLookAhead = 10.0;
// Closer than this (sum of the axis distances) the chase gives way to roaming.
constexpr int64_t kCloseEnough = 50;
// A shot's speed for a leading pilot's estimate of its flight time, in pixels a frame.
constexpr double kShotSpeed = 20.0;

// How high over a palm tree a bombing pilot passes.
constexpr int32_t kBombingHeight = 100;
// How far (pixels) from a tree's foot a falling bomb may come down and still be let go.
constexpr double kBombTolerance = 12.0;
// The most frames a predicted bomb is followed.
constexpr int32_t kBombFrames = 300;

// The first of `player`'s palm trees still standing, or null.
const Palm* standingPalm(const Player& player) {
    const int32_t n = player.palmCount();
    for (int32_t i = 0; i < n; ++i) {
        const Palm* palm = player.palms[i].get();
        if (palm != nullptr && !palm->destroyed) {
            return palm;
        }
    }
    return nullptr;
}

// Where a bomb dropped now comes down to the height `groundY`: it leaves with the plane's
// whole-number speed along its heading and falls as Bomb::update moves it.
double bombImpactX(double x, double y, int32_t heading, double speed, double groundY) {
    const auto whole = static_cast<int32_t>(speed);
    const double vx = whole * dirX[heading];
    double vy = whole * dirY[heading];
    for (int32_t frame = 0; frame < kBombFrames && y < groundY; ++frame) {
        vy += 0.25;
        x += vx;
        y += vy;
    }
    return x;
}

// One in `odds`, drawn only when there are odds at all.
bool chance(int32_t odds) {
    return odds > 0 && random(odds) == 0;
}

}  // namespace

using computer::press;
using computer::truncToInt;

void Plane::think() {
    const Vehicle* other = opponent();
    if (other == nullptr) {
        return;
    }
    const computer::PilotStyle style = computer::pilotStyle(level());
    double ox = other->posX;
    double oy = other->posY;
    // Only a plane moves: a cannon's heading and speed are its barrel and its power.
    if (style.leadTarget && other->state != State::Sunk && dynamic_cast<const Plane*>(other)) {
        const double t = std::hypot(ox - posX, oy - posY) / kShotSpeed;
        ox += t * dirX[other->heading] * other->speed;
        oy += t * dirY[other->heading] * other->speed;
    }
    KorInput* input = owner->input.get();
    const bool reacting = owner->frameCount % style.reactionFrames == 0;

    // Alternate between chasing the opponent and roaming to a random point near it. The
    // draws go x, y, then the length of the spell.
    aimTimer -= 1;
    if (aimTimer <= 0) {
        chasing = !chasing;
        const int32_t rx = random(1000);
        aimX = truncToInt(rx + ox - 500);
        const int32_t ry = random(1000);
        aimY = truncToInt(ry + oy - 500);
        aimTimer = random(100) + 20;
    }

    if (chasing && reacting) {
        aimX = truncToInt(ox);
        aimY = truncToInt(oy);
        if (style.aimError > 0) {
            aimX = truncToInt(aimX + random(2 * style.aimError + 1) - style.aimError);
            aimY = truncToInt(aimY + random(2 * style.aimError + 1) - style.aimError);
        }
        const int64_t dx = std::llabs(truncToInt(aimX - posX));
        const int64_t dy = std::llabs(truncToInt(aimY - posY));
        if (dx + dy < kCloseEnough) {
            aimTimer = 0;  // too close to hit anything: roam from the next frame
        }
    }

    const Palm* palm = nullptr;
    if (style.bombPalms && dynamic_cast<const Plane*>(other) == nullptr) {
        palm = standingPalm(*match_.players[1 - side]);
    }
    if (palm != nullptr) {
        chasing = true;
        aimTimer = std::max(aimTimer, 2);  // no roaming while there is a tree to bomb
        aimX = palm->x;
        aimY = palm->y - kBombingHeight;
    }

    // Runs after the chase step, so a target near the water never drags the plane in; a
    // sunk opponent leaves nothing to chase, and the plane climbs away.
    if (speed * dirY[heading] * kSeaLookAhead + posY > kSeaLine || other->state == State::Sunk) {
        chasing = false;
        aimY = 120 - random(500);
    }

    // Steer the short way round.
    if (reacting) {
        wantedHeading = direction(aimX - posX, aimY - posY);
    }
    if (heading - wantedHeading > 128) {
        wantedHeading += 256;
    }
    if (heading - wantedHeading < -128) {
        wantedHeading -= 256;
    }

    if (palm != nullptr) {
        if (energy >= 20 && isVisible() &&
            std::abs(bombImpactX(posX, posY, heading, speed, palm->y) - palm->x) < kBombTolerance) {
            press(input, firstKey(side, Fire));
        }
        if (std::abs(heading - wantedHeading) >= style.turnTolerance) {
            press(input, firstKey(side, heading < wantedHeading ? TurnRight : TurnLeft));
        }
        if (owner->frameCount % 4 == 0) {
            press(input, firstKey(side, Up));
        }
        return;
    }

    if (std::abs(heading - wantedHeading) >= style.turnTolerance) {
        if (heading < wantedHeading) {
            press(input, firstKey(side, TurnRight));
        }
        if (heading > wantedHeading) {
            press(input, firstKey(side, TurnLeft));
        }
    } else if (chasing && chance(style.aimedFireOdds) && isVisible()) {
        press(input, firstKey(side, Fire));
    }

    // Accelerating every fourth frame is enough to keep full speed.
    if (owner->frameCount % 4 == 0) {
        press(input, firstKey(side, Up));
    }

    if (chance(chasing ? style.looseFireOddsChasing : style.looseFireOddsRoaming) && isVisible()) {
        press(input, firstKey(side, Fire));
    }
}
