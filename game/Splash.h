// The splash where a projectile or a plane enters the sea: a sprite on the first splash
// image, which steps through the set once and then ends itself.
#pragma once

#include <cstdint>

class GameController;

// Adds a splash at world (x, y) to the match's splash list.
void addSplash(GameController& match, int32_t x, int32_t y);
// A bomb or cannonball of `side` enters the sea at (x, y): its splash, the side's splash
// sound panned there, and the side's bomb whistle stopped.
void splashProjectile(GameController& match, int32_t side, int32_t x, int32_t y);
