/*
 * Drives the main menu through single frames of the shell fixture. It covers how both players'
 * keys move the selected line and change the four settings within their limits, the beep on every
 * key, the arrows gliding toward the selected line, Escape's quit question that only Y confirms,
 * and the handover from start! to a new match.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/graphics/SurfaceChain.h"
#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "engine/media/Sound.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/MatchSettings.h"
#include "game/Messenger.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace {

class MenuTest : public ShellFixture {
protected:
    // Skipping the intro makes the first frame a menu frame.
    void SetUp() override { loadWithoutIntro(); }

    MMenu& menu() { return *form().menu; }

    bool playing(int index) {
        return dx()->sound->directSound->isPlaying(form().sounds[index]->buffer);
    }
    bool linked(KorBase* object) {
        for (KorBase* node = dx()->children.head; node != nullptr; node = node->nextLink) {
            if (node == object) {
                return true;
            }
        }
        return false;
    }
};

// A case gives the keys newly down in each frame and the menu state expected after all of them.
struct LimitCase {
    const char* what;
    std::vector<std::vector<uint8_t>> frames;  // keys newly down in each frame
    int32_t selected;
    int32_t leftComputer;
    int32_t rightComputer;
    int32_t warDays;
    int32_t palmTrees;
};

// Returns n frames that each press the same keys.
std::vector<std::vector<uint8_t>> times(int n, std::vector<uint8_t> keys) {
    return std::vector<std::vector<uint8_t>>(static_cast<size_t>(n), keys);
}

// Joins two frame sequences so that a case can chain different presses.
std::vector<std::vector<uint8_t>> operator+(std::vector<std::vector<uint8_t>> a,
                                            const std::vector<std::vector<uint8_t>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(MenuTest, KeysOfBothPlayersChangeSettingsWithinTheirLimits) {
    const LimitCase cases[] = {
        {"start values", {}, 0, 1, 0, 5, 3},
        {"up on line 0 stays", times(1, {DIK_UP}) + times(1, {DIK_W}), 0, 1, 0, 5, 3},
        {"down stops at line 4", times(6, {DIK_NUMPAD2}), 4, 1, 0, 5, 3},
        {"value keys on start! change nothing",
         times(4, {DIK_X}) + times(1, {DIK_RIGHT}) + times(1, {DIK_A}), 4, 1, 0, 5, 3},
        {"left player 0..1", times(3, {DIK_NUMPAD4}) + times(1, {DIK_D}) + times(2, {DIK_D}), 0, 1,
         0, 5, 3},
        {"right player 0..1", times(1, {DIK_DOWN}) + times(3, {DIK_RIGHT}), 1, 1, 1, 5, 3},
        {"war days never below 1", times(2, {DIK_DOWN}) + times(9, {DIK_LEFT}), 2, 1, 0, 1, 3},
        {"war days go far up", times(2, {DIK_DOWN}) + times(100, {DIK_NUMPAD6}), 2, 1, 0, 105, 3},
        {"palm trees at most 10", times(3, {DIK_DOWN}) + times(12, {DIK_D}), 3, 1, 0, 5, 10},
        {"palm trees at least 1", times(3, {DIK_DOWN}) + times(5, {DIK_A}), 3, 1, 0, 5, 1},
        {"up then down in one frame", times(1, {DIK_DOWN}) + times(1, {DIK_UP, DIK_X}), 1, 1, 0, 5,
         3},
    };
    for (const auto& c : cases) {
        // The menu keeps its values between cases, so each case resets them before its keys.
        MMenu& m = menu();
        m.selected = 0;
        m.leftComputer = 1;
        m.rightComputer = 0;
        m.warDays = 5;
        m.palmTrees = 3;
        for (const auto& keysDown : c.frames) {
            frameWith(keysDown);
        }
        EXPECT_EQ(m.selected, c.selected) << c.what;
        EXPECT_EQ(m.leftComputer, c.leftComputer) << c.what;
        EXPECT_EQ(m.rightComputer, c.rightComputer) << c.what;
        EXPECT_EQ(m.warDays, c.warDays) << c.what;
        EXPECT_EQ(m.palmTrees, c.palmTrees) << c.what;
    }
    // The war days stop where a match's settings end, so that the number shown is played.
    MMenu& m = menu();
    m.selected = 2;
    m.warDays = MatchSettings::maxWarDays;
    // One step right from the maximum leaves the war days at the maximum, matching what a match's
    // settings can carry.
    frameWith({DIK_RIGHT});
    EXPECT_EQ(m.warDays, MatchSettings::maxWarDays);
}

TEST_F(MenuTest, EveryKeyBeepsEvenWhenNothingChanges) {
    frame();
    // A frame with no key plays no beep.
    EXPECT_FALSE(playing(15));
    frameWith({DIK_UP});  // already on line 0
    EXPECT_TRUE(playing(15));
    EXPECT_EQ(menu().selected, 0);
}

TEST_F(MenuTest, ArrowsGlideFromTheCentreToTheSelectedLine) {
    // Each frame the arrows move to (current + target) / 2, truncated. On x, from 320 toward 140:
    // (230 + 140) / 2 gives 185, then 162, and so on until 140. On y they go from 240 to 224.
    const int32_t xs[] = {230, 185, 162, 151, 145, 142, 141, 140, 140};
    const int32_t ys[] = {232, 228, 226, 225, 224, 224, 224, 224, 224};
    for (size_t i = 0; i < std::size(xs); ++i) {
        frame();
        EXPECT_EQ(menu().arrowX, xs[i]) << "frame " << i + 1;
        EXPECT_EQ(menu().arrowY, ys[i]) << "frame " << i + 1;
    }
    // Drawn where they rest: frame 8 at (140, 224), frame 24 mirrored at (500, 224).
    struct Drawn {
        int frame;
        int x;
    };
    // Every opaque pixel of each arrow image must show at its resting place. Counting them makes
    // sure an empty image cannot pass.
    for (const Drawn& d : {Drawn{8, 140}, Drawn{24, 500}}) {
        Surface* arrow = form().arrowImages->getSurf(d.frame);
        int checked = 0;
        for (int iy = 0; iy < arrow->height; ++iy) {
            for (int ix = 0; ix < arrow->width; ++ix) {
                const uint16_t p = arrow->pixels[static_cast<size_t>(iy) * arrow->width + ix];
                if (p != 0) {
                    ++checked;
                    ASSERT_EQ(shown(d.x - arrow->hotspotX + ix, 224 - arrow->hotspotY + iy), p)
                        << "arrow " << d.frame << " pixel " << ix << "," << iy;
                }
            }
        }
        EXPECT_GT(checked, 0);
    }

    for (int i = 0; i < 3; ++i) {
        frameWith({DIK_NUMPAD2});
    }
    for (int i = 0; i < 10; ++i) {
        frame();
    }
    // Halving with truncation stops one short when gliding down the screen.
    EXPECT_EQ(menu().arrowY, 343);
    EXPECT_EQ(menu().arrowX, 140);
}

TEST_F(MenuTest, EscapeAsksAndOnlyYQuits) {
    for (int i = 0; i < 3; ++i) {
        frame();
    }
    // Inside the question: all keys released, then the answer.
    display().keepAllPages = true;
    // Escape, then a release, then N, then a release, all read inside the question.
    keys().queue({{DIK_ESCAPE}, {}, {DIK_N}, {}});
    dx()->input->poll();
    frame();
    EXPECT_FALSE(form().quitRequested);
    EXPECT_TRUE(linked(form().menu.get()));
    // Eight shutter frames, then the question on the sky colour.
    const auto& pages = display().allPages;
    ASSERT_GE(pages.size(), 9u);
    // By the eighth page the shutter has closed over the centre, and the ninth shows the question
    // on the sky colour.
    EXPECT_EQ(pixelOf(pages[7], 320, 240), 0);
    EXPECT_EQ(pixelOf(pages[8], 0, 0), form().skyColour);
    int ink = 0;
    // More than 50 pixels in this band that are not sky colour show that the question's text was
    // drawn.
    for (int y = 440; y < 470; ++y) {
        for (int x = 200; x < 440; ++x) {
            ink += pixelOf(pages[8], x, y) != form().skyColour;
        }
    }
    EXPECT_GT(ink, 50);
    display().keepAllPages = false;

    frame();
    EXPECT_FALSE(form().quitRequested);
    EXPECT_EQ(shown(0, 0), form().skyColour);  // the menu is back

    // The same sequence with Y sets the quit request.
    keys().queue({{DIK_ESCAPE}, {}, {DIK_Y}, {}});
    dx()->input->poll();
    frame();
    EXPECT_TRUE(form().quitRequested);
}

TEST_F(MenuTest, StartHandsOverToANewMatch) {
    for (int i = 0; i < 4; ++i) {
        frameWith({DIK_DOWN});
    }
    ASSERT_EQ(menu().selected, 4);
    // The music is started as it would be after the intro, so the handover begins from that sound
    // state.
    form().sound(SoundSlot::Music)->play(true);  // as after the intro
    // Right shift on start! starts the match in this frame.
    frameWith({DIK_RSHIFT});

    ASSERT_NE(form().controller, nullptr);
    EXPECT_EQ(form().controller->settings, menu().settings());
    EXPECT_FALSE(linked(form().menu.get()));
    std::vector<KorBase*> roots;
    for (KorBase* node = dx()->children.head; node != nullptr; node = node->nextLink) {
        roots.push_back(node);
    }
    // After the handover the root list holds four entries, with the controller third and the
    // messenger last.
    ASSERT_EQ(roots.size(), 4u);
    EXPECT_EQ(roots[2], form().controller.get());
    EXPECT_EQ(roots[3], form().messenger.get());
    EXPECT_FALSE(playing(16));
    // After the handover the beep's buffer plays at a frequency of 22000.
    EXPECT_EQ(dx()->sound->directSound->getFrequency(form().sound(SoundSlot::Beep)->buffer), 22000);
    // The settings stay with the menu for the next match.
    EXPECT_EQ(menu().selected, 4);
}

}  // namespace
