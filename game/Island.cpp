#include "game/Island.h"

#include "game/Unit1.h"

Island::Island(KorDX* device, int32_t ownSide)
    : Sprite(device, 320 + 1000 * ownSide, 360, Form1->islandImage), side(ownSide) {}
