/*
 * Builds surface chains from numbered bitmaps in an in-memory pack and checks four things: loading
 * stops at the first missing number, setSequence links a run and closes it by kind, anchor and hit
 * scale reach every surface, and a missing image set or an index outside the chain ends the
 * program with exit code 255. Each image's width is its number plus one, so a loaded surface shows
 * which file it came from.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/graphics/SurfaceChain.h"
#include "tests/graphics/GraphicsTestPack.h"

using gfxtest::codePixel;
using gfxtest::solidBmp;

namespace {

// Image n of a set is (n + 1) pixels wide, so a surface shows which file it came from.
void addSet(gfxtest::PackFiles& files, const std::string& base,
            std::initializer_list<int> numbers) {
    for (int n : numbers) {
        // The number has no zero padding, so set gap gets gap_0, gap_1 and gap_3.
        files.emplace_back(base + "_" + std::to_string(n) + ".bmp",
                           solidBmp(n + 1, 3, codePixel(n)));
    }
}

class ChainTest : public gfxtest::GraphicsTest {
protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        gfxtest::PackFiles files;
        addSet(files, "gfx/five", {0, 1, 2, 3, 4});
        addSet(files, "gfx/eleven", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        addSet(files, "gfx/gap", {0, 1, 3});
        // Never tried: numbers are written without leading zeros.
        files.emplace_back("gfx/gap_02.bmp", solidBmp(20, 3, codePixel(2)));
        usePack(files);
    }
};

TEST_F(ChainTest, LoadsNumberedFilesUpToTheFirstGap) {
    SurfaceChain eleven(dx, "gfx/eleven");
    ASSERT_EQ(eleven.count, 11);
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(eleven.getSurf(i)->width, i + 1) << "surface " << i;
    }
    SurfaceChain gap(dx, "gfx/gap");
    // gap_2.bmp is absent, so loading stops after gap_0 and gap_1, even though gap_3 and gap_02
    // exist. Surface 1 is gap_1, which is 2 pixels wide.
    EXPECT_EQ(gap.count, 2);
    EXPECT_EQ(gap.getSurf(1)->width, 2);

    const std::vector<std::string>& lines = logRecord.lines;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[gfx/eleven] Loaded total of 11 surfaces."),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[gfx/gap] Loaded total of 2 surfaces."),
              lines.end());
}

struct SequenceCase {
    uint8_t kind;
    int32_t start;
    int32_t length;
    std::vector<int> next;  // index each surface's next points to afterwards; -1 for null
};

TEST_F(ChainTest, SetSequenceLinksTheRunAndClosesItByKind) {
    // Kind 0 ends the run with a null next, kind 1 points the last surface at itself, and kind 2
    // points it back at the run's start. A negative length runs to the chain's end. In every
    // table, surfaces outside the run point at themselves: start 1, length 3, kind 2 gives
    // 1→2→3→1, while 0 and 4 keep themselves.
    const SequenceCase cases[] = {
        {0, 0, -1, {1, 2, 3, 4, -1}},  // plays once
        {2, 1, 3, {0, 2, 3, 1, 4}},    // loops within the run, the rest untouched
        {0, 4, 10, {0, 1, 2, 3, -1}},  // run cut to the chain's end
        {1, 3, 1, {0, 1, 2, 3, 4}},    // last holds
        {1, 0, 3, {1, 2, 2, 3, 4}},
        {7, 0, 3, {1, 2, 2, 3, 4}},  // unknown kind leaves the last link alone
        {2, 0, -1, {1, 2, 3, 4, 0}},
    };
    for (const SequenceCase& c : cases) {
        // Each case gets a fresh chain, so links from an earlier case cannot carry over into this
        // one.
        SurfaceChain chain(dx, "gfx/five");
        chain.setSequence(c.kind, c.start, c.length);
        for (int i = 0; i < 5; ++i) {
            Surface* expected = c.next[i] < 0 ? nullptr : chain.getSurf(c.next[i]);
            EXPECT_EQ(chain.getSurf(i)->next, expected)
                << "kind " << int(c.kind) << " start " << c.start << " length " << c.length
                << ": surface " << i;
        }
    }
}

TEST_F(ChainTest, AnchorAndHitScaleReachEverySurface) {
    SurfaceChain chain(dx, "gfx/five");
    chain.setAnchor(0);
    chain.setHitScale(0.9);
    for (const auto& surface : chain.surfaces) {
        EXPECT_EQ(surface->hotspotX, 0);
        EXPECT_EQ(surface->hotspotY, 0);
        EXPECT_DOUBLE_EQ(surface->hitScale, 0.9);
    }
}

using ChainDeathTest = ChainTest;

TEST_F(ChainDeathTest, NoImageAtAllEndsTheProgram) {
    // Only _0.bmp is named in the message, so the search gives up at the first number.
    EXPECT_EXIT(SurfaceChain(dx, "gfx/missing"), ::testing::ExitedWithCode(255),
                "Function SurfaceChain::SurfaceChain\\(\\) failed with error: 'Could not find any "
                "images \\(tried gfx/missing_0\\.bmp\\)', error code: -1 \\(No description\\)");
}

TEST_F(ChainDeathTest, IndexOutsideTheChainEndsTheProgram) {
    SurfaceChain chain(dx, "gfx/eleven");
    // Index 11 equals the count, so the valid indices are 0 to 10. setSequence checks its start
    // with the same message.
    EXPECT_EXIT(chain.getSurf(11), ::testing::ExitedWithCode(255),
                "Function SurfaceChain::getSurf\\(\\) failed with error: 'Requested surface 11, "
                "only 11 present', error code: -1");
    EXPECT_EXIT(chain.getSurf(-1), ::testing::ExitedWithCode(255),
                "'Requested surface -1, only 11 present'");
    EXPECT_EXIT(chain.setSequence(0, 11, 1), ::testing::ExitedWithCode(255),
                "'Requested surface 11, only 11 present'");
}

}  // namespace
