/*
 * Checks the end screen a finished match shows: which side is named winner, how a score is drawn,
 * and when a key may leave it. The fixture builds a fresh EndScreen, fills the back buffer with
 * sky, runs one update and reads the pixels, counting any non-sky pixel as ink. The last test
 * instead runs whole frames with tapped keys and watches which of screen and menu stays linked.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/graphics/SpriteFont.h"
#include "game/EndScreen.h"
#include "tests/game/MatchFixture.h"

namespace {

class EndScreenTest : public MatchFixture {
protected:
    // The back buffer after one update of a fresh end screen over a plain sky.
    std::vector<uint16_t> drawn(int32_t left, int32_t right) {
        EndScreen screen(dx(), left, right);
        dx()->backBuffer->fill(nullptr, form().skyColour);
        screen.update();
        return dx()->backBuffer->pixels;
    }
    bool inkIn(const std::vector<uint16_t>& page, int x0, int x1, int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // Rows are 640 pixels wide; the end bounds x1 and y1 are exclusive.
                if (page[static_cast<size_t>(y) * 640 + x] != form().skyColour) {
                    return true;
                }
            }
        }
        return false;
    }
    // Taps a key in the next frame; it is let go at that frame's poll.
    void frameWithKey(uint8_t code) {
        keys().queue({{code}, {}});
        dx()->input->poll();
        frame();
    }
};

TEST_F(EndScreenTest, WinnerIsNamedOverTheHigherScoreAndNotOnADraw) {
    struct Case {
        int32_t left;
        int32_t right;
        bool leftWins;
        bool rightWins;
    };
    // The 6:6 case is the draw: neither half may show ink in the winner band.
    const Case cases[] = {{9, 4, true, false}, {4, 9, false, true}, {6, 6, false, false}};
    for (const Case& c : cases) {
        const std::vector<uint16_t> page = drawn(c.left, c.right);
        // "winner!" rows lie between the logo and the scores.
        EXPECT_EQ(inkIn(page, 0, 320, 200, 265), c.leftWins) << c.left << ":" << c.right;
        EXPECT_EQ(inkIn(page, 320, 640, 200, 265), c.rightWins) << c.left << ":" << c.right;
        // The score rows carry ink on both sides whatever the result.
        EXPECT_TRUE(inkIn(page, 0, 320, 270, 300));
        EXPECT_TRUE(inkIn(page, 320, 640, 270, 300));
    }
}

TEST_F(EndScreenTest, ScoreZeroReadsZeroPointsCentredOnItsSide) {
    const std::vector<uint16_t> page = drawn(0, 12);
    SpriteFont& font = *form().spriteFont;
    const std::string text = "0 points";
    dx()->backBuffer->fill(nullptr, form().skyColour);
    // The expected page is drawn by hand: "0 points" centred on x 160, the middle of the left
    // half, at row 270 in the same font, then compared pixel by pixel.
    font.drawText(dx()->backBuffer.get(), 160 - font.textWidth(text) / 2, 270, text, 0);
    const std::vector<uint16_t>& expected = dx()->backBuffer->pixels;
    for (int y = 265; y < 320; ++y) {
        for (int x = 0; x < 320; ++x) {
            const size_t i = static_cast<size_t>(y) * 640 + x;
            ASSERT_EQ(page[i], expected[i]) << "at " << x << ", " << y;
        }
    }
}

TEST_F(EndScreenTest, KeysInTheFirstTwentyFramesAreIgnoredThenTheMenuReturnsAsItWas) {
    startMatch(3, 7);
    // Escape ends the match that was started with 3 and 7, putting the end screen in the menu's
    // place.
    frameWithKey(DIK_ESCAPE);
    EndScreen* screen = form().endScreen.get();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(linked(screen));
    EXPECT_FALSE(linked(form().menu.get()));

    // Twenty taps only count frames; the screen stays linked.
    for (int i = 0; i < 20; ++i) {
        frameWithKey(DIK_SPACE);
    }
    EXPECT_TRUE(linked(screen));
    EXPECT_EQ(screen->frames, 20);

    // The twenty-first tap is the first one heeded.
    frameWithKey(DIK_SPACE);
    EXPECT_FALSE(linked(screen));
    EXPECT_TRUE(linked(form().menu.get()));
    EXPECT_EQ(form().endScreen.get(), screen);  // kept until the next match ends
    // The menu comes back with the settings the match started with.
    EXPECT_EQ(form().menu->warDays, 3);
    EXPECT_EQ(form().menu->palmTrees, 7);
    EXPECT_EQ(form().menu->selected, 4);
}

}  // namespace
