// One entry point per asset family; each adds its files to the set under the game's names.
#pragma once

#include "tools/assets/AssetSet.h"

void makeScenery(AssetSet& set);      // sky, sea, island, plane shadow
void makePalms(AssetSet& set);        // palm tree and its fall
void makePlanes(AssetSet& set);       // 32 headings x 2 propeller frames
void makeCannon(AssetSet& set);       // 33 barrel angles
void makeProjectiles(AssetSet& set);  // bombs, cannonball and bullet, splash
void makeSparks(AssetSet& set);       // four rows of cooling particles
void makeInterface(AssetSet& set);    // fire gradient, arrows, status icons
void makeFont(AssetSet& set);         // the bitmap alphabet
void makeCards(AssetSet& set);        // wordmark, title picture, credit and closing cards
void makeSounds(AssetSet& set);       // effects
void makeMusic(AssetSet& set);        // the looping tune
void makeIntro(AssetSet& set);        // the studio logo animation and its chime
