// Lets a test watch the fatal path without dying: while an UnwindOnFatal lives, the last
// step of fail() throws FatalUnwound instead of ending the process. The dialog has been shown
// (and recorded by the headless dialog) by then. Death tests remain the check of the real
// exit code.
#pragma once

#include <stdexcept>

#include "engine/core/FatalExit.h"

struct FatalUnwound : std::runtime_error {
    FatalUnwound() : std::runtime_error("fatal exit") {}
};

class UnwindOnFatal {
public:
    UnwindOnFatal() : previous_(setFatalExitHandler([] { throw FatalUnwound(); })) {}
    ~UnwindOnFatal() { setFatalExitHandler(previous_); }
    UnwindOnFatal(const UnwindOnFatal&) = delete;
    UnwindOnFatal& operator=(const UnwindOnFatal&) = delete;

private:
    FatalExitHandler previous_;
};
