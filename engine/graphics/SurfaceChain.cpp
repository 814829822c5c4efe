/*
 * Loads the numbered bitmaps base_0.bmp, base_1.bmp and so on into owned Surfaces until the first
 * missing number, then edits them as a group. getSurf is the checked way in: any index it is
 * given, including those setSequence computes, ends the program when it is outside the chain.
 * setSequence rewires the images' next pointers, which other code follows to animate, while
 * setAnchor and setHitScale forward to every image.
 */
#include "engine/graphics/SurfaceChain.h"

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"

SurfaceChain::SurfaceChain(KorDX* device, const std::string& baseName) : KorBase(device) {
    std::string name;
    int32_t n = 0;
    for (;;) {
        name = baseName + "_" + std::to_string(n) + ".bmp";
        if (!owner->fileManager->fileExists(name)) {
            break;
        }
        surfaces.push_back(std::make_unique<Surface>(owner, name));
        ++n;
    }
    // The count is logged before the empty check, so a set with no images still logs 0 before the
    // program ends.
    owner->log("[" + baseName + "] Loaded total of " + std::to_string(n) + " surfaces.");
    if (n == 0) {
        owner->fail("SurfaceChain::SurfaceChain()",
                    "Could not find any images (tried " + name + ")", -1);
    }
    count = n;
}

SurfaceChain::~SurfaceChain() {
    // Index order, as the images were made.
    for (auto& surface : surfaces) {
        surface.reset();
    }
}

Surface* SurfaceChain::getSurf(int32_t index) {
    if (index < 0 || index >= count) {
        owner->fail("SurfaceChain::getSurf()",
                    "Requested surface " + std::to_string(index) + ", only " +
                        std::to_string(count) + " present",
                    -1);
    }
    return surfaces[static_cast<size_t>(index)].get();
}

void SurfaceChain::setSequence(uint8_t kind, int32_t start, int32_t length) {
    if (length == -1) {
        length = count;
    }
    // 64-bit so that a huge length cannot wrap the end past the chain.
    int64_t end = static_cast<int64_t>(start) + length - 1;
    if (end > count - 1) {
        end = count - 1;
    }
    // Example with count 5, start 1 and length -1: length becomes 5, end 1+5-1 = 5 is cut to 4,
    // the loop links 1→2, 2→3 and 3→4, and image 4 is closed by kind.
    for (int32_t i = start; i < end; ++i) {
        getSurf(i)->next = getSurf(i + 1);
    }
    // A length of 0 or 1 leaves end at or below start, so no links are made and `start` itself is
    // closed; kind 2 then points it at itself.
    Surface* last = getSurf(start < end ? static_cast<int32_t>(end) : start);
    switch (kind) {
        case 0:
            last->next = nullptr;
            break;
        case 1:
            last->next = last;
            break;
        case 2:
            last->next = getSurf(start);
            break;
        default:
            break;
    }
}

void SurfaceChain::setAnchor(int32_t code) {
    for (auto& surface : surfaces) {
        surface->setAnchor(code);
    }
}

void SurfaceChain::setHitScale(double scale) {
    for (auto& surface : surfaces) {
        surface->hitScale = scale;
    }
}
