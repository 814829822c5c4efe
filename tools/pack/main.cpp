/*
 * Runs the pack tool with the process's arguments and standard streams.
 */
#include <iostream>

#include "tools/pack/PackTool.h"

int main(int argc, char** argv) {
    return runPackTool(argc, argv, std::cout, std::cerr);
}
