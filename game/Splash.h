// The splash where a projectile or a plane enters the sea: a sprite on the first splash
// image, which steps through the set once and then ends itself.
#pragma once

#include <cstdint>

class KorDX;

// Adds a splash at world (x, y) to the running match's splash list.
void addSplash(KorDX* owner, int32_t x, int32_t y);
