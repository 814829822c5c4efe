// Where --record writes: a new file, or over a replay when asked, and only once the game has
// started; never over the data pack or any other file; and a recording the disk cannot take
// keeps what it holds and tells the player so.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/replay/Journal.h"
#include "game/Replays.h"
#include "tests/game/ReplayFixture.h"
#include "tests/support/Paths.h"

namespace {

namespace fs = std::filesystem;
using replaytest::kExitNoThenYes;
using replaytest::Machine;

std::vector<uint8_t> contents(const fs::path& path) {
    return testpaths::readFixture(path.string());
}

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

class RecordTargetTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousDir_ = fs::current_path();
        fs::current_path(testpaths::binaryDir());
        std::string error;
        ASSERT_TRUE(journal::digestFile(replays::kPackPath, packDigest_, error)) << error;
        folder_ = fs::temp_directory_path() / ("corvana-record-test-" + std::to_string(getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        fs::current_path(previousDir_);
        fs::remove_all(folder_);
    }

    int record(const fs::path& target, uint32_t seed, bool replace, Machine& machine) {
        return replays::record(machine.parts.platform, target.string(), seed, packDigest_, "test",
                               replace);
    }
    int record(const fs::path& target, uint32_t seed, bool replace) {
        Machine machine(kExitNoThenYes);
        return record(target, seed, replace, machine);
    }
    replays::Outcome verify(const std::vector<uint8_t>& bytes) {
        Machine machine;
        return replays::play(machine.parts.platform, bytes, packDigest_);
    }

    fs::path previousDir_;
    fs::path folder_;
    uint64_t packDigest_ = 0;
};

TEST_F(RecordTargetTest, NeitherTheDataPackNorAnyOtherFileIsWrittenOver) {
    fs::copy_file(replays::kPackPath, folder_ / "Corvana.dat");
    {
        FILE* notes = std::fopen((folder_ / "notes.txt").c_str(), "w");
        ASSERT_NE(notes, nullptr);
        std::fputs("not a replay\n", notes);
        std::fclose(notes);
    }
    fs::create_directory(folder_ / "folder");
    const auto before = listing(folder_);
    for (const char* name : {"Corvana.dat", "notes.txt", "folder"}) {
        for (bool replace : {false, true}) {
            SCOPED_TRACE(std::string(name) + (replace ? " with replace" : ""));
            const fs::path target = folder_ / name;
            const auto bytes =
                fs::is_regular_file(target) ? contents(target) : std::vector<uint8_t>{};
            testing::internal::CaptureStderr();
            EXPECT_EQ(record(target, 3, replace), 2);
            const std::string said = testing::internal::GetCapturedStderr();
            EXPECT_NE(said.find(std::string(name) + " is not a replay"), std::string::npos) << said;
            if (fs::is_regular_file(target)) {
                EXPECT_TRUE(contents(target) == bytes);
            }
            EXPECT_EQ(listing(folder_), before);
        }
    }
}

TEST_F(RecordTargetTest, AnExistingReplayIsReplacedOnlyWhenAsked) {
    const fs::path target = folder_ / "run.cvr";
    ASSERT_EQ(record(target, 10, false), 0);
    const auto first = contents(target);
    ASSERT_EQ(verify(first).code, 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(record(target, 11, false), 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("already holds a replay; --force replaces it"), std::string::npos) << said;
    EXPECT_TRUE(contents(target) == first);

    EXPECT_EQ(record(target, 11, true), 0);
    const auto second = contents(target);
    EXPECT_FALSE(second == first);
    EXPECT_EQ(verify(second).code, 0);
    EXPECT_EQ(listing(folder_), std::set<std::string>{"run.cvr"});
}

// A start that fails before the game's first poll leaves the replay there as it was, and
// nothing beside it, although the fatal path ends the process at once: no data pack where the
// game looks for it, or a damaged one.
TEST_F(RecordTargetTest, AFailedStartLeavesTheTargetUntouched) {
    const fs::path target = folder_ / "run.cvr";
    ASSERT_EQ(record(target, 20, false), 0);
    const auto kept = contents(target);
    const fs::path gameFolder = folder_ / "game";
    fs::create_directory(gameFolder);
    for (bool damagedPack : {false, true}) {
        SCOPED_TRACE(damagedPack ? "damaged pack" : "no pack");
        if (damagedPack) {
            FILE* pack = std::fopen((gameFolder / "Corvana.dat").c_str(), "wb");
            ASSERT_NE(pack, nullptr);
            std::fputs("CV", pack);
            std::fclose(pack);
        }
        EXPECT_EXIT(
            {
                fs::current_path(gameFolder);
                Machine machine(kExitNoThenYes);
                record(target, 22, true, machine);
            },
            testing::ExitedWithCode(255), "Corvana.dat");
        EXPECT_TRUE(contents(target) == kept);
        EXPECT_EQ(listing(folder_), (std::set<std::string>{"game", "run.cvr"}));
    }
}

// A disk that fills in the middle of the run: the replay keeps what it holds, reads as ending
// early there, and the player sees a message; the game plays on to its end.
TEST_F(RecordTargetTest, AFullDiskKeepsWhatWasWrittenAndSaysSo) {
    const fs::path disk = folder_ / "disk";
    fs::create_directory(disk);
    // One page: the header and the first frames fit, the whole run does not.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4k") != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (" << std::strerror(errno)
                     << "); CI runs as root";
    }
    struct Unmount {
        const fs::path& at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{disk};
    // The run of kExitNoThenYes with a long wait in the menu before Escape: some 10 KB.
    std::vector<replaytest::Tap> taps;
    for (const auto& tap : kExitNoThenYes) {
        taps.push_back({tap.atMs + (tap.atMs >= 9000 ? 30000 : 0), tap.code});
    }
    Machine machine(taps);
    const fs::path target = disk / "run.cvr";
    EXPECT_EQ(record(target, 30, false, machine), 0);
    const auto& messages = machine.parts.dialog->messages;
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_NE(messages[0].text.find("The replay " + target.string() + " could not be written ("),
              std::string::npos)
        << messages[0].text;
    EXPECT_NE(messages[0].text.find("it keeps the run as far as it was written"), std::string::npos)
        << messages[0].text;

    const auto bytes = contents(target);
    EXPECT_GT(bytes.size(), 1000U);
    EXPECT_LE(bytes.size(), 4096U);
    const auto outcome = verify(bytes);
    EXPECT_EQ(outcome.code, 2) << outcome.line;
    EXPECT_NE(outcome.line.find("replay ended early after"), std::string::npos) << outcome.line;
}

}  // namespace
