// The game's angle unit, its two direction tables, the vector-to-angle function and the one
// source of chance. A direction is an integer in 256 steps per turn: 0 points up (-y), 64
// right (+x), 128 down (+y), 192 left (-x); values grow clockwise on the screen.
#pragma once

#include <cstdint>

// Unit vectors for the 256 directions: (dirX[d], dirY[d]) = cos and -sin of
// 1.5705 - d * 6.282 / 256. The two constants stand for pi/2 and 2 pi on purpose: the tables
// are not symmetric to the last digit, and the aiming of every unit was tuned against
// exactly these values. Constants, so that every machine has the same digits.
extern const double dirX[256];
extern const double dirY[256];

// The direction 0..255 of the vector (dx, dy). Any |dx| < 1 counts as vertical: down when
// dy >= 0 (so a zero vector is "down"), up otherwise.
int32_t direction(double dx, double dy);

// 0..n-1 from the game's generator (gameRandom, the sequence of glibc's rand); 0 for n == 0
// without dividing. The shell seeds
// the generator once at start; fireworks, explosions and the computer's aim draw from it in
// an order the game relies on.
int32_t random(int32_t n);
