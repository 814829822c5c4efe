// Fixtures for the graphics tests: 24-bit BMP files and small data packs written by the
// test itself, a display device on the headless platform with such a pack open, and a
// recorder for the device's log lines.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/KorDX.h"
#include "engine/core/LogTarget.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorFileManager.h"
#include "tests/support/Paths.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestPlatform.h"

namespace gfxtest {

struct Rgb {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
};

// An RGB565 value as 8-bit channels that any 888 -> 565 conversion, truncating or
// rounding, maps back to exactly that value (the high bits repeated into the low ones).
inline Rgb rgbOf565(uint16_t p) {
    const uint32_t r5 = p >> 11;
    const uint32_t g6 = (p >> 5) & 0x3F;
    const uint32_t b5 = p & 0x1F;
    return Rgb{static_cast<uint8_t>((r5 << 3) | (r5 >> 2)),
               static_cast<uint8_t>((g6 << 2) | (g6 >> 4)),
               static_cast<uint8_t>((b5 << 3) | (b5 >> 2))};
}

// A distinct, never black pixel value for each number below 2048 (blue fixed at 16).
inline uint16_t codePixel(int n) {
    return static_cast<uint16_t>(((n & 31) << 11) | (((n >> 5) & 63) << 5) | 16);
}
// The number codePixel encoded, or -1 for a pixel that is not such a code.
inline int codeOf(uint16_t p) {
    if ((p & 0x1F) != 16) {
        return -1;
    }
    return (p >> 11) | (((p >> 5) & 63) << 5);
}

// A 24-bit, bottom-up, uncompressed Windows BMP whose pixel (x, y) is pixel(x, y) (RGB565).
inline std::vector<uint8_t> makeBmp(int width, int height,
                                    const std::function<uint16_t(int, int)>& pixel) {
    const int rowBytes = (width * 3 + 3) & ~3;
    const uint32_t dataSize = static_cast<uint32_t>(rowBytes * height);
    std::vector<uint8_t> out(54 + dataSize, 0);
    auto put32 = [&out](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        }
    };
    out[0] = 'B';
    out[1] = 'M';
    put32(2, 54 + dataSize);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    out[26] = 1;
    out[28] = 24;
    put32(34, dataSize);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.data() + 54 + static_cast<size_t>(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; ++x) {
            const Rgb c = rgbOf565(pixel(x, y));
            row[x * 3] = c.b;
            row[x * 3 + 1] = c.g;
            row[x * 3 + 2] = c.r;
        }
    }
    return out;
}

inline std::vector<uint8_t> solidBmp(int width, int height, uint16_t pixel) {
    return makeBmp(width, height, [pixel](int, int) { return pixel; });
}

using PackFiles = testfiles::Files;

class LogRecord final : public LogTarget {
public:
    void appendLine(const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

// A display device on the headless platform; usePack() writes and opens a pack of its own.
class GraphicsTest : public ::testing::Test {
protected:
    explicit GraphicsTest(TestPlatform::Mode mode = TestPlatform::Mode::Windowed) : tp(mode) {}

    void SetUp() override {
        dx = tp.device();
        dx->logTarget = &logRecord;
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

    void usePack(const PackFiles& files) {
        packPath = testpaths::tempForThisTest("gfx_");
        testfiles::writePack(packPath, files);
        dx->fileManager->openPack(packPath);
    }

    // Pixel of the back buffer.
    uint16_t back(int x, int y) const {
        return dx->backBuffer->pixels[static_cast<size_t>(y) * dx->backBuffer->width + x];
    }
    // Pixel of the last page the display showed.
    uint16_t shown(int x, int y) {
        return tp.display().lastPage[static_cast<size_t>(y) * tp.display().pageWidth + x];
    }
    // How many back-buffer pixels hold `pixel`.
    int countBack(uint16_t pixel) const {
        return static_cast<int>(
            std::count(dx->backBuffer->pixels.begin(), dx->backBuffer->pixels.end(), pixel));
    }
    void clearBack(uint16_t pixel) { dx->backBuffer->fill(nullptr, pixel); }

    TestPlatform tp;
    KorDX* dx = nullptr;
    LogRecord logRecord;
    std::string packPath;
};

}  // namespace gfxtest
