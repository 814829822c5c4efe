/*
 * Writes a small pack in the engine's layout from an in-memory list of names and bytes, and names
 * a per-test scratch file under the temporary folder.
 */
#include "tests/support/TestPack.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace testpack {

void write(const std::string& path, const Files& files) {
    std::vector<uint8_t> out;
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
    };
    put32(static_cast<uint32_t>(files.size()));
    // Data begins after the count and all 88-byte records, e.g. 4 + 88 * 3 = 268 for three files.
    auto offset = static_cast<uint32_t>(4 + 88 * files.size());
    for (const auto& [name, bytes] : files) {
        char entry[80] = {};
        // At most 79 bytes are copied into the zeroed 80-byte field, so every written name ends in
        // a NUL.
        name.copy(entry, 79);
        out.insert(out.end(), entry, entry + 80);
        put32(offset);
        put32(static_cast<uint32_t>(bytes.size()));
        offset += static_cast<uint32_t>(bytes.size());
    }
    for (const auto& file : files) {
        out.insert(out.end(), file.second.begin(), file.second.end());
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

std::string pathForThisTest(const std::string& prefix) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The pid in the name keeps runs of the same test in separate processes from sharing one file.
    std::string name = prefix + info->test_suite_name() + "_" + info->name() + "_" +
                       std::to_string(::getpid()) + ".dat";
    for (char& c : name) {
        if (c == '/') {
            c = '_';  // parameterised tests have slashes in their names
        }
    }
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace testpack
