// Where tests find the build's own outputs and the fixture files kept in the checkout.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testpaths {

// The generated data pack of this build tree, and the build tree (where the programs and the
// pack are). Defined in kor_test_game only: a test that names them must wait for the pack.
std::string pack();
std::string binaryDir();
// The source tree.
std::string sourceDir();
// A fixture file below tests/data of the source tree, e.g. "bad-input/bmp/x.bmp".
std::string fixture(const std::string& relative);
// The bytes of a file the test depends on (a fixture, a saved fuzz input). A missing,
// unreadable or empty file throws std::runtime_error naming the path, so a test never goes
// on with nothing to test.
std::vector<uint8_t> readFixture(const std::string& path);
// "<prefix><suite>_<test>_<pid>.dat" in the temporary folder, for the running test.
std::string tempForThisTest(const std::string& prefix);

}  // namespace testpaths
