// The build's own outputs, for the tests that wait for them (kor_test_game).
#include "tests/support/Paths.h"

namespace testpaths {

std::string pack() {
    return CORVANA_PACK_PATH;
}
std::string binaryDir() {
    return CORVANA_BINARY_DIR;
}

}  // namespace testpaths
