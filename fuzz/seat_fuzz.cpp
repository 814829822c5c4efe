// The text of a joiner's kept seat: read as a program started again reads it.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzSeatFile(data, size);
    return 0;
}
