// Network messages from the other program: decoded one by one and played through a session.
#include "fuzz/FuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzNetMessages(data, size);
    return 0;
}
