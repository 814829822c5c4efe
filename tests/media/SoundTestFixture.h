// Fixtures for the sound and animation tests: WAV and pack files written by the test, and a
// display device on the headless platform with a headless audio device and such a pack open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KorDX.h"
#include "engine/core/LogTarget.h"
#include "engine/media/KorFileManager.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "platform/headless/HeadlessAudio.h"
#include "tests/support/Paths.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPlatform.h"

namespace mediatest {

using testfiles::makeWav;
using testfiles::monoWav;
using testfiles::pcm16;
using testfiles::WavFormat;

using PackFiles = testfiles::Files;

class LogRecord final : public LogTarget {
public:
    void appendLine(const std::string& line) override { lines.push_back(line); }
    bool has(const std::string& line) const {
        for (const auto& l : lines) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    std::vector<std::string> lines;
};

// A display device on the headless platform with a headless audio device. The sound device
// is not started: startSound() does that, after the test has had a chance to make the
// audio device fail.
class MediaTest : public ::testing::Test {
protected:
    explicit MediaTest(TestPlatform::Mode mode = TestPlatform::Mode::Windowed) : tp(mode) {
        auto device = std::make_unique<platform::HeadlessAudio>();
        audio = device.get();
        tp.platform().audio = std::move(device);
    }

    void SetUp() override {
        dx = tp.device();
        dx->logTarget = &log;
    }

    void TearDown() override {
        if (dx != nullptr) {
            dx->logTarget = nullptr;
        }
        if (!packPath.empty()) {
            std::error_code ignored;
            std::filesystem::remove(packPath, ignored);
        }
    }

    void startSound() { dx->startSound(); }

    // The mixer behind the sound device (null in silent mode).
    Mixer* mixer() { return dx->sound->directSound.get(); }

    void usePack(const PackFiles& files) {
        packPath = testpaths::tempForThisTest("media_");
        testfiles::writePack(packPath, files);
        dx->fileManager->openPack(packPath);
    }

    // One channel of rendered interleaved stereo.
    static std::vector<int16_t> channel(const std::vector<int16_t>& stereo, int which) {
        std::vector<int16_t> out;
        for (size_t i = static_cast<size_t>(which); i < stereo.size(); i += 2) {
            out.push_back(stereo[i]);
        }
        return out;
    }

    TestPlatform tp;
    platform::HeadlessAudio* audio = nullptr;  // owned by tp's platform
    KorDX* dx = nullptr;
    LogRecord log;
    std::string packPath;
};

}  // namespace mediatest
