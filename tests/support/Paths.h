// Where tests find the build's own outputs and the shared regression inputs.
#pragma once

#include <string>

namespace testpaths {

// The generated data pack of this build tree.
std::string pack();
// The build tree (where the game binary and the pack are).
std::string binaryDir();
// The source tree.
std::string sourceDir();
// A file below the shared folder beside the checkout, e.g. "bad-input/bmp/x.bmp".
std::string shared(const std::string& relative);

}  // namespace testpaths
