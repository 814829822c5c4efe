// The BMP header check that runs before the decoder, and the error path a bad bitmap in
// the pack takes: the dialog text on stderr and exit code -1, before any large allocation.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <stdexcept>

#include "engine/graphics/BmpCheck.h"
#include "tests/graphics/GraphicsTestPack.h"
#include "tests/support/Paths.h"

using gfxtest::GraphicsTest;
using gfxtest::solidBmp;

namespace {

// Writes v into the four bytes starting at b[at], lowest byte first, as BMP header fields are
// stored; for example put32(b, 14, 20) leaves 20, 0, 0, 0 in bytes 14 to 17. The caller must keep
// at + 3 inside b.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// Reads one file from the bad-input/bmp fixture folder; readFixture throws std::runtime_error for
// a missing or empty file, as the Fixtures test below requires.
std::vector<uint8_t> badInput(const std::string& name) {
    return testpaths::readFixture(testpaths::fixture("bad-input/bmp/" + name));
}

// Shared by the direct header check, the pack built for the death tests and the constructor death
// test; the loadBMP test uses only entries 1 and 2, and the Fixtures test expects entry 0 to be 36
// bytes long.
const char* const kBadInputs[] = {
    "bmp-36B-asks-6GB.bmp",
    "bmp-56B-asks-2TB.bmp",
    "bmp-62B-height-INT_MIN.bmp",
    "bmp-82B-int-overflow-returns-2.7GB-surface.bmp",
};

}  // namespace

TEST(BmpCheck, AcceptsAPlainBitmapAndRefusesEachBrokenField) {
    // 4 x 3, 24 bits: 12 bytes per row, 36 bytes of pixels after a 54-byte header.
    const std::vector<uint8_t> good = solidBmp(4, 3, 0x1234);
    BmpHeaderInfo info;
    std::string why;
    // ASSERT rather than EXPECT: every damage case below starts from this bitmap, so a refused
    // base would make all of them meaningless.
    ASSERT_TRUE(checkBmpHeader(good.data(), good.size(), info, why)) << why;
    EXPECT_EQ(info.width, 4);
    EXPECT_EQ(info.height, 3);
    // A positive height in the file means rows are stored bottom-up.
    EXPECT_FALSE(info.topDown);

    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* reason;  // a word the refusal must contain
    };
    // The lambdas write at the standard BMP header offsets: 10 pixel offset, 14 info header size,
    // 18 width, 22 height, 28 bit count, 30 compression, 46 colours used. "wider than the rows"
    // works because width 5 at 24 bits needs 15 bytes, padded to 16, per row, so 48 bytes for
    // three rows where only 36 exist. Offset 20 lies inside the 54-byte header.
    const Case cases[] = {
        {"signature", [](auto& b) { b[1] = 'X'; }, "BM"},
        {"header size", [](auto& b) { put32(b, 14, 20); }, "header size"},
        {"width 0", [](auto& b) { put32(b, 18, 0); }, "width"},
        {"negative width", [](auto& b) { put32(b, 18, 0xFFFFFFFF); }, "width"},
        {"height 0", [](auto& b) { put32(b, 22, 0); }, "height"},
        {"height 4097", [](auto& b) { put32(b, 22, 4097); }, "height"},
        {"height -4097", [](auto& b) { put32(b, 22, static_cast<uint32_t>(-4097)); }, "height"},
        {"height INT_MIN", [](auto& b) { put32(b, 22, 0x80000000); }, "height"},
        {"bit depth 7", [](auto& b) { b[28] = 7; }, "bit depth"},
        {"JPEG compression", [](auto& b) { put32(b, 30, 4); }, "compression"},
        {"RLE8 at 24 bits", [](auto& b) { put32(b, 30, 1); }, "compression"},
        {"rows cut off", [](auto& b) { b.pop_back(); }, "rows"},
        {"wider than the rows", [](auto& b) { put32(b, 18, 5); }, "rows"},
        {"pixel offset past end", [](auto& b) { put32(b, 10, 1000); }, "offset"},
        {"pixel offset in header", [](auto& b) { put32(b, 10, 20); }, "offset"},
        {"palette too big",
         [](auto& b) {
             // An 8-bit image can index only 256 palette entries, so 257 colours used must be
             // refused.
             b[28] = 8;
             put32(b, 46, 257);
         },
         "palette"},
        {"palette past end", [](auto& b) { b[28] = 8; }, "colour table"},
        {"header cut off", [](auto& b) { b.resize(40); }, "cut off"},
        {"too short", [](auto& b) { b.resize(10); }, "short"},
    };
    // Each case damages a fresh copy, so only one field is wrong at a time, and why is cleared so
    // the reason check sees only this refusal.
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        why.clear();
        EXPECT_FALSE(checkBmpHeader(bad.data(), bad.size(), info, why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }

    std::vector<uint8_t> topDown = good;
    put32(topDown, 22, static_cast<uint32_t>(-3));
    ASSERT_TRUE(checkBmpHeader(topDown.data(), topDown.size(), info, why)) << why;
    EXPECT_TRUE(info.topDown);
    EXPECT_EQ(info.height, 3);
}

