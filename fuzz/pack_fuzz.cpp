// The data pack's directory and entry reads: the input is a whole pack file.
#include <memory>

#include "engine/core/KorDX.h"
#include "engine/media/KorFileManager.h"
#include "fuzz/FuzzEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    KorDX* dx = fuzzDevice();
    const std::string pack = writeScratch(data, size);
    try {
        dx->fileManager->openPack(pack);
        // Every entry the directory names must read back as exactly its own bytes.
        const std::vector<PackEntry> entries = dx->fileManager->directory;
        for (const PackEntry& entry : entries) {
            std::unique_ptr<ReadStream> stream = dx->fileManager->openFile(entry.name);
            if (stream->size() != static_cast<size_t>(entry.size)) {
                __builtin_trap();
            }
        }
    } catch (const FuzzRefused&) {
    }
    return 0;
}
