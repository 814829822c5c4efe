// The slots of the main form's `sounds`. Each side has its own copy of the seven effects a
// side plays, the left side's at the slot itself and the right side's at slot + 1, since a
// sound has a single voice; the last three are shared.
#pragma once

#include <cstdint>

enum class SoundSlot : int32_t {
    Engine = 0,        // a plane's engine, looping
    Explosion = 2,     // a hit
    Falling = 4,       // a shot-down plane, looping
    Whistle = 6,       // a falling bomb
    Splash = 8,        // a projectile entering the sea
    PlaneSplash = 10,  // a plane entering the sea
    Gun = 12,          // a plane's bullet
    CannonFire = 14,   // a cannon shot and the end screen's fireworks
    Beep = 15,         // the menu
    Music = 16,        // looping over the intro, the menu and the end screen
};
