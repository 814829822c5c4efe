// The match settings as a value and as the five bytes a greeting and a match journal carry:
// the bytes of settings within the limits must never change, or recorded journals would
// read differently.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "game/MatchSettings.h"

namespace {

MatchSettings make(bool left, bool right, int32_t days, int32_t palms,
                   ComputerLevel leftLevel = ComputerLevel::Normal,
                   ComputerLevel rightLevel = ComputerLevel::Normal) {
    MatchSettings s;
    s.leftLevel = leftLevel;
    s.rightLevel = rightLevel;
    s.leftComputer = left;
    s.rightComputer = right;
    s.warDays = days;
    s.palmTrees = palms;
    return s;
}

TEST(MatchSettings, EncodesAsFiveBytesAndReadsThemBack) {
    struct Case {
        MatchSettings settings;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {make(true, false, 5, 3), {1, 0, 5, 0, 3}},
        {make(false, true, 300, 10), {0, 1, 0x2C, 0x01, 10}},
        {make(false, false, 1, 1), {0, 0, 1, 0, 1}},
        {make(true, true, MatchSettings::maxWarDays, 7), {1, 1, 0xFF, 0xFF, 7}},
        // Levels other than the design's follow the five bytes.
        {make(true, true, 1, 3, ComputerLevel::Hard, ComputerLevel::Normal), {1, 1, 1, 0, 3, 2, 1}},
        {make(true, false, 2, 3, ComputerLevel::Normal, ComputerLevel::Easy),
         {1, 0, 2, 0, 3, 1, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.settings.encode(), c.bytes) << c.settings.warDays;
        const std::optional<MatchSettings> back = MatchSettings::decode(c.bytes);
        ASSERT_TRUE(back.has_value()) << c.settings.warDays;
        EXPECT_EQ(*back, c.settings);
    }
}

TEST(MatchSettings, RefusesBytesThatAreNotSettings) {
    const std::vector<std::vector<uint8_t>> bad = {
        {},                        // empty
        {0, 0, 1, 0},              // short
        {0, 0, 1, 0, 3, 0},        // long
        {2, 0, 1, 0, 3},           // a flag other than 0 or 1
        {0, 2, 1, 0, 3},           //
        {0, 0, 0, 0, 3},           // no war day
        {0, 0, 1, 0, 0},           // no palm tree
        {0, 0, 1, 0, 11},          // more palm trees than an island holds
        {0, 0, 1, 0, 3, 3, 1},     // a level beyond hard
        {0, 0, 1, 0, 3, 1, 0, 0},  // longer than with levels
    };
    for (const auto& bytes : bad) {
        EXPECT_FALSE(MatchSettings::decode(bytes).has_value()) << bytes.size();
    }
}

TEST(MatchSettings, OutOfRangeNumbersAreClampedBeforeTheyTravel) {
    EXPECT_EQ(make(false, false, 0, 0).encode(), make(false, false, 1, 1).encode());
    EXPECT_EQ(make(false, false, 70000, 40).encode(),
              make(false, false, MatchSettings::maxWarDays, 10).encode());
    EXPECT_EQ(make(true, false, -3, 4).clamped(), make(true, false, 1, 4));
}

}  // namespace
