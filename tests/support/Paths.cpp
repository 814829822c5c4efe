#include "tests/support/Paths.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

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
std::string fixture(const std::string& relative) {
    return sourceDir() + "/tests/data/" + relative;
}

std::vector<uint8_t> readFixture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("fixture file missing or unreadable: " + path);
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>()};
    if (in.bad()) {
        throw std::runtime_error("fixture file could not be read: " + path);
    }
    if (bytes.empty()) {
        throw std::runtime_error("fixture file is empty: " + path);
    }
    return bytes;
}

}  // namespace testpaths
