#include "tests/support/Paths.h"

namespace testpaths {

std::string pack() {
    return CORVANA_PACK_PATH;
}
std::string binaryDir() {
    return CORVANA_BINARY_DIR;
}
std::string sourceDir() {
    return CORVANA_SOURCE_DIR;
}
std::string shared(const std::string& relative) {
    return std::string(CORVANA_SHARED_DIR) + "/" + relative;
}

}  // namespace testpaths
