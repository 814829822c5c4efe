// The data pack's directory and entry reads: the input is a whole pack file.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzPack(data, size);
    return 0;
}
