// Rendezvous datagrams from strangers: decoded, and handed to the match server and a client.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzRendezvous(data, size);
    return 0;
}
