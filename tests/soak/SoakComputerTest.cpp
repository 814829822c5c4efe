// Computer against computer, match after match, through the real menu and end screen, with
// the game's rules checked after every frame and the heap compared from match to match.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/Random.h"
#include "game/Bomb.h"
#include "game/Cannon.h"
#include "game/Cannonball.h"
#include "game/EndScreen.h"
#include "game/Plane.h"
#include "game/World.h"
#include "tests/game/MatchFixture.h"

namespace {

// Frames a projectile may live: a bomb from far above the sea falls in a few hundred, a
// bullet leaves the screen in about a hundred.
constexpr int kMaxProjectileAge = 2000;
// A match between computers that runs this long is stuck.
constexpr int kMaxMatchFrames = 150000;
// What one block of matches must play at least (six blocks: over 200,000 frames).
constexpr int64_t kMinFramesPerBlock = 34000;
// Heap noise between match starts: messages, trees and sound state differ a little.
constexpr size_t kHeapSlack = 16 * 1024;
// Frames on the menu between matches, long enough for the last fireworks to burn out.
constexpr int kMenuFrames = 60;

struct SoakBlock {
    unsigned firstSeed;
    int matches;
};

// Names the block in test listings instead of dumping its bytes.
void PrintTo(const SoakBlock& block, std::ostream* os) {
    *os << block.matches << " matches from seed " << block.firstSeed;
}

std::string describe(const testing::TestParamInfo<SoakBlock>& info) {
    return "seeds" + std::to_string(info.param.firstSeed) + "to" +
           std::to_string(info.param.firstSeed + info.param.matches - 1);
}

class SoakComputerTest : public MatchFixture, public testing::WithParamInterface<SoakBlock> {
protected:
    // One frame of the main loop. The virtual clock records every sleep for the tests that
    // look at pacing; dropped here, or that record alone would grow through the whole run.
    void step() {
        frame();
        clock().sleeps.clear();
    }

    // "start!" with both sides played by the computer.
    void startComputerMatch(unsigned seed, int32_t warDays, int32_t palmTrees) {
        chooseStart(1, warDays, palmTrees, seed);
        step();
    }

    // From the end screen back to the menu with one key after its first 20 frames.
    void leaveEndScreen() {
        EndScreen* screen = form().endScreen.get();
        ASSERT_NE(screen, nullptr);
        while (screen->frames <= 20) {
            step();
        }
        keys().queue({{DIK_SPACE}, {}});
        dx()->input->poll();
        step();
        ASSERT_TRUE(linked(form().menu.get()));
        ASSERT_FALSE(linked(screen));
    }

    // Links run both ways from head to tail, and no element is left dead after a run.
    void checkList(const char* name, const KorListOwner& list) {
        const KorBase* previous = nullptr;
        int n = 0;
        for (const KorBase* node = list.children.head; node != nullptr; node = node->nextLink) {
            ASSERT_EQ(node->prevLink, previous) << name;
            ASSERT_FALSE(node->dead) << name;
            ASSERT_EQ(node->owner, dx()) << name;
            previous = node;
            ASSERT_LT(++n, 1000000) << name << " does not end";
        }
        ASSERT_EQ(list.children.tail, previous) << name;
    }

    void checkUnit(const Vehicle& unit) {
        ASSERT_GE(unit.heading, 0);
        ASSERT_LE(unit.heading, 255);
        ASSERT_GE(unit.health, 0);
        ASSERT_LE(unit.health, 100);
        ASSERT_GE(unit.energy, 0);
        ASSERT_LE(unit.energy, 100);
        ASSERT_TRUE(std::isfinite(unit.posX) && std::isfinite(unit.posY));
        if (dynamic_cast<const Cannon*>(&unit) != nullptr) {
            ASSERT_TRUE(unit.heading <= 64 || unit.heading >= 192) << unit.heading;
            ASSERT_GE(unit.speed, 10.0);
            ASSERT_LE(unit.speed, 20.0);
            ASSERT_EQ(unit.state, Vehicle::State::Flying);
            ASSERT_EQ(unit.health, 100);  // nothing targets a cannon
            ASSERT_EQ(unit.posX, 320 + 1000 * unit.side);
            ASSERT_EQ(unit.posY, 340);
        } else {
            ASSERT_NE(dynamic_cast<const Plane*>(&unit), nullptr);
            ASSERT_GE(unit.speed, 1.0);
            ASSERT_LE(unit.speed, 10.0);
            ASSERT_LE(static_cast<int>(unit.state), 2);
            ASSERT_EQ(unit.state == Vehicle::State::Sunk, unit.posY > kSeaLine);
            if (unit.state == Vehicle::State::Flying) {
                ASSERT_GT(unit.health, 0);
            }
        }
    }

