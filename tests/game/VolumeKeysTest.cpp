// The volume keys step the effects' and the music's volume, the mixer follows at once, the
// file keeps them, and the music is silent when its volume is off.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "game/RememberedChoices.h"
#include "game/SettingsFile.h"
#include "game/SoundSlot.h"
#include "game/VolumeKeys.h"
#include "tests/game/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

class VolumeKeysTest : public ShellFixture {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvana-volumes-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        path_ = (dir_ / "corvana" / "settings").string();
        loadWithoutIntro();
    }
    void TearDown() override { fs::remove_all(dir_); }

    // One poll with `codes` newly down, and the frame's end as the main loop reports it.
    void press(VolumeKeys& volumes, const std::vector<uint8_t>& codes) {
        keys().queue({codes, {}});
        dx()->input->poll();
        volumes.frameEnded();
        dx()->input->poll();
        volumes.frameEnded();
    }
    Mixer& mixer() { return *dx()->sound->directSound; }
    // Whether the music, alone, is heard.
    bool musicHeard() {
        form().sound(SoundSlot::Music)->play(true);
        audio_->render(2048);
        bool heard = false;
        for (int16_t sample : audio_->render(4096)) {
            heard = heard || sample != 0;
        }
        form().sound(SoundSlot::Music)->stop();
        audio_->render(2048);
        return heard;
    }

    fs::path dir_;
    std::string path_;
};

}  // namespace

TEST(VolumeSteps, AQuarterDownAPressAndFullAgainAfterOff) {
    const struct {
        int32_t from;
        int32_t to;
    } cases[] = {{100, 75}, {75, 50}, {50, 25}, {25, 0}, {0, 100}, {60, 50}, {1, 0}, {99, 75}};
    for (const auto& c : cases) {
        EXPECT_EQ(VolumeKeys::stepDown(c.from), c.to) << c.from;
    }
}

TEST_F(VolumeKeysTest, KeysStepTheVolumesTheMixerFollowsAndTheFileKeepsThem) {
    Preferences start;
    start.effectsVolume = 50;
    RememberedChoices choices(form(), start, path_, true);
    VolumeKeys volumes(form(), choices);
    volumes.idleUntil(0);  // the first hook sets the mixer to the file's volumes
    EXPECT_EQ(mixer().gain(SoundKind::Effects), 0.5f);
    EXPECT_EQ(mixer().gain(SoundKind::Music), 1.0f);
    EXPECT_TRUE(musicHeard());
    EXPECT_FALSE(fs::exists(path_));  // nothing changed yet

    press(volumes, {VolumeKeys::effectsKey});
    EXPECT_EQ(mixer().gain(SoundKind::Effects), 0.25f);
    for (int i = 0; i < 4; ++i) {
        press(volumes, {VolumeKeys::musicKey});
    }
    EXPECT_EQ(mixer().gain(SoundKind::Music), 0.0f);
    EXPECT_FALSE(musicHeard());
    settingsfile::Loaded saved = settingsfile::load(path_);
    EXPECT_EQ(saved.message, "");
    EXPECT_EQ(saved.prefs.effectsVolume, 25);
    EXPECT_EQ(saved.prefs.musicVolume, 0);

    // The line shows what was chosen over the page, then goes.
    const std::vector<uint16_t> before = dx()->backBuffer->pixels;
    volumes.drawOverlay();
    EXPECT_NE(dx()->backBuffer->pixels, before);
    for (int i = 0; i < VolumeKeys::shownFrames; ++i) {
        volumes.frameEnded();
    }
    dx()->backBuffer->pixels = before;
    volumes.drawOverlay();
    EXPECT_EQ(dx()->backBuffer->pixels, before);

    // One more press of the music key brings it back in full.
    press(volumes, {VolumeKeys::musicKey});
    EXPECT_TRUE(musicHeard());
    EXPECT_EQ(settingsfile::load(path_).prefs.musicVolume, 100);
}

TEST_F(VolumeKeysTest, MutedSilencesBothUntilAVolumeKeyIsPressed) {
    Preferences start;
    start.muted = true;
    RememberedChoices choices(form(), start, "", true);
    VolumeKeys volumes(form(), choices);
    volumes.idleUntil(0);
    EXPECT_EQ(mixer().gain(SoundKind::Effects), 0.0f);
    EXPECT_FALSE(musicHeard());
    press(volumes, {VolumeKeys::musicKey});
    EXPECT_FALSE(choices.prefs().muted);
    EXPECT_EQ(mixer().gain(SoundKind::Effects), 1.0f);
    EXPECT_EQ(mixer().gain(SoundKind::Music), 0.75f);
}
