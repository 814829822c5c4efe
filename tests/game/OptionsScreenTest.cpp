// The options screen: F2 opens it from the menu, which stands still meanwhile; an action takes
// a new key or controller button (swapped with the action that had it), left and right set a
// volume at once, "defaults" gives back the design's, and Escape leaves and keeps it all in
// the file. A controller works all of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "engine/media/KorSound.h"
#include "engine/media/Mixer.h"
#include "game/GamepadMapping.h"
#include "game/MMenu.h"
#include "game/OptionsScreen.h"
#include "game/RememberedChoices.h"
#include "game/SettingsFile.h"
#include "platform/Gamepads.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

class OptionsScreenTest : public ShellFixture {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvana-options-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        path_ = (dir_ / "corvana" / "settings").string();
        loadWithoutIntro();
    }
    void TearDown() override { fs::remove_all(dir_); }

    void tap(uint8_t code, int times = 1) {
        for (int i = 0; i < times; ++i) {
            frameWith({code});
            frameWith({});
        }
    }

    // Two controllers, left (1) and right (2), on the game's design table, as the only hands
    // on the keyboard.
    void plugPads() {
        pads_ = platform::Gamepads(gamepadMapping());
        pads_.connect(1);
        pads_.connect(2);
        keys().beforeRead = [this](ScriptedKeyboard& k) {
            k.releaseAll();
            pads_.apply(k.held.data());
        };
    }
    void padFrame() {
        dx()->input->poll();
        dx()->backBuffer->fill(nullptr, form().skyColour);
        dx()->update();
    }
    void press(int pad, platform::PadButton button, int times = 1) {
        for (int i = 0; i < times; ++i) {
            pads_.setButton(pad, button, true);
            padFrame();
            pads_.setButton(pad, button, false);
            padFrame();
        }
    }

    fs::path dir_;
    std::string path_;
    platform::Gamepads pads_;
};

}  // namespace

TEST_F(OptionsScreenTest, KeysAndVolumesAreChosenAndKeptOnLeaving) {
    RememberedChoices choices(form(), Preferences{}, path_, true);
    form().addObserver(choices);
    OptionsScreen options(form(), choices, KeyBindings{});
    form().addObserver(options);
    frameWith({});
    EXPECT_EQ(form().menuHints.line(), "F2 options (shoulder button)");

    tap(OptionsScreen::openKey);
    ASSERT_TRUE(options.open());
    const int32_t menuLine = form().menu->selected;
    // The left player's fire: the fifth line. Return waits for a key, J is given.
    tap(DIK_X, 4);
    EXPECT_EQ(form().menu->selected, menuLine);  // the menu did not move under the screen
    tap(DIK_RETURN);
    ASSERT_TRUE(options.waitingForKey());
    tap(DIK_J);
    EXPECT_FALSE(options.waitingForKey());
    EXPECT_EQ(options.draft().keys.keyOf(0, 4), DIK_J);
    // The right player's fire on Left Shift: the left player's old key, swapped with J.
    tap(DIK_NUMPAD2, 5);
    tap(DIK_RSHIFT);
    tap(DIK_LSHIFT);
    EXPECT_EQ(options.draft().keys.keyOf(1, 4), DIK_LSHIFT);
    EXPECT_EQ(options.draft().keys.keyOf(0, 4), DIK_J);
    // Escape while waiting keeps the old key.
    tap(DIK_RETURN);
    tap(DIK_ESCAPE);
    EXPECT_TRUE(options.open());
    EXPECT_EQ(options.draft().keys.keyOf(1, 4), DIK_LSHIFT);

    // Music three steps down, heard at once.
    tap(DIK_DOWN, OptionsScreen::musicLine - options.selected());
    tap(DIK_LEFT, 3);
    EXPECT_EQ(dx()->sound->directSound->gain(SoundKind::Music), 0.7f);
    EXPECT_FALSE(fs::exists(path_));

    tap(DIK_ESCAPE);
    EXPECT_FALSE(options.open());
    EXPECT_FALSE(form().quitRequested);
    const settingsfile::Loaded saved = settingsfile::load(path_);
    EXPECT_EQ(saved.message, "");
    EXPECT_EQ(saved.prefs.musicVolume, 70);
    EXPECT_EQ(saved.prefs.keys.keyOf(0, 4), DIK_J);
    EXPECT_EQ(saved.prefs.keys.keyOf(1, 4), DIK_LSHIFT);

    // Back in: "defaults" gives the design's keys and volumes back.
    tap(OptionsScreen::openKey);
    tap(DIK_DOWN, OptionsScreen::defaultsLine);
    tap(DIK_RETURN);
    tap(DIK_ESCAPE);
    EXPECT_EQ(settingsfile::load(path_).prefs.keys, KeyBindings{});
    EXPECT_EQ(settingsfile::load(path_).prefs.musicVolume, 100);
    EXPECT_EQ(dx()->sound->directSound->gain(SoundKind::Music), 1.0f);
}

