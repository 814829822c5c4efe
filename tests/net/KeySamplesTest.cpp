// A player's keyboard as one byte, and the key state both programs build from two of them.
#include <gtest/gtest.h>

#include "engine/net/KeySamples.h"
#include "platform/KeyCodes.h"

namespace {

net::KeyState pressed(std::initializer_list<uint8_t> codes) {
    net::KeyState keys{};
    for (uint8_t code : codes) {
        keys[code] = 0x80;
    }
    return keys;
}

TEST(KeySamples, EitherSidesKeysGiveTheSameActions) {
    const struct {
        net::KeyState keys;
        uint8_t sample;
    } cases[] = {
        {pressed({}), 0},
        {pressed({DIK_A}), net::kActionLeft},
        {pressed({DIK_NUMPAD4}), net::kActionLeft},
        {pressed({DIK_LEFT}), net::kActionLeft},
        {pressed({DIK_W, DIK_RSHIFT}), net::kActionUp | net::kActionFire},
        {pressed({DIK_DOWN, DIK_X, DIK_D}), net::kActionDown | net::kActionRight},
        {pressed({DIK_ESCAPE}), net::kActionEscape},
        {pressed({DIK_SPACE}), net::kActionOther},
        {pressed({DIK_Y, DIK_LSHIFT}), net::kActionOther | net::kActionFire},
        {pressed({DIK_P}), net::kActionPause},
        {pressed({DIK_PAUSE, DIK_RETURN}), net::kActionPause | net::kActionOther},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::sampleKeys(c.keys), c.sample);
    }
    net::KeyState released = pressed({DIK_A});
    released[DIK_A] = 0x7F;  // bit 7 alone says down
    EXPECT_EQ(net::sampleKeys(released), 0);
}

TEST(KeySamples, MergeTakesEachSidesActionsFromItsPlayerAndEscapeFromEither) {
    const net::KeyState keys =
        net::mergeSamples(net::kActionLeft | net::kActionFire, net::kActionUp | net::kActionOther);
    EXPECT_EQ(keys, pressed({DIK_A, DIK_LSHIFT, DIK_NUMPAD8, DIK_RETURN}));
    EXPECT_EQ(net::mergeSamples(0, net::kActionEscape), pressed({DIK_ESCAPE}));
    EXPECT_EQ(net::mergeSamples(net::kActionEscape | net::kActionOther, 0),
              pressed({DIK_ESCAPE, DIK_SPACE}));
    // Each side's pause has a key of its own, so the game can tell who paused.
    EXPECT_EQ(net::mergeSamples(net::kActionPause, 0), pressed({DIK_P}));
    EXPECT_EQ(net::mergeSamples(0, net::kActionPause), pressed({DIK_PAUSE}));
    EXPECT_EQ(net::splitMerged(pressed({DIK_PAUSE})),
              std::make_pair(uint8_t{0}, net::kActionPause));
    // Every sample of the left player survives the trip through the merged keys.
    for (int sample = 0; sample <= net::kActionMask; ++sample) {
        const auto left = static_cast<uint8_t>(sample);
        EXPECT_EQ(net::sampleKeys(net::mergeSamples(left, 0)), left);
    }
}

// What a watcher is sent of a poll: every merged state splits into two samples that merge
// back to it, and a state no merge makes is not split.
TEST(KeySamples, EveryMergedStateSplitsBackIntoItsSamples) {
    for (unsigned left = 0; left <= net::kActionMask; ++left) {
        for (unsigned right = 0; right <= net::kActionMask; ++right) {
            const net::KeyState merged =
                net::mergeSamples(static_cast<uint8_t>(left), static_cast<uint8_t>(right));
            const auto split = net::splitMerged(merged);
            ASSERT_TRUE(split.has_value()) << left << " " << right;
            EXPECT_EQ(net::mergeSamples(split->first, split->second), merged);
        }
    }
    net::KeyState stray{};
    stray[DIK_TAB] = 0x80;
    EXPECT_FALSE(net::splitMerged(stray).has_value());
    net::KeyState half = net::mergeSamples(net::kActionFire, 0);
    for (uint8_t& key : half) {
        key = key != 0 ? 0x01 : 0;  // down is bit 7 only
    }
    EXPECT_FALSE(net::splitMerged(half).has_value());
}

}  // namespace
