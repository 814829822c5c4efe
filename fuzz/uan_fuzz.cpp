// Animations: the input is one ".uan" file, played on the headless back end.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzAnimation(data, size);
    return 0;
}