    // Every projectile is still above the sea, and none lives on and on.
    void checkProjectiles(const KorListOwner& list) {
        std::unordered_map<const KorBase*, int> seen;
        for (const KorBase* node = list.children.head; node != nullptr; node = node->nextLink) {
            double posY = 0;
            if (const auto* bomb = dynamic_cast<const Bomb*>(node)) {
                posY = bomb->posY;
            } else {
                const auto* ball = dynamic_cast<const Cannonball*>(node);
                ASSERT_NE(ball, nullptr);
                posY = ball->posY;
            }
            ASSERT_LE(posY, 370);
            const auto it = ages_.find(node);
            const int age = it == ages_.end() ? 0 : it->second + 1;
            ASSERT_LE(age, kMaxProjectileAge);
            seen[node] = age;
        }
        for (const auto& entry : seen) {
            nextAges_[entry.first] = entry.second;
        }
    }

    void checkFrame(bool phaseChanged) {
        GameController& m = match();
        ASSERT_GE(m.phase, 0);
        ASSERT_LE(m.phase, 2);
        ASSERT_GE(m.endCountdown, 0);
        ASSERT_LE(m.endCountdown, 50);
        if (m.endCountdown > 0) {
            ASSERT_TRUE(m.phaseOver);
        }
        for (int side = 0; side < 2; ++side) {
            ASSERT_NE(m.units[side], nullptr);
            ASSERT_EQ(m.units[side]->side, side);
            checkUnit(*m.units[side]);
            ASSERT_GE(player(side).points, points_[side]);  // scores never go back
            points_[side] = player(side).points;
        }
        ASSERT_GE(dx()->scrollX, -6400);
        ASSERT_LE(dx()->scrollY, 0);

        checkList("root", *dx());
        checkList("bombs", *m.bombs);
        checkList("cannonballs", *m.cannonballs);
        checkList("splashes", *m.splashes);
        checkList("explosions", *m.explosions);
        if (phaseChanged) {
            // Fresh lists: at most what the two units released in this very frame.
            ASSERT_LE(count(*m.bombs), 1);
            ASSERT_LE(count(*m.cannonballs), 2);
            ages_.clear();
        }
        nextAges_.clear();
        checkProjectiles(*m.bombs);
        checkProjectiles(*m.cannonballs);
        ages_.swap(nextAges_);
    }

    // One match from "start!" to its end screen; adds its phase lengths and its own length.
    void playMatch(unsigned seed, int32_t warDays, int32_t palmTrees) {
        startComputerMatch(seed, warDays, palmTrees);
        ASSERT_NE(form().controller, nullptr);
        ASSERT_TRUE(linked(form().controller.get()));
        // Taken where the previous match is gone entirely: its controller was destroyed by
        // "start!", and the menu frames let the last fireworks burn out.
        heap_.push_back(mallinfo2().uordblks);
        points_[0] = points_[1] = 0;
        ages_.clear();
        int32_t day = match().day;
        int32_t phase = match().phase;
        int phaseStart = 0;
        int phases = 0;
        int frameNo = 0;
        while (linked(form().controller.get())) {
            ASSERT_LT(++frameNo, kMaxMatchFrames) << "seed " << seed;
            step();
            if (!linked(form().controller.get())) {
                break;
            }
            const bool changed = match().day != day || match().phase != phase;
            if (changed) {
                phaseLengths_.push_back(frameNo - phaseStart);
                phaseStart = frameNo;
                day = match().day;
                phase = match().phase;
                ++phases;
            }
            ASSERT_NO_FATAL_FAILURE(checkFrame(changed)) << "seed " << seed << " frame " << frameNo;
        }
        phaseLengths_.push_back(frameNo - phaseStart);
        EXPECT_EQ(phases + 1, 3 * warDays) << "seed " << seed;
        matchLengths_.push_back(frameNo);
        lengthsByDays_[std::min(warDays, 3) - 1].push_back(frameNo);
        totalFrames_ += frameNo;
        ASSERT_NO_FATAL_FAILURE(leaveEndScreen());
        for (int i = 0; i < kMenuFrames; ++i) {
            step();
        }
    }