TEST_F(OptionsScreenTest, AControllerOpensItMovesChoosesGivesButtonsAndLeaves) {
    using platform::PadButton;
    RememberedChoices choices(form(), Preferences{}, path_, true);
    form().addObserver(choices);
    OptionsScreen options(form(), choices, KeyBindings{});
    form().addObserver(options);
    plugPads();
    padFrame();

    press(1, PadButton::RightShoulder);
    ASSERT_TRUE(options.open());
    // The left player's fire: the d-pad moves, Start waits for a button.
    press(1, PadButton::DPadDown, 4);
    EXPECT_EQ(options.selected(), 4);
    press(1, PadButton::Start);
    ASSERT_TRUE(options.waitingForKey());
    // The other player's controller and the stick give nothing (nor do the keys they press).
    press(2, PadButton::East);
    pads_.setAxis(1, platform::PadAxis::LeftX, -30000);
    padFrame();
    pads_.setAxis(1, platform::PadAxis::LeftX, 0);
    padFrame();
    EXPECT_TRUE(options.waitingForKey());
    EXPECT_EQ(options.draft().keys, KeyBindings{});
    press(1, PadButton::East);
    EXPECT_FALSE(options.waitingForKey());
    EXPECT_EQ(options.draft().pads.buttonOf(0, 4), PadButton::East);

    // Fire (still the south button until the next start) chooses; the d-pad's up is taken
    // from the up action, which gets East in exchange.
    press(1, PadButton::South);
    press(1, PadButton::DPadUp);
    EXPECT_EQ(options.draft().pads.buttonOf(0, 4), PadButton::DPadUp);
    EXPECT_EQ(options.draft().pads.buttonOf(0, 2), PadButton::East);
    EXPECT_EQ(options.draft().pads.buttonOf(1, 4), PadButton::South);  // the right's untouched
    // Back while waiting keeps the old button; Back again leaves and keeps it all.
    press(1, PadButton::Start);
    press(1, PadButton::Back);
    EXPECT_TRUE(options.open());
    EXPECT_EQ(options.draft().pads.buttonOf(0, 4), PadButton::DPadUp);
    press(1, PadButton::Back);
    EXPECT_FALSE(options.open());
    EXPECT_FALSE(form().quitRequested);
    const settingsfile::Loaded saved = settingsfile::load(path_);
    EXPECT_EQ(saved.message, "");
    EXPECT_EQ(saved.prefs.pads.buttonOf(0, 4), PadButton::DPadUp);
    EXPECT_EQ(saved.prefs.pads.buttonOf(0, 2), PadButton::East);
    EXPECT_EQ(saved.prefs.keys, KeyBindings{});

    // "defaults" gives the design's buttons back.
    press(2, PadButton::LeftShoulder);
    press(2, PadButton::DPadDown, OptionsScreen::defaultsLine);
    press(2, PadButton::South);
    press(2, PadButton::Back);
    EXPECT_EQ(settingsfile::load(path_).prefs.pads, PadBindings{});
}
