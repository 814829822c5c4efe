// A tournament between the computer's levels: short matches with fixed seeds, each pairing
// played from both sides so that neither side's start decides it. The stronger level must win
// most of them; the table goes to the test's output.
#include <gtest/gtest.h>

#include <cstdio>
#include <utility>

#include "engine/core/Random.h"
#include "game/EndScreen.h"
#include "tests/game/MatchFixture.h"

namespace {

// A one-day match between computers that runs this long is stuck.
constexpr int kMaxMatchFrames = 60000;
constexpr int kMatchesPerPairing = 120;  // half with the stronger level on each side
constexpr double kMinShare = 0.7;

struct Tally {
    int strongerWins = 0;
    int weakerWins = 0;
    int draws = 0;
};

class ComputerLevelsTest : public MatchFixture {
protected:
    // One match of a single war day; the points of the left and the right side.
    std::pair<int32_t, int32_t> play(ComputerLevel left, ComputerLevel right, unsigned seed) {
        chooseStart(1, 1, 3, seed);
        form().menu->leftLevel = static_cast<int32_t>(left);
        form().menu->rightLevel = static_cast<int32_t>(right);
        frame();
        EXPECT_NE(form().controller, nullptr);
        EXPECT_EQ(match().settings.leftLevel, left);
        int n = 0;
        while (form().endScreen == nullptr || !linked(form().endScreen.get())) {
            frame();
            clock().sleeps.clear();
            if (++n > kMaxMatchFrames) {
                ADD_FAILURE() << "seed " << seed << " does not end";
                return {0, 0};
            }
        }
        EndScreen& screen = *form().endScreen;
        const std::pair<int32_t, int32_t> points{screen.leftPoints, screen.rightPoints};
        while (screen.frames <= 20) {
            frame();
        }
        keys().queue({{DIK_SPACE}, {}});
        dx()->input->poll();
        frame();
        EXPECT_TRUE(linked(form().menu.get()));
        return points;
    }

    Tally pairing(ComputerLevel stronger, ComputerLevel weaker, unsigned firstSeed) {
        Tally tally;
        for (int i = 0; i < kMatchesPerPairing; ++i) {
            const unsigned seed = firstSeed + static_cast<unsigned>(i);
            const bool strongerLeft = i % 2 == 0;
            const auto [left, right] =
                strongerLeft ? play(stronger, weaker, seed) : play(weaker, stronger, seed);
            const int32_t strong = strongerLeft ? left : right;
            const int32_t weak = strongerLeft ? right : left;
            if (strong > weak) {
                ++tally.strongerWins;
            } else if (weak > strong) {
                ++tally.weakerWins;
            } else {
                ++tally.draws;
            }
        }
        std::printf("levels: %s against %s in %d matches: %d won, %d lost, %d drawn\n",
                    levelName(stronger), levelName(weaker), kMatchesPerPairing, tally.strongerWins,
                    tally.weakerWins, tally.draws);
        return tally;
    }
};

}  // namespace

TEST_F(ComputerLevelsTest, HardBeatsNormalAndNormalBeatsEasy) {
    const Tally hard = pairing(ComputerLevel::Hard, ComputerLevel::Normal, 5000);
    EXPECT_GE(hard.strongerWins, kMinShare * kMatchesPerPairing);
    const Tally normal = pairing(ComputerLevel::Normal, ComputerLevel::Easy, 7000);
    EXPECT_GE(normal.strongerWins, kMinShare * kMatchesPerPairing);
}
