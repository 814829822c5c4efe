// What the display device throws at a frame, or at a step of a blocking wait, once something
// outside (a termination signal, the window system's close request) has asked the program to
// end. The application catches it at the top of its message loop, so every sequence in
// between unwinds and the usual shutdown follows: scene objects, asset lists, then the
// display device. It is deliberately not a std::exception: nothing on the way may mistake
// it for an error and report it.
#pragma once

struct StopRequested {
    int exitCode = 0;  // what the process returns: 0 for a close request, 128 + signal number
};