// Every known bad file must be refused by the check alone, before any decoder sees it.
TEST(BmpCheck, RefusesEveryKnownBadInput) {
    for (const char* name : kBadInputs) {
        const std::vector<uint8_t> bytes = badInput(name);
        BmpHeaderInfo info;
        std::string why;
        EXPECT_FALSE(checkBmpHeader(bytes.data(), bytes.size(), info, why)) << name;
    }
}

TEST(Fixtures, AMissingOrEmptyFixtureFailsLoudlyWithItsPath) {
    // A fixture that is not there must stop the test that needs it, not hand it nothing.
    const std::string missing = testpaths::fixture("bad-input/bmp/no-such-file.bmp");
    // ADD_FAILURE is reached only if readFixture returns; the catch then requires the missing path
    // inside the message.
    try {
        testpaths::readFixture(missing);
        ADD_FAILURE() << "no exception for " << missing;
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(missing), std::string::npos) << error.what();
    }
    // /dev/null exists but holds no bytes, so this covers the empty case apart from the missing
    // one.
    EXPECT_THROW(testpaths::readFixture("/dev/null"), std::runtime_error);  // empty
    EXPECT_EQ(badInput(kBadInputs[0]).size(), 36u);
}

class SurfaceBadBitmapDeathTest : public GraphicsTest {
protected:
    void SetUp() override {
        // The threadsafe style runs each EXPECT_EXIT statement in a freshly started copy of the
        // test binary, so this SetUp, and with it the pack, is rebuilt inside the child.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        GraphicsTest::SetUp();
        gfxtest::PackFiles files;
        for (const char* name : kBadInputs) {
            files.emplace_back(name, badInput(name));
        }
        // At 24 bits a 16-pixel row is 48 bytes, so dropping 16 bytes leaves the last row short by
        // a third.
        std::vector<uint8_t> cut = solidBmp(16, 16, 0x1234);
        cut.resize(cut.size() - 16);  // the last row reaches into whatever follows
        files.emplace_back("cut.bmp", cut);
        // Packed right after cut.bmp, so a short last row would read these bytes if the check let
        // it through.
        files.emplace_back("after.bin", std::vector<uint8_t>(4096, 0x55));
        usePack(files);
    }
};

// exit(-1) shows up as status 255. Only the first 8 characters of the name go into the regex,
// which keeps the dots of ".bmp" out of the pattern.
TEST_F(SurfaceBadBitmapDeathTest, ConstructorEndsThroughTheErrorDialog) {
    for (const char* name : kBadInputs) {
        const std::string file = name;
        EXPECT_EXIT({ Surface s(dx, file); }, ::testing::ExitedWithCode(255),
                    "Function Surface::Surface\\(\\) failed with error: 'Bad bitmap \\[" +
                        file.substr(0, 8) + ".*error code: -1 \\(No description\\)")
            << name;
    }
    EXPECT_EXIT({ Surface s(dx, "cut.bmp"); }, ::testing::ExitedWithCode(255),
                "Surface::Surface\\(\\).*Bad bitmap \\[cut.bmp\\]: pixel rows outside");
}

// loadBMP runs the same check onto an existing surface, and its dialog names loadBMP instead of
// the constructor.
TEST_F(SurfaceBadBitmapDeathTest, LoadBmpEndsThroughTheErrorDialog) {
    for (const char* name : {kBadInputs[1], kBadInputs[2]}) {
        EXPECT_EXIT(dx->backBuffer->loadBMP(name, 0, 0), ::testing::ExitedWithCode(255),
                    "Function Surface::loadBMP\\(\\) failed with error: 'Bad bitmap")
            << name;
    }
}