    static int median(std::vector<int> values) {
        std::sort(values.begin(), values.end());
        return values.empty() ? 0 : values[values.size() / 2];
    }

    std::unordered_map<const KorBase*, int> ages_;
    std::unordered_map<const KorBase*, int> nextAges_;
    int32_t points_[2] = {0, 0};
    std::vector<int> phaseLengths_;
    std::vector<int> matchLengths_;
    std::vector<int> lengthsByDays_[3];  // match lengths for one, two and three war days
    int64_t totalFrames_ = 0;
    std::vector<size_t> heap_;  // bytes in use at the start of each match
};

TEST_P(SoakComputerTest, ComputersPlayWholeMatchesWithinTheRulesAndTheHeapStaysFlat) {
    const SoakBlock block = GetParam();
    phaseLengths_.reserve(static_cast<size_t>(block.matches) * 12);
    matchLengths_.reserve(static_cast<size_t>(block.matches));
    heap_.reserve(static_cast<size_t>(block.matches));
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < block.matches; ++i) {
        const unsigned seed = block.firstSeed + static_cast<unsigned>(i);
        // Settings vary with the seed: one to three days, one to ten trees.
        const int32_t warDays = 1 + static_cast<int32_t>(seed % 3);
        const int32_t palmTrees = 1 + static_cast<int32_t>((seed * 7) % 10);
        ASSERT_NO_FATAL_FAILURE(playMatch(seed, warDays, palmTrees)) << "seed " << seed;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    std::printf(
        "soak: %d matches, %lld frames in %.1f s; phase median %d longest %d; "
        "match median %d longest %d frames\n",
        block.matches, static_cast<long long>(totalFrames_), seconds, median(phaseLengths_),
        *std::max_element(phaseLengths_.begin(), phaseLengths_.end()), median(matchLengths_),
        *std::max_element(matchLengths_.begin(), matchLengths_.end()));
    for (int days = 1; days <= 3; ++days) {
        const std::vector<int>& lengths = lengthsByDays_[days - 1];
        if (!lengths.empty()) {
            std::printf("soak: %d war day(s): %zu matches, median %d longest %d frames\n", days,
                        lengths.size(), median(lengths),
                        *std::max_element(lengths.begin(), lengths.end()));
        }
    }
    std::printf("soak heap at each match start:");
    for (size_t bytes : heap_) {
        std::printf(" %zu", bytes);
    }
    std::printf("\n");

    // Together the blocks play well over 200,000 frames; a block far below its share means
    // the matches no longer last as they did and the soak covers less than it claims.
    EXPECT_GE(totalFrames_, kMinFramesPerBlock);
    // The first match makes what lives for the whole run (the end screen, buffers that
    // reach their size); from the second on every match must start on the same heap.
    ASSERT_GE(heap_.size(), 3u);
    const size_t baseline = heap_[1];
    const size_t highest = *std::max_element(heap_.begin() + 1, heap_.end());
    EXPECT_LE(highest - baseline, kHeapSlack) << "heap grew from " << baseline << " to " << highest;
}

// Six processes under ctest, each well inside a minute on a loaded machine.
INSTANTIATE_TEST_SUITE_P(Seeds, SoakComputerTest,
                         testing::Values(SoakBlock{1, 20}, SoakBlock{21, 20}, SoakBlock{41, 20},
                                         SoakBlock{61, 20}, SoakBlock{81, 20}, SoakBlock{101, 20}),
                         describe);

}  // namespace
