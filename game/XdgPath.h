// Where the game keeps a file of its own, by the XDG base directories.
#pragma once

#include <string>

// `$variable/corvana/leaf` when the variable names an absolute folder, else
// `$HOME/homeFallback/corvana/leaf`; "" when neither is usable (a relative value is ignored,
// as the base directory rules ask).
std::string xdgPath(const char* variable, const char* homeFallback, const char* leaf);
