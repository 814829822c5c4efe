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
#include "tests/support/TestPack.h"
#include "tests/support/TestPlatform.h"

namespace mediatest {

inline void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// The fields of a plain 44-byte WAV header; bits is what the file claims (not used by the
// loader, which derives it from block align and channels).
struct WavFormat {
    uint16_t tag = 1;
    uint16_t channels = 1;
    int32_t rate = 22050;
    uint16_t blockAlign = 2;
    uint16_t bits = 16;
};

// A WAV file: the 44-byte header with `dataSize` (default: the data's length), then `data`.
inline std::vector<uint8_t> makeWav(const WavFormat& f, const std::vector<uint8_t>& data,
                                    std::optional<int32_t> dataSize = std::nullopt) {
    std::vector<uint8_t> out;
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    put32(out, static_cast<uint32_t>(36 + data.size()));
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put32(out, 16);
    put16(out, f.tag);
    put16(out, f.channels);
    put32(out, static_cast<uint32_t>(f.rate));
    put32(out, static_cast<uint32_t>(f.rate) * f.blockAlign);
    put16(out, f.blockAlign);
    put16(out, f.bits);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    put32(out, static_cast<uint32_t>(dataSize.value_or(static_cast<int32_t>(data.size()))));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// 16-bit little-endian sample bytes.
inline std::vector<uint8_t> pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    for (int16_t s : samples) {
        put16(out, static_cast<uint16_t>(s));
    }
    return out;
}

// A 16-bit mono WAV of `samples` at `rate`.
inline std::vector<uint8_t> monoWav(const std::vector<int16_t>& samples, int32_t rate = 22050) {
    WavFormat f;
    f.rate = rate;
    return makeWav(f, pcm16(samples));
}

using PackFiles = testpack::Files;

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
        packPath = testpack::pathForThisTest("media_");
        testpack::write(packPath, files);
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
