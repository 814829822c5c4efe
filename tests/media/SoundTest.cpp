// The sound device and Sound on the headless platform: opening, silent mode, loading from
// the pack, the five operations, the enable switch, and playAt's pan.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "engine/media/Sound.h"
#include "tests/media/SoundTestFixture.h"

namespace {

using mediatest::MediaTest;
using mediatest::monoWav;

// The part of the single dialog that is shown when the audio device cannot be opened.
constexpr const char* kNoDevice = "Cannot create DirectSound object. Continuing without sound.";

// The samples run 10, 17, 24, …, rising by 7, so each one is nonzero and distinct, and a dropped,
// repeated or shifted sample shows up in a comparison; ramp(100) ends at 703.
std::vector<int16_t> ramp(int n) {
    std::vector<int16_t> s;
    for (int i = 0; i < n; ++i) {
        s.push_back(static_cast<int16_t>(10 + 7 * i));
    }
    return s;
}

using SoundDevice = MediaTest;

TEST_F(SoundDevice, OpensTheAudioDeviceAt22050HzAndPlaysThroughIt) {
    const auto source = ramp(100);
    usePack({{"sfx/a.wav", monoWav(source)}});
    startSound();
    ASSERT_NE(dx->sound.get(), nullptr);
    ASSERT_NE(mixer(), nullptr);
    EXPECT_TRUE(log.has("Creating KorSound object..."));
    EXPECT_EQ(audio->calls(), std::vector<std::string>{"open 22050"});
    EXPECT_TRUE(tp.dialog().messages.empty());

    Sound sound(dx, "sfx/a.wav");
    // 100 16-bit mono samples make up the 200 bytes logged.
    EXPECT_TRUE(log.has("Loading sound file [sfx/a.wav], 200 bytes ."));
    ASSERT_NE(sound.buffer, nullptr);
    EXPECT_EQ(sound.getFrequency(), 22050);
    sound.play(false);
    // render returns interleaved stereo. The left channel must carry the 100 samples unchanged,
    // and by frame 110 the sound, played once, has ended.
    auto left = MediaTest::channel(audio->render(120), 0);
    for (size_t i = 0; i < 100; ++i) {
        ASSERT_EQ(left[i], source[i]);
    }
    EXPECT_EQ(left[110], 0);

    // Destroying the device closes it; the sound outlives it harmlessly.
    dx->sound.reset();
    EXPECT_EQ(audio->calls().back(), "close");
    sound.play(true);
    sound.stop();
}

TEST_F(SoundDevice, NoDeviceMeansOneDialogAndSilence) {
    audio->failOpen = true;
    startSound();
    ASSERT_NE(dx->sound.get(), nullptr);
    // The device object exists but holds no mixer, which is what silent mode means here; exactly
    // one dialog is raised.
    EXPECT_EQ(dx->sound->directSound, nullptr);
    ASSERT_EQ(tp.dialog().messages.size(), 1u);
    EXPECT_NE(tp.dialog().messages[0].text.find(kNoDevice), std::string::npos);
    EXPECT_NE(tp.dialog().messages[0].text.find("KorSound::KorSound()"), std::string::npos);

    // No file is opened: a name missing from the pack goes unnoticed.
    usePack({});
    // In silent mode the load is skipped before any lookup in the empty pack, so the missing name
    // raises nothing.
    Sound sound(dx, "sfx/missing.wav");
    EXPECT_TRUE(log.has("Warning: DirectSound object not available, skipping sound load"));
    EXPECT_EQ(sound.buffer, nullptr);
    sound.play(true);
    sound.setPan(-10000);
    sound.stop();
    // A falling plane's pitch rule: answer + 10, which changes nothing.
    sound.setFrequency(sound.getFrequency() + 10);
    EXPECT_EQ(sound.getFrequency(), 0);
    EXPECT_EQ(tp.dialog().messages.size(), 1u);
}

TEST_F(SoundDevice, DisabledSoundIgnoresAllFiveOperations) {
    usePack({{"sfx/a.wav", monoWav(ramp(500), 11025)}});
    startSound();
    Sound sound(dx, "sfx/a.wav");
    sound.play(true);

    // While sound is disabled, getFrequency reports 0, and setFrequency, setPan, stop and play
    // leave the voice as it was. Re-enabling shows the file's 11025 Hz and a pan of 0, both
    // untouched.
    dx->soundEnabled = false;
    EXPECT_EQ(sound.getFrequency(), 0);
    sound.setFrequency(20000);
    sound.setPan(-10000);
    sound.stop();
    EXPECT_TRUE(mixer()->isPlaying(sound.buffer));  // stop was ignored
    sound.play(false);
    EXPECT_TRUE(mixer()->isPlaying(sound.buffer));

    dx->soundEnabled = true;
    EXPECT_EQ(sound.getFrequency(), 11025);
    EXPECT_EQ(mixer()->getPan(sound.buffer), 0);
    sound.stop();
    EXPECT_FALSE(mixer()->isPlaying(sound.buffer));
}

TEST_F(SoundDevice, OperationsReachTheVoice) {
    usePack({{"sfx/a.wav", monoWav(ramp(300), 11025)}});
    startSound();
    Sound sound(dx, "sfx/a.wav");
    sound.setFrequency(22000);
    EXPECT_EQ(sound.getFrequency(), 22000);
    // A frequency of 0 goes back to the rate read from the file.
    sound.setFrequency(0);
    EXPECT_EQ(sound.getFrequency(), 11025);
    sound.setPan(-3000);
    EXPECT_EQ(mixer()->getPan(sound.buffer), -3000);
    sound.play(true);
    audio->render(50);
    // Fifty rendered frames move a looping voice past its start.
    EXPECT_GT(mixer()->position(sound.buffer), 0);
    // stop then play(true): the loop starts from the beginning.
    sound.stop();
    sound.play(true);
    EXPECT_EQ(mixer()->position(sound.buffer), 0);
    EXPECT_TRUE(mixer()->isPlaying(sound.buffer));

    // Each Sound holds one mixer voice for its lifetime; the inner sound's voice goes away when it
    // is destroyed.
    EXPECT_EQ(mixer()->voiceCount(), 1u);
    {
        Sound second(dx, "sfx/a.wav");
        EXPECT_EQ(mixer()->voiceCount(), 2u);
    }
    EXPECT_EQ(mixer()->voiceCount(), 1u);
}

TEST(PanForScreenX, TruncatesTowardZeroAndPassesBeyondTheScreenUnclamped) {
    struct Case {
        int32_t x;
        int32_t scrollX;
        int32_t pan;
    };
    // The expected pans fit (x - scrollX - 320) * 10000 / 640, truncated toward zero. For x = 999
    // and scrollX = 1000, that gives -321 * 15.625 = -5015.625, so -5015. For x = 2000 and scrollX
    // = 0, it gives 1680 * 15.625 = 26250, which is beyond any screen edge and is not clamped.
    const Case cases[] = {
        {320, 0, 0},  {1320, 1000, 0}, {1000, 1000, -5000}, {999, 1000, -5015}, {1640, 1000, 5000},
        {321, 0, 15}, {319, 0, -15},   {-1000, 0, -20625},  {2000, 0, 26250},   {1319, 1000, -15},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panForScreenX(c.x, c.scrollX), c.pan) << c.x << " - " << c.scrollX;
    }
}

