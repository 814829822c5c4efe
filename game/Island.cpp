/*
 * Builds a side's island sprite from the form's one island picture.
 */
#include "game/Island.h"

#include "game/Unit1.h"
#include "game/World.h"

Island::Island(KorDX* device, int32_t ownSide)
    : Sprite(device, islandX(ownSide), kIslandY, Form1->islandImage), side(ownSide) {}
