// The last step of the fatal path: ending the process. The shipped program exits at once
// with code -1 and runs no destructors (devices and surfaces are left to the system). A
// harness that must survive a fatal error (a fuzzer feeding damaged packs, for one) installs
// its own handler, which must not return: it unwinds to the harness instead.
#pragma once

using FatalExitHandler = void (*)();

// Installs `handler` (null: the default, exit code -1) and returns the one before it.
FatalExitHandler setFatalExitHandler(FatalExitHandler handler);

// Runs the installed handler; if it returns, or none is installed, the process ends with
// exit code -1 and no destructors.
[[noreturn]] void fatalExit();
