// Where tests find the build's own outputs and the fixture files kept in the checkout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpaths {

// The generated data pack of this build tree.
std::string pack();
// The build tree (where the game binary and the pack are).
std::string binaryDir();
// The source tree.
std::string sourceDir();
// A fixture file below tests/data of the source tree, e.g. "bad-input/bmp/x.bmp".
std::string fixture(const std::string& relative);
// The bytes of a file the test depends on (a fixture, a saved fuzz input). A missing,
// unreadable or empty file throws std::runtime_error naming the path, so a test never goes
// on with nothing to test.
std::vector<uint8_t> readFixture(const std::string& path);

}  // namespace testpaths
