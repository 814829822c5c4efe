// The pause key: the match stands still on its last picture with "paused" over it and the
// engines silent, Escape still ends it, and the same key lets it go on where it stood.
#include <vector>

#include <cstdint>
#include "game/EndScreen.h"
#include "game/GamepadMapping.h"
#include "tests/game/MatchFixture.h"

namespace {

class MatchPauseTest : public MatchFixture {
protected:
    void tapPause(uint8_t key = DIK_P) {
        keys().queue({{key}, {}});
        dx()->input->poll();
    }
    // Whether anything still sounds after a few seconds of mixing, by which time every
    // sound played once has ended: only looping ones are left.
    bool heard() {
        audio_->render(4 * 22050);
        for (int16_t sample : audio_->render(4096)) {
            if (sample != 0) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(MatchPauseTest, PauseFreezesTheMatchAndTheSameKeyGoesOn) {
    startMatch();
    frames(30);
    ASSERT_TRUE(heard());
    tapPause();
    frame();  // the frame the key came in is still played, and becomes the picture
    ASSERT_TRUE(match().pause.paused());
    EXPECT_EQ(match().pause.line(), "paused");
    const double x = unit(0).posX;
    const double y = unit(0).posY;
    const int32_t energy = unit(0).energy;
    frames(50);
    const std::vector<uint16_t> first = display().lastPage;
    frames(10);
    EXPECT_EQ(display().lastPage, first);  // frozen
    EXPECT_EQ(unit(0).posX, x);
    EXPECT_EQ(unit(0).posY, y);
    EXPECT_EQ(unit(0).energy, energy);
    EXPECT_FALSE(heard());

    tapPause();
    frame();
    EXPECT_FALSE(match().pause.paused());
    EXPECT_TRUE(heard());
    frames(5);
    EXPECT_NE(unit(0).posX, x);
}

// In a network match P is the left player's pause and Pause the right's, as the merged keys
// give them: the line says who paused, and either key goes on. In a local match both keys
// just pause.
TEST_F(MatchPauseTest, APauseOfTheNetworkSaysWhoPausedAndEitherGoesOn) {
    startMatch();
    frames(5);
    const struct {
        bool named;
        std::vector<uint8_t> keys;
        const char* line;
    } cases[] = {
        {false, {DIK_PAUSE}, "paused"},
        {true, {DIK_P}, "paused by the left player"},
        {true, {DIK_PAUSE}, "paused by the right player"},
        {true, {DIK_P, DIK_PAUSE}, "paused by both players"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        form().namePausers(c.named);
        keys().queue({c.keys, {}});
        dx()->input->poll();
        frames(2);
        ASSERT_TRUE(match().pause.paused());
        EXPECT_EQ(match().pause.line(), c.line);
        // The other side's key goes on.
        tapPause(c.keys.front() == DIK_P ? DIK_PAUSE : DIK_P);
        frame();
        EXPECT_FALSE(match().pause.paused());
    }
}

TEST_F(MatchPauseTest, EscapeStillEndsAPausedMatch) {
    startMatch();
    frames(10);
    tapPause();
    frames(3);
    ASSERT_TRUE(match().pause.paused());
    keys().queue({{DIK_ESCAPE}, {}});
    dx()->input->poll();
    frames(2);
    EXPECT_TRUE(linked(form().endScreen.get()));
}

// A controller's Start pauses and goes on as the key does, and its Return means nothing in a
// match.
TEST_F(MatchPauseTest, ControllerStartPausesAndGoesOn) {
    platform::Gamepads pads(gamepadMapping());
    pads.connect(1);
    keys().beforeRead = [&pads](ScriptedKeyboard& k) {
        k.releaseAll();
        pads.apply(k.held.data());
    };
    startMatch();
    frames(10);
    for (bool pausedAfter : {true, false}) {
        pads.setButton(1, platform::PadButton::Start, true);
        dx()->input->poll();
        frame();
        pads.setButton(1, platform::PadButton::Start, false);
        dx()->input->poll();
        frames(3);
        EXPECT_EQ(match().pause.paused(), pausedAfter);
        EXPECT_FALSE(linked(form().endScreen.get()));
    }
}
