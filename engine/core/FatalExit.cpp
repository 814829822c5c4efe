/*
 * Keeps one process-wide fatal-exit handler: fatalExit calls it if set, then flushes stderr and
 * ends the process with _Exit(-1).
 */
#include "engine/core/FatalExit.h"

#include <cstdio>
#include <cstdlib>

namespace {
FatalExitHandler installedHandler = nullptr;
}

FatalExitHandler setFatalExitHandler(FatalExitHandler handler) {
    FatalExitHandler previous = installedHandler;
    installedHandler = handler;
    return previous;
}

void fatalExit() {
    if (installedHandler != nullptr) {
        installedHandler();
    }
    std::fflush(stderr);
    std::_Exit(-1);
}
