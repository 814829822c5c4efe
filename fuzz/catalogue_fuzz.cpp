// The whole asset catalogue: the input is an entry name, a NUL and that entry's new bytes.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzCatalogue(data, size);
    return 0;
}
