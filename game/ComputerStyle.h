// How the levels of the computer player differ. Every level presses the same keys and flies
// the same plane; they differ in how soon they react, how well they aim and what they shoot
// at. The normal level's values are the design's player, drawing from the random stream in
// exactly the design's order, so normal matches and their journals stay as they were.
#pragma once

#include <cstdint>

#include "game/MatchSettings.h"

namespace computer {

struct PilotStyle {
    // Steer when the heading is this many steps (of 256) off the wanted one.
    int32_t turnTolerance;
    // Odds (1 in n) of firing when on course in a chase; 0 never.
    int32_t aimedFireOdds;
    // Odds of firing off course, while chasing and while roaming; 0 never.
    int32_t looseFireOddsChasing;
    int32_t looseFireOddsRoaming;
    // Largest error, in pixels each way, of the chase's aim point; drawn when it is chosen.
    int32_t aimError;
    // Aims where the opponent will be when a bomb dropped now comes down there.
    bool leadTarget;
    // A new course is chosen only every this many frames; between, the old one is kept.
    int32_t reactionFrames;
    // Against a cannon, flies over the opponent's standing palm trees and drops a bomb only
    // where it will fall on one, instead of going for the cannon.
    bool bombPalms;
};

struct GunnerStyle {
    int32_t turnTolerance;
    // 0: at the opponent; 1: ahead by a ball's straight flight time; 2: that, refined once
    // for where the opponent will then be.
    int32_t leadSteps;
    int32_t aimError;
    // Odds of firing while the opponent fires, and while it does not.
    int32_t fireOddsAnswering;
    int32_t fireOddsQuiet;
    // Fires only while the barrel is on the aim point.
    bool onlyOnTarget;
    int32_t reactionFrames;
};

inline PilotStyle pilotStyle(ComputerLevel level) {
    switch (level) {
        case ComputerLevel::Easy:
            return {12, 8, 24, 90, 150, false, 10, false};
        case ComputerLevel::Hard:
            return {2, 1, 8, 30, 0, true, 1, true};
        case ComputerLevel::Normal:
            break;
    }
    return {4, 3, 8, 30, 0, false, 1, false};
}

inline GunnerStyle gunnerStyle(ComputerLevel level) {
    switch (level) {
        case ComputerLevel::Easy:
            return {12, 0, 100, 6, 40, false, 10};
        case ComputerLevel::Hard:
            return {3, 2, 0, 2, 10, false, 1};
        case ComputerLevel::Normal:
            break;
    }
    return {4, 1, 0, 3, 20, false, 1};
}

}  // namespace computer