TEST_F(SoundDevice, PlayAtPansByScreenPositionAndPlaysOnce) {
    usePack({{"sfx/a.wav", monoWav(ramp(100))}});
    startSound();
    Sound sound(dx, "sfx/a.wav");
    dx->scrollX = 700;
    struct Case {
        int32_t x;
        int32_t pan;
    };
    // With scrollX at 700, x = 3000 gives 1980 * 15.625 = 30937 from panForScreenX, which the
    // mixer holds at 10000.
    for (const Case& c : {Case{1020, 0}, Case{700, -5000}, Case{699, -5015}, Case{3000, 10000}}) {
        playAt(&sound, c.x);
        EXPECT_EQ(mixer()->getPan(sound.buffer), c.pan) << c.x;  // beyond 10000 acts as 10000
        EXPECT_TRUE(mixer()->isPlaying(sound.buffer));
    }
    // 200 frames outlast the 100-sample sound, so a single play has ended.
    audio->render(200);
    EXPECT_FALSE(mixer()->isPlaying(sound.buffer));  // once, not looping
}

// The device thread renders while the game thread loads, plays and destroys sounds and
// finally closes the device. Meant to run under ThreadSanitizer as well as plainly.
TEST_F(SoundDevice, DeviceThreadRendersWhileTheGameChangesSounds) {
    // The render loop runs on its own thread the whole time; done is atomic, so reading the flag
    // there is not a data race.
    usePack({{"sfx/a.wav", monoWav(ramp(300), 11025)}});
    startSound();
    std::atomic<bool> done{false};
    std::thread device([&] {
        while (!done.load()) {
            audio->render(128);
        }
    });
    for (int round = 0; round < 50; ++round) {
        auto sound = std::make_unique<Sound>(dx, "sfx/a.wav");
        sound->setPan(round * 300 - 7000);
        sound->setFrequency(8000 + round * 100);
        sound->play(round % 2 == 0);
        playAt(sound.get(), round * 20);
        sound->stop();
        sound->play(true);
    }
    // The device is closed while the render thread is still running, and only then is the thread
    // told to stop.
    dx->sound.reset();
    done = true;
    device.join();
    EXPECT_FALSE(audio->isOpen());
}

}  // namespace
