// Small data packs written by a test: the pack layout the engine reads, under a file name of
// the running test's own in the temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testpack {

using Files = std::vector<std::pair<std::string, std::vector<uint8_t>>>;  // name, bytes

// int32 count, 88-byte entries (80-byte name, int32 offset, int32 size), then the files in
// the same order, all little-endian. Names longer than 79 bytes are cut.
void write(const std::string& path, const Files& files);

// "<prefix><suite>_<test>_<pid>.dat" in the temporary folder, for the running test.
std::string pathForThisTest(const std::string& prefix);

}  // namespace testpack
