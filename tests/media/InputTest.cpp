// Keyboard input: sampled state, hit versus held, failed reads, simulated presses and the
// two blocking waits, driven by the headless keyboard script.
#include <gtest/gtest.h>

#include "engine/core/KorDX.h"
#include "engine/media/KorInput.h"
#include "platform/KeyCodes.h"
#include "tests/support/TestPlatform.h"

namespace {

// Each test gets a fresh headless platform with only the keyboard started, and reaches straight
// into the device's input object to read and write its state.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dx = tp.device();
        // Starting input reads the keyboard once, so every test begins with a read count of one.
        dx->startInput(KorInput::kKeyboard);
        input = dx->input.get();
    }
    TestPlatform tp;
    KorDX* dx = nullptr;
    KorInput* input = nullptr;
};

}  // namespace

TEST_F(InputTest, StartsClearAfterOnePollWithTheMouseAtTheCentre) {
    EXPECT_EQ(tp.keyboard().reads, 1);
    EXPECT_TRUE(input->keyboardSelected);
    EXPECT_FALSE(input->mouseSelected);
    EXPECT_FALSE(input->anyKeyHit());
    // The mouse starts at the centre of its 640 by 480 bounds: 320 is 640 / 2 and 240 is 480 / 2.
    EXPECT_EQ(input->mouseX, 320);
    EXPECT_EQ(input->mouseY, 240);
    EXPECT_EQ(input->mouseBounds.right, 640);
    EXPECT_EQ(input->mouseBounds.bottom, 480);
}

// Each poll takes one queued state. LSHIFT is hit on the first poll and only held on the second,
// where NUMPAD8 is new and so is hit. The third poll has nothing down.
TEST_F(InputTest, HeldKeyIsHitOnlyAtTheFirstPoll) {
    tp.keyboard().queueKeys({DIK_LSHIFT});
    tp.keyboard().queueKeys({DIK_LSHIFT, DIK_NUMPAD8});
    tp.keyboard().queueKeys({});

    input->poll();
    EXPECT_TRUE(input->keyDown(DIK_LSHIFT));
    EXPECT_TRUE(input->keyHit(DIK_LSHIFT));
    EXPECT_TRUE(input->anyKeyHit());

    input->poll();
    EXPECT_TRUE(input->keyDown(DIK_LSHIFT));
    EXPECT_FALSE(input->keyHit(DIK_LSHIFT));
    EXPECT_TRUE(input->keyHit(DIK_NUMPAD8));

    input->poll();
    EXPECT_FALSE(input->keyDown(DIK_LSHIFT));
    EXPECT_FALSE(input->keyHit(DIK_LSHIFT));
    EXPECT_FALSE(input->anyKeyHit());
}

TEST_F(InputTest, FailedReadKeepsHeldKeysAndReportsNoHits) {
    tp.keyboard().queueKeys({DIK_UP});
    input->poll();
    ASSERT_TRUE(input->keyHit(DIK_UP));

    // The failing poll keeps UP down but clears all hits. The poll after it succeeds, sees no keys
    // and releases UP.
    tp.keyboard().failReads(1);
    tp.keyboard().queueKeys({});  // would release the key, had the read worked
    input->poll();
    EXPECT_TRUE(input->keyDown(DIK_UP));
    EXPECT_FALSE(input->keyHit(DIK_UP));
    EXPECT_FALSE(input->anyKeyHit());

    input->poll();  // the device is back
    EXPECT_FALSE(input->keyDown(DIK_UP));
}

TEST_F(InputTest, SimulatedPressLastsUntilTheNextPoll) {
    // Writing 0xFF into keys counts as a hit only because the previous poll saw the key up. The
    // next poll overwrites it with the device state.
    input->keys[DIK_RSHIFT] = 0xFF;
    EXPECT_TRUE(input->keyDown(DIK_RSHIFT));
    EXPECT_TRUE(input->keyHit(DIK_RSHIFT));
    input->poll();
    EXPECT_FALSE(input->keyDown(DIK_RSHIFT));

    // Stored over a key that was already down at the previous poll: held, not hit.
    tp.keyboard().queueKeys({DIK_RSHIFT});
    input->poll();
    tp.keyboard().queueKeys({DIK_RSHIFT});
    input->poll();
    // This time the previous poll already had RSHIFT down, so the same write is held, not hit.
    input->keys[DIK_RSHIFT] = 0xFF;
    EXPECT_TRUE(input->keyDown(DIK_RSHIFT));
    EXPECT_FALSE(input->keyHit(DIK_RSHIFT));
}

TEST_F(InputTest, WaitAnyKeyReturnsAtOnceForAPressAlreadySeen) {
    tp.keyboard().queueKeys({DIK_RETURN});
    input->poll();
    const int reads = tp.keyboard().reads;
    // A hit that is already pending ends the wait without reading the device, so the read count
    // stays the same.
    input->waitAnyKey();
    EXPECT_EQ(tp.keyboard().reads, reads);
}

TEST_F(InputTest, WaitAnyKeyPollsUntilANewPress) {
    // A key held from before does not count; the new press at virtual 500 ms does.
    tp.keyboard().press(DIK_A);
    input->poll();
    // The second poll turns A from hit into held, so A cannot end the wait.
    input->poll();
    tp.keyboard().scheduleKey(tp.clock().elapsedMs() + 500, DIK_Y, true);
    input->waitAnyKey();
    EXPECT_TRUE(input->keyHit(DIK_Y));
    EXPECT_GE(tp.clock().elapsedMs(), 500);
    // The wait must return within 10 virtual milliseconds of the new press.
    EXPECT_LT(tp.clock().elapsedMs(), 510);
}

TEST_F(InputTest, WaitKeysReleasedPollsAtLeastOnceThenUntilAllAreUp) {
    int reads = tp.keyboard().reads;
    // Even with no keys down, the wait reads the device exactly once.
    input->waitKeysReleased();
    EXPECT_EQ(tp.keyboard().reads, reads + 1);

    tp.keyboard().press(DIK_ESCAPE);
    tp.keyboard().scheduleKey(tp.clock().elapsedMs() + 200, DIK_ESCAPE, false);
    reads = tp.keyboard().reads;
    input->waitKeysReleased();
    EXPECT_FALSE(input->keyDown(DIK_ESCAPE));
    // More than one extra read shows that the wait kept polling until the release at 200 ms.
    EXPECT_GT(tp.keyboard().reads, reads + 1);
    EXPECT_GE(tp.clock().elapsedMs(), 200);
}

TEST_F(InputTest, FramePollsAfterPacingSoTheNextFrameSeesTheNewState) {
    dx->frameTimer.start(38);
    tp.keyboard().scheduleKey(20, DIK_W, true);  // pressed while the frame sleeps
    // W goes down at 20 ms while update is pacing the frame. It is hit afterwards because update
    // polls after it sleeps.
    dx->update();
    EXPECT_TRUE(input->keyHit(DIK_W));
}
