// Sounds out of the pack: the input is the bytes of one WAV entry.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzWav(data, size);
    return 0;
}
