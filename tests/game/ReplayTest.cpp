#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FrameTimer.h"
#include "engine/media/KeyCodes.h"
#include "engine/replay/Journal.h"
#include "game/Replays.h"
#include "platform/headless/HeadlessAudio.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/SdlPlatform.h"
#include "tests/support/Paths.h"

namespace {

struct Tap {
    int64_t atMs;
    uint8_t code;
};

// A whole headless machine as --verify builds it, its keyboard playing `taps` (each key held
// for 100 virtual ms).
// Stands for a game that never ends: the run is cut after this much virtual time.
struct RanTooLong {};

class BoundedKeyboard final : public platform::Keyboard {
public:
    BoundedKeyboard(std::unique_ptr<platform::Keyboard> inner, const platform::HeadlessClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    bool read(uint8_t state[256]) override {
        if (clock_.elapsedMs() > kLimitMs) {
            throw RanTooLong{};
        }
        return inner_->read(state);
    }
    static constexpr int64_t kLimitMs = 60LL * 1000;

private:
    std::unique_ptr<platform::Keyboard> inner_;
    const platform::HeadlessClock& clock_;
};

struct Machine {
    explicit Machine(const std::vector<Tap>& taps = {}) : parts(platform::makeHeadlessParts()) {
        parts.clock->recordSleeps = false;
        parts.platform.audio = std::make_unique<platform::HeadlessAudio>();
        parts.platform.images = platform::makeSdlImageDecoder();
        parts.platform.text = platform::makeSdlTextRasterizer();
        for (const Tap& tap : taps) {
            parts.keyboard->scheduleKey(tap.atMs, tap.code, true);
            parts.keyboard->scheduleKey(tap.atMs + 100, tap.code, false);
        }
        parts.platform.keyboard =
            std::make_unique<BoundedKeyboard>(std::move(parts.platform.keyboard), *parts.clock);
        previous = PerformanceClock::source();
        PerformanceClock::install(parts.clock);
    }
    ~Machine() { PerformanceClock::install(previous); }
    platform::HeadlessPlatform parts;
    platform::Clock* previous;
};

class ReplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game reads its pack from the working directory, as installed.
        previousDir_ = std::filesystem::current_path();
        std::filesystem::current_path(CORVANA_BINARY_DIR);
        std::string error;
        ASSERT_TRUE(journal::digestFile(replays::kPackPath, packDigest_, error)) << error;
        path_ = std::filesystem::temp_directory_path() /
                ("corvana-replay-test-" + std::to_string(getpid()));
    }
    void TearDown() override {
        std::filesystem::remove(path_);
        std::filesystem::current_path(previousDir_);
    }

    std::vector<uint8_t> record(const std::vector<Tap>& taps, uint32_t seed) {
        Machine machine(taps);
        EXPECT_EQ(
            replays::record(machine.parts.platform, path_.string(), seed, packDigest_, "test"), 0);
        std::vector<uint8_t> bytes;
        std::string error;
        EXPECT_TRUE(replays::loadJournal(path_.string(), bytes, error)) << error;
        return bytes;
    }

    replays::Outcome verify(const std::vector<uint8_t>& bytes) {
        Machine machine;
        return replays::play(machine.parts.platform, bytes, packDigest_);
    }

    std::filesystem::path previousDir_;
    std::filesystem::path path_;
    uint64_t packDigest_ = 0;
};

// Through the intro with Escape (the menu comes at about 7 s), the exit question answered no
// and then yes, both closing pictures passed with a key.
const std::vector<Tap> kExitNoThenYes = {
    {1000, DIK_ESCAPE}, {3000, DIK_ESCAPE}, {5000, DIK_ESCAPE},  {7000, DIK_ESCAPE},
    {9000, DIK_ESCAPE}, {10000, DIK_N},     {11000, DIK_ESCAPE}, {12000, DIK_Y},
    {13000, DIK_SPACE}, {14000, DIK_SPACE},
};

TEST_F(ReplayTest, RecordedRunVerifies) {
    const auto bytes = record(kExitNoThenYes, 1234);
    const auto outcome = verify(bytes);
    EXPECT_EQ(outcome.code, 0) << outcome.line;
    EXPECT_NE(outcome.line.find("all hashes match"), std::string::npos) << outcome.line;
    std::printf("%s (%zu bytes)\n", outcome.line.c_str(), bytes.size());
}

}  // namespace
