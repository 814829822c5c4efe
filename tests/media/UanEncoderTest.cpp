// The encoder's word rules: what a frame costs, how runs are joined and split, and that the
// command stream has the layout the player reads.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/media/UanEncoder.h"
#include "engine/media/UanFormat.h"

namespace {

constexpr uint16_t E = uan::kEndOfFrame;

int32_t intAt(const std::vector<uint8_t>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST(UanEncoder, FirstFrameIsWholeAndLaterFramesCarryOnlyChanges) {
    UanEncoder enc(3, 2, 0);
    enc.addFrame({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(enc.lastFrameWords(),
              (std::vector<uint16_t>{0, 3, 1, 2, 3, 0xFFFF, 0, 3, 4, 5, 6, E}));
    enc.addFrame({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(enc.lastFrameWords(), std::vector<uint16_t>{E});
    enc.addFrame({1, 2, 3, 4, 9, 6});
    EXPECT_EQ(enc.lastFrameWords(), (std::vector<uint16_t>{0xFFFF, 1, 1, 9, E}));
    // Bit 15 carries nothing and is dropped.
    enc.addFrame({1, 2, 3, 4, 9, 0x8006});
    EXPECT_EQ(enc.lastFrameWords(), std::vector<uint16_t>{E});
}

TEST(UanEncoder, BasePictureMakesTheFirstFrameADelta) {
    UanEncoder enc(4, 1, 0);
    enc.setBasePicture({7, 7, 7, 7});
    enc.addFrame({7, 7, 8, 7});
    EXPECT_EQ(enc.lastFrameWords(), (std::vector<uint16_t>{2, 1, 8, E}));
}

TEST(UanEncoder, RunsJoinAcrossShortGapsOnly) {
    struct Case {
        std::vector<uint16_t> changed;  // 1 = pixel differs from the line before
        std::vector<uint16_t> words;
    };
    // The line before is all zeros; a changed pixel is written as its position + 1.
    const Case cases[] = {
        {{1, 0, 1, 0, 0, 0, 0, 0}, {0, 3, 1, 0, 3, E}},     // gap 1: joined
        {{1, 0, 0, 1, 0, 0, 0, 0}, {0, 4, 1, 0, 0, 4, E}},  // gap 2: joined
        {{1, 0, 0, 0, 1, 0, 0, 0}, {0, 1, 1, 3, 1, 5, E}},  // gap 3: two runs
        {{0, 0, 0, 0, 0, 0, 1, 1}, {6, 2, 7, 8, E}},        // skip then run
        {{1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 1, E}},           // unchanged tail not written
    };
    for (const Case& c : cases) {
        UanEncoder enc(8, 1, 0);
        enc.setBasePicture(std::vector<uint16_t>(8, 0));
        std::vector<uint16_t> frame(8, 0);
        for (size_t i = 0; i < 8; ++i) {
            frame[i] = c.changed[i] != 0 ? static_cast<uint16_t>(i + 1) : 0;
        }
        enc.addFrame(frame);
        EXPECT_EQ(enc.lastFrameWords(), c.words);
    }
}

TEST(UanEncoder, LongSkipsAndLineMovesAreSplitWithinTheirWordRanges) {
    UanEncoder wide(40000, 1, 0);
    wide.setBasePicture(std::vector<uint16_t>(40000, 0));
    std::vector<uint16_t> row(40000, 0);
    row[39999] = 5;
    wide.addFrame(row);
    EXPECT_EQ(wide.lastFrameWords(), (std::vector<uint16_t>{0x7FFF, 0, 39999 - 0x7FFF, 1, 5, E}));

    UanEncoder tall(1, 40000, 0);
    tall.setBasePicture(std::vector<uint16_t>(40000, 0));
    std::vector<uint16_t> column(40000, 0);
    column[39999] = 5;
    tall.addFrame(column);
    EXPECT_EQ(tall.lastFrameWords(),
              (std::vector<uint16_t>{uan::lineMoveWord(32767), uan::lineMoveWord(39999 - 32767), 0,
                                     1, 5, E}));
}

TEST(UanEncoder, WorstCaseFrameFitsTheDefaultBuffer) {
    const int w = 640, h = 480;
    UanEncoder enc(w, h, 0);
    std::vector<uint16_t> a(static_cast<size_t>(w) * h, 0);
    enc.addFrame(a);
    EXPECT_LT(static_cast<int64_t>(enc.lastFrameWords().size()), uan::defaultBufferWords(w, h));
    // Every fourth pixel changed: gaps of three are not joined, so each lone pixel costs a
    // run of its own, the dearest a frame can get.
    for (size_t i = 0; i < a.size(); i += 4) {
        a[i] = 1;
    }
    enc.addFrame(a);
    EXPECT_LT(static_cast<int64_t>(enc.lastFrameWords().size()), uan::defaultBufferWords(w, h));
}

TEST(UanEncoder, CommandStreamLayout) {
    UanEncoder enc(2, 1, 40);
    EXPECT_EQ(enc.loadSound("sfx/chime.wav"), 0);
    EXPECT_EQ(enc.loadSound(std::string(300, 'x')), 1);
    enc.playSound(1, true);
    enc.pause(250);
    enc.addFrame({3, 4});
    enc.stopSound(0);
    const auto b = enc.bytes();

    EXPECT_EQ(intAt(b, 0), 2);
    EXPECT_EQ(intAt(b, 4), 1);
    EXPECT_EQ(intAt(b, 8), 40);
    size_t at = 12;
    EXPECT_EQ(intAt(b, at), uan::kCodeLoadSound);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 4]), "sfx/chime.wav");
    at += 4 + 256;
    EXPECT_EQ(intAt(b, at), uan::kCodeLoadSound);
    EXPECT_EQ(std::strlen(reinterpret_cast<const char*>(&b[at + 4])), 255u);  // cut, terminated
    at += 4 + 256;
    EXPECT_EQ(intAt(b, at), uan::kCodePlaySound);
    EXPECT_EQ(intAt(b, at + 4), 1);
    EXPECT_EQ(intAt(b, at + 8), 1);
    at += 12;
    EXPECT_EQ(intAt(b, at), uan::kCodePause);
    EXPECT_EQ(intAt(b, at + 4), 250);
    at += 8;
    EXPECT_EQ(intAt(b, at), uan::kCodeFrame);
    EXPECT_EQ(intAt(b, at + 4), 10);  // 0, 2, 3, 4, end: five words
    at += 8 + 10;
    EXPECT_EQ(intAt(b, at), uan::kCodeStopSound);
    EXPECT_EQ(intAt(b, at + 4), 0);
    at += 8;
    EXPECT_EQ(intAt(b, at), uan::kCodeEnd);
    EXPECT_EQ(b.size(), at + 4);
}

}  // namespace
