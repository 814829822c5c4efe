// Images out of the pack: the input is the bytes of one BMP entry, loaded onto a surface
// the way every image of the game is.
#include <cstring>
#include <string>

#include "engine/core/KorDX.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "fuzz/FuzzEngine.h"

namespace {

void putLe32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string pack;
    putLe32(pack, 1);
    std::string name = "gfx/fuzz.bmp";
    name.resize(80, '\0');
    pack += name;
    putLe32(pack, 4 + 88);
    putLe32(pack, static_cast<uint32_t>(size));
    pack.append(reinterpret_cast<const char*>(data), size);

    KorDX* dx = fuzzDevice();
    const std::string path =
        writeScratch(reinterpret_cast<const uint8_t*>(pack.data()), pack.size());
    try {
        dx->fileManager->openPack(path);
        Surface image(dx, "gfx/fuzz.bmp");
        image.blit(dx->backBuffer, 320, 240, nullptr, nullptr, 1.0);
    } catch (const FuzzRefused&) {
    }
    return 0;
}
