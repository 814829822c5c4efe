// Images out of the pack: the input is the bytes of one BMP entry.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzPackImage(data, size);
    return 0;
}
