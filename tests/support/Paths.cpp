/*
 * Builds test file paths from the source directory compiled into the tests, reads fixture files
 * whole, and names temporary files after the running test. Reading throws rather than returning
 * what it has, so a missing, unreadable or empty fixture stops the test with the path in the
 * message.
 */
#include "tests/support/Paths.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace testpaths {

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
    // An empty file fails as well, so no test ever runs on zero bytes.
    if (bytes.empty()) {
        throw std::runtime_error("fixture file is empty: " + path);
    }
    return bytes;
}

std::string tempForThisTest(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two processes running the same test from sharing one file; this needs a
    // running test, or `info` is null.
    std::string name = prefix + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(::getpid()) + ".dat";
    for (char& c : name) {
        if (c == '/') {
            c = '_';  // parameterised tests have slashes in their names
        }
    }
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace testpaths
