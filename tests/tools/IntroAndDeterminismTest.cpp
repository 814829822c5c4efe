// The intro animation decodes inside the screen, names sounds that exist and plays through
// in the engine's player; and the generator gives the same bytes every time it runs.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "tests/media/SoundTestFixture.h"
#include "tests/support/Paths.h"
#include "tests/tools/AssetReaders.h"

using namespace assetcheck;

namespace {

struct Playback {
    int width = 0, height = 0, period = 0;
    int frames = 0, loads = 0, plays = 0, pauses = 0;
    std::vector<std::string> soundNames;
    std::vector<std::uint16_t> screen;  // what the player's target shows at the end
    std::string error;
};

// Plays a ".uan" file onto a black 640 x 480 screen the way the player does, but checks
// every word: each write must land inside the screen and each frame must end in its size.
Playback play(const std::vector<std::uint8_t>& f) {
    Playback p;
    p.screen.assign(640 * 480, 0);
    if (f.size() < 12) {
        p.error = "no header";
        return p;
    }
    p.width = s32(f, 0);
    p.height = s32(f, 4);
    p.period = s32(f, 8);
    std::size_t at = 12;
    while (true) {
        if (at + 4 > f.size()) {
            p.error = "runs past the end without an end command";
            return p;
        }
        const std::int32_t code = s32(f, at);
        at += 4;
        if (code == 0) {
            break;
        }
        if (code == 1) {
            const std::int32_t n = s32(f, at);
            at += 4;
            if (n < 0 || at + n > f.size() || n % 2 != 0) {
                p.error = "frame size " + std::to_string(n);
                return p;
            }
            const std::size_t end = at + n;
            long x = 0, y = 0;
            bool ended = false;
            while (at + 2 <= end) {
                const std::uint16_t w = u16(f, at);
                at += 2;
                if (w == 0x8000) {
                    ended = true;
                    break;
                }
                if (w > 0x8000) {
                    y += 0x10000 - w;
                    x = 0;
                    continue;
                }
                x += w;
                if (at + 2 > end) {
                    break;
                }
                const std::uint16_t count = u16(f, at);
                at += 2;
                if (y >= 480 || x + count > 640 || at + 2ull * count > end) {
                    p.error = "run outside the screen in frame " + std::to_string(p.frames);
                    return p;
                }
                for (int i = 0; i < count; ++i, at += 2) {
                    p.screen[y * 640 + x + i] = u16(f, at);
                }
                x += count;
            }
            if (!ended) {
                p.error = "frame without end word";
                return p;
            }
            at = end;
            ++p.frames;
        } else if (code == 2) {
            at += 4;
            ++p.pauses;
        } else if (code == 3) {
            if (at + 256 > f.size()) {
                p.error = "sound name cut off";
                return p;
            }
            p.soundNames.emplace_back(reinterpret_cast<const char*>(&f[at]),
                                      strnlen(reinterpret_cast<const char*>(&f[at]), 256));
            at += 256;
            ++p.loads;
        } else if (code == 4) {
            const std::int32_t index = s32(f, at);
            if (index < 0 || index >= p.loads) {
                p.error = "plays sound " + std::to_string(index) + " before loading it";
                return p;
            }
            at += 8;
            ++p.plays;
        } else if (code == 5) {
            at += 4;
        }
    }
    return p;
}

TEST(IntroAnimation, DecodesInsideTheScreenWithItsSounds) {
    const PackDirectory pack = readPack(readBytes(testpaths::pack()));
    ASSERT_EQ(pack.error, "");
    ASSERT_EQ(pack.files.count("gfx/velmora.uan"), 1u);
    const Playback p = play(pack.files.at("gfx/velmora.uan"));
    ASSERT_EQ(p.error, "");
    EXPECT_LE(p.width, 640);
    EXPECT_LE(p.height, 480);
    EXPECT_GE(p.loads, 1);
    EXPECT_GE(p.plays, 1);
    for (const std::string& name : p.soundNames) {
        EXPECT_EQ(pack.files.count(name), 1u) << name << " is not in the pack";
    }
    // Three to six seconds at its frame period (0 would mean the game's 38 ms).
    const double seconds = p.frames * (p.period > 0 ? p.period : 38) / 1000.0;
    EXPECT_GE(seconds, 3.0);
    EXPECT_LE(seconds, 6.0);
}

// The engine's own player, windowed and full screen: the intro passes every check it makes
// and plays through with its sounds.
class IntroPlayback : public mediatest::MediaTest,
                      public ::testing::WithParamInterface<TestPlatform::Mode> {
protected:
    IntroPlayback() : MediaTest(GetParam()) {}

    void SetUp() override {
        MediaTest::SetUp();
        startSound();
    }
};

TEST_P(IntroPlayback, PlaysThroughInTheEnginesPlayer) {
    dx->fileManager->openPack(testpaths::pack());
    dx->frameTimer.period = 38;
    dx->playAnimation("gfx/velmora.uan", 0, 0);
    EXPECT_GT(tp.display().pagesShown, 10);
    EXPECT_TRUE(tp.dialog().messages.empty());
    EXPECT_EQ(mixer()->voiceCount(), 0u);  // its sounds went with the player
}

INSTANTIATE_TEST_SUITE_P(BothModes, IntroPlayback,
                         ::testing::Values(TestPlatform::Mode::Windowed,
                                           TestPlatform::Mode::FullScreen));

TEST(IntroAnimation, FramesLargerThanThePlayersBufferAreNotPresent) {
    // The player rejects a frame whose size is not below (w + 1)(h + 1) + 4h words.
    const PackDirectory pack = readPack(readBytes(testpaths::pack()));
    const auto& f = pack.files.at("gfx/velmora.uan");
    const long limit = 2L * ((s32(f, 0) + 1L) * (s32(f, 4) + 1L) + 4L * s32(f, 4));
    std::size_t at = 12;
    while (at + 4 <= f.size()) {
        const std::int32_t code = s32(f, at);
        at += 4;
        if (code == 0) {
            break;
        }
        if (code == 1) {
            const std::int32_t n = s32(f, at);
            ASSERT_LT(n, limit);
            at += 4 + static_cast<std::size_t>(n);
        } else {
            at += code == 2 || code == 5 ? 4 : code == 3 ? 256 : code == 4 ? 8 : 0;
        }
    }
}

TEST(AssetGenerator, TwoRunsGiveIdenticalPacks) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("corvana-assets-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string tool = testpaths::binaryDir() + "/corvana-assets";
    const std::string out = (dir / "again.dat").string();
    ASSERT_EQ(std::system((tool + " " + out + " > /dev/null").c_str()), 0);
    const auto first = readBytes(testpaths::pack());
    const auto second = readBytes(out);
    fs::remove_all(dir);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "the pack differs between runs";
}

}  // namespace
