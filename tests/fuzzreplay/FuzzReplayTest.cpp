// Every saved fuzz input, replayed through the same entry a fuzz target runs: the corpus
// keeps the readers' covered paths exercised in every build, and each file under
// regressions/ once crashed a reader or tripped a sanitizer. An input passes by returning,
// refused or not; a fault ends the test binary (or trips the sanitizer build).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzEngine.h"
#include "fuzz/FuzzEntries.h"
#include "platform/headless/HeadlessPlatform.h"
#include "tests/support/Paths.h"

namespace fs = std::filesystem;

namespace {

struct Input {
    std::string target;
    fs::path file;
};

std::vector<Input> savedInputs() {
    std::vector<Input> inputs;
    for (const FuzzTarget& target : fuzzTargets()) {
        for (const char* kind : {"corpus", "regressions"}) {
            const fs::path dir = fs::path(CORVANA_FUZZ_DIR) / kind / target.name;
            if (!fs::is_directory(dir)) {
                continue;
            }
            for (const auto& entry : fs::directory_iterator(dir)) {
                if (entry.is_regular_file()) {
                    inputs.push_back({target.name, entry.path()});
                }
            }
        }
    }
    return inputs;
}

FuzzEntry entryFor(const std::string& name) {
    for (const FuzzTarget& target : fuzzTargets()) {
        if (name == target.name) {
            return target.run;
        }
    }
    return nullptr;
}

class FuzzReplay : public ::testing::TestWithParam<Input> {};

TEST_P(FuzzReplay, InputIsReadOrRefusedCleanly) {
    std::ifstream in(GetParam().file, std::ios::binary);
    ASSERT_TRUE(in) << GetParam().file;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    entryFor(GetParam().target)(bytes.data(), bytes.size());
}

std::string nameOf(const ::testing::TestParamInfo<Input>& info) {
    std::string name = info.param.target + "_" +
                       info.param.file.parent_path().parent_path().filename().string() + "_" +
                       info.param.file.filename().string();
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            c = '_';
        }
    }
    return name + "_" + std::to_string(info.index);
}

INSTANTIATE_TEST_SUITE_P(Saved, FuzzReplay, ::testing::ValuesIn(savedInputs()), nameOf);

// Animations once refused for a pause longer than a minute now play it as written: the
// harness has to end the input itself when its minute of virtual time is up.
TEST(FuzzReplaySet, LongPauseIsPlayedUntilTheHarnessEndsIt) {
    const fs::path file = fs::path(CORVANA_FUZZ_DIR) / "regressions" / "uan" / "uan-long-pause.uan";
    const std::vector<uint8_t> bytes = testpaths::readFixture(file.string());
    const int before = fuzzStops()->reports;
    entryFor("uan")(bytes.data(), bytes.size());
    EXPECT_EQ(fuzzStops()->reports, before + 1);
}

// Each target must have something to replay, or a renamed folder would pass silently.
TEST(FuzzReplaySet, EveryTargetHasACorpus) {
    for (const FuzzTarget& target : fuzzTargets()) {
        const fs::path dir = fs::path(CORVANA_FUZZ_DIR) / "corpus" / target.name;
        EXPECT_TRUE(fs::is_directory(dir) && !fs::is_empty(dir)) << dir;
    }
}

}  // namespace
