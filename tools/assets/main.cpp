// Draws, synthesises and packs every asset of the game.
// Usage: corvana-assets PACK [CONTACT_SHEET.png [ICON.png]]

#include <cstdio>
#include <string>

#include "tools/assets/ContactSheet.h"
#include "tools/assets/Families.h"
#include "tools/assets/Icon.h"
#include "tools/packfile/PackFile.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: corvana-assets PACK [CONTACT_SHEET.png [ICON.png]]\n");
        return 2;
    }
    AssetSet set;
    makeInterface(set);
    makeFont(set);
    makeScenery(set);
    makePalms(set);
    makePlanes(set);
    makeCannon(set);
    makeProjectiles(set);
    makeSparks(set);
    makeCards(set);
    makeSounds(set);
    makeMusic(set);
    makeIntro(set);

    std::string error;
    const auto entries = set.sortedEntries();
    if (!packfile::writePack(argv[1], entries, error)) {
        std::fprintf(stderr, "corvana-assets: %s\n", error.c_str());
        return 1;
    }
    if (argc >= 3 && !writeContactSheet(set, argv[2], error)) {
        std::fprintf(stderr, "corvana-assets: %s\n", error.c_str());
        return 1;
    }
    // The desktop icon, for installing; it is not part of the pack.
    if (argc == 4 && !writeIcon(argv[3], 128, error)) {
        std::fprintf(stderr, "corvana-assets: %s\n", error.c_str());
        return 1;
    }
    std::printf("corvana-assets: %zu files written to %s\n", entries.size(), argv[1]);
    return 0;
}
