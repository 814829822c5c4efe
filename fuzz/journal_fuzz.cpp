// Replay journals: the header, the poll stream and the digest stream.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzJournal(data, size);
    return 0;
}
