// The menu starts from the choices the settings file holds, a computer side's "more" key
// steps its level, and "start!" writes changed choices back to the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/media/KorInput.h"
#include "game/MMenu.h"
#include "game/RememberedChoices.h"
#include "game/SettingsFile.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

class RememberedChoicesTest : public ShellFixture {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvana-choices-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        path_ = (dir_ / "corvana" / "settings").string();
        loadWithoutIntro();
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::string path_;
};

}  // namespace

TEST_F(RememberedChoicesTest, MenuStartsFromTheFileAndStartWritesChangesBack) {
    Preferences stored;
    stored.match.leftComputer = true;
    stored.match.leftLevel = ComputerLevel::Hard;
    stored.match.warDays = 9;
    stored.musicVolume = 30;
    stored.unknownLines = {"keys.left.fire = J"};
    RememberedChoices choices(form(), stored, path_, true);
    form().addObserver(choices);

    frameWith({});
    MMenu& menu = *form().menu;
    EXPECT_EQ(menu.settings(), stored.match);
    EXPECT_FALSE(fs::exists(path_));  // nothing chosen yet

    // Left side: hard, then easy, then normal again; then two days fewer.
    const struct {
        std::vector<uint8_t> keys;
        ComputerLevel level;
    } steps[] = {{{DIK_D}, ComputerLevel::Easy}, {{DIK_D}, ComputerLevel::Normal}};
    for (const auto& step : steps) {
        frameWith(step.keys);
        EXPECT_EQ(menu.settings().leftLevel, step.level);
    }
    frameWith({DIK_A});  // "less" makes the side human and keeps its level
    EXPECT_FALSE(menu.settings().leftComputer);
    frameWith({DIK_D});
    EXPECT_TRUE(menu.settings().leftComputer);
    EXPECT_EQ(menu.settings().leftLevel, ComputerLevel::Normal);

    menu.selected = MMenu::lineCount - 1;
    frameWith({DIK_RETURN});
    ASSERT_NE(form().controller, nullptr);
    const settingsfile::Loaded saved = settingsfile::load(path_);
    EXPECT_NE(saved.message.find("unknown entry keys.left.fire (kept)"), std::string::npos)
        << saved.message;
    EXPECT_EQ(saved.prefs.match, menu.settings());
    EXPECT_EQ(saved.prefs.musicVolume, 30);  // what the menu does not show is kept
    EXPECT_EQ(saved.prefs.unknownLines, stored.unknownLines);
}

TEST_F(RememberedChoicesTest, AFileThatCouldNotBeReadIsNeverWritten) {
    RememberedChoices choices(form(), Preferences{}, path_, false);
    form().addObserver(choices);
    frameWith({});
    form().menu->warDays = 2;
    form().menu->selected = MMenu::lineCount - 1;
    frameWith({DIK_RETURN});
    ASSERT_NE(form().controller, nullptr);
    EXPECT_FALSE(fs::exists(path_));
}
