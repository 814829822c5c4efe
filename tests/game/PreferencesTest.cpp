// The settings file: damaged files keep what they still hold and say what was wrong in one
// line; writing replaces the file whole and keeps entries this version does not know.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "game/Preferences.h"
#include "game/SettingsFile.h"
#include "platform/KeyCodes.h"

namespace {

namespace fs = std::filesystem;

// Opened in binary mode so bytes such as \r and \x01 reach the file exactly as given; the
// temporary stream closes at the end of the statement, so the file is complete before anything
// reads it.
void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Settings that differ from the design's in every entry.
Preferences chosen() {
    Preferences p;
    p.match.leftComputer = false;
    p.match.rightComputer = true;
    p.match.leftLevel = ComputerLevel::Hard;
    p.match.rightLevel = ComputerLevel::Easy;
    p.match.warDays = 12;
    p.match.palmTrees = 7;
    p.effectsVolume = 40;
    p.musicVolume = 0;
    p.muted = true;
    p.keys.bind(0, 4, DIK_J);       // left fire
    p.keys.bind(1, 0, DIK_LSHIFT);  // right turn left: takes the left player's old fire key
    p.pads.bind(0, 4, platform::PadButton::East);   // left fire
    p.pads.bind(1, 2, platform::PadButton::South);  // right up: its fire takes the d-pad's up
    return p;
}

class SettingsFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test's own name, so concurrent runs and
        // separate tests never share a folder; remove_all clears what an earlier aborted run may
        // have left behind.
        dir_ = fs::temp_directory_path() /
               ("corvana-settings-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        // The file sits two levels below dir_, in a "corvana" folder that does not exist yet, so a
        // first save has to create that folder itself.
        path_ = (dir_ / "corvana" / "settings").string();
    }
    void TearDown() override {
        // Owner rights are added back to dir_ before removing it, so that remove_all can enter and
        // delete it.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string path_;
};

}  // namespace

TEST(PreferencesTest, WrittenTextReadsBackTheSame) {
    const Preferences p = chosen();
    Preferences back;
    // An empty message means the text parsed without a problem; formatting and parsing again must
    // then give equal preferences.
    EXPECT_EQ(Preferences::parse(p.format(), back), "");
    EXPECT_EQ(back, p);
    // The right player's fire holds the d-pad's up after the swap in chosen(), and the text names
    // the button in words rather than as a number.
    EXPECT_NE(p.format().find("right-pad-fire = D-pad Up\n"), std::string::npos);
}

// Each damaged file still gives every good entry it holds, and a single line naming the
// first problem.
TEST(PreferencesTest, DamagedTextKeepsItsGoodEntries) {
    const std::string good = chosen().format();
    struct Case {
        const char* name;
        std::string text;
        const char* message;  // the start of the expected message; "" for none
    };
    const Case cases[] = {
        {"cut in the middle of a line", good + "war-da", "line 32: no \"name = value\""},
        {"binary noise", good + std::string("\x01\xff\x00\x7f=\x02", 6) + "\n",
         "line 32: not text"},
        {"a huge line", good + std::string(5000, 'x') + "\n", "line 32: too long"},
        {"a number out of range", good + "palm-trees = 11\n", "line 32: bad value for palm-trees"},
        {"a word it does not know", good + "muted = maybe\n", "line 32: bad value for muted"},
        {"a key that cannot be given", good + "left-key-fire = Escape\n",
         "line 32: bad value for left-key-fire"},
        {"a key with no name", good + "right-key-up = Hyperspace\n",
         "line 32: bad value for right-key-up"},
        {"a button that keeps its meaning", good + "left-pad-fire = Start\n",
         "line 32: bad value for left-pad-fire"},
        {"a button with no name", good + "right-pad-up = Trigger\n",
         "line 32: bad value for right-pad-up"},
        {"two problems", good + "war-days = -1\nleft-level = brilliant\n",
         "line 32: bad value for war-days (and 1 more)"},
        {"Windows line ends", "war-days = 12\r\npalm-trees = 7\r\n" + good, ""},
    };
    for (const Case& c : cases) {
        Preferences p;
        const std::string message = Preferences::parse(c.text, p);
        // rfind with position 0 only matches at the very start, so this checks that the message
        // begins with the expected text.
        EXPECT_EQ(message.rfind(c.message, 0), 0U) << c.name << ": " << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << c.name;
        // Whatever the damage, the preferences must still equal chosen(): only the bad line is
        // lost.
        EXPECT_EQ(p, chosen()) << c.name;
    }
}

TEST(PreferencesTest, UnknownEntriesAreReportedAndKept) {
    Preferences p;
    const std::string message =
        Preferences::parse("war-days = 12\nkeys.left.fire = J\nwar-days = 9\n", p);
    EXPECT_EQ(message, "line 2: unknown entry keys.left.fire (kept)");
    EXPECT_EQ(p.match.warDays, 9);  // the last of a repeated entry wins
    ASSERT_EQ(p.unknownLines.size(), 1U);
    Preferences back;
    Preferences::parse(p.format(), back);
    // The unknown line is written back by format() and survives a further parse unchanged.
    EXPECT_EQ(back.unknownLines, p.unknownLines);
}

TEST_F(SettingsFileTest, NoFileGivesTheDesignsMenu) {
    // A missing file is not a problem: it gives the design's preferences, no message, and a file
    // that may be written.
    const settingsfile::Loaded loaded = settingsfile::load(path_);
    EXPECT_EQ(loaded.message, "");
    EXPECT_TRUE(loaded.writable);
    EXPECT_EQ(loaded.prefs, Preferences{});
}

TEST_F(SettingsFileTest, SavedFileLoadsBackAndLeavesNoTemporary) {
    std::string error;
    ASSERT_TRUE(settingsfile::save(path_, chosen(), error)) << error;
    Preferences other = chosen();
    other.match.warDays = 3;
    // Saving over an existing file must also succeed, and the second save's values are the ones
    // read back.
    ASSERT_TRUE(settingsfile::save(path_, other, error)) << error;
    const settingsfile::Loaded loaded = settingsfile::load(path_);
    EXPECT_EQ(loaded.message, "");
    EXPECT_EQ(loaded.prefs, other);
    EXPECT_FALSE(fs::exists(path_ + ".new"));
}

TEST_F(SettingsFileTest, DamagedFileIsReportedAndStillWritable) {
    fs::create_directories(fs::path(path_).parent_path());
    writeAll(path_, "war-days = 12\n\x01\x02garbage\n");
    const settingsfile::Loaded loaded = settingsfile::load(path_);
    EXPECT_EQ(loaded.message, "settings " + path_ + ": line 2: not text");
    EXPECT_EQ(loaded.prefs.match.warDays, 12);
    EXPECT_TRUE(loaded.writable);
}

// A file that cannot be read whole is never written over: that would lose what it holds.
TEST_F(SettingsFileTest, UnreadableFilesAreLeftAlone) {
    // With a directory at the path, loading reports it and refuses writing; saving then fails and
    // leaves the directory in place.
    fs::create_directories(path_);  // a directory in the file's place
    settingsfile::Loaded loaded = settingsfile::load(path_);
    EXPECT_EQ(loaded.message, "settings " + path_ + ": not a file, left alone");
    EXPECT_FALSE(loaded.writable);
    EXPECT_EQ(loaded.prefs, Preferences{});
    std::string error;
    EXPECT_FALSE(settingsfile::save(path_, chosen(), error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(fs::is_directory(path_));
    fs::remove(path_);

    // The leading line plus maxFileSize filler bytes make the file longer than maxFileSize, so it
    // is refused whole even though its first line is valid.
    writeAll(path_, "war-days = 12\n" + std::string(Preferences::maxFileSize, '#'));
    loaded = settingsfile::load(path_);
    EXPECT_EQ(loaded.message, "settings " + path_ + ": too large to be settings, left alone");
    EXPECT_FALSE(loaded.writable);
}

TEST_F(SettingsFileTest, NowhereToWriteIsAnErrorNotACrash) {
    // A file where the settings folder should be: no one, root included, can write there.
    writeAll((dir_ / "corvana").string(), "");
    std::string error;
    EXPECT_FALSE(settingsfile::save(path_, chosen(), error));
    // The error is a single line that starts with "settings", the path and a colon, like load's
    // messages.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    EXPECT_EQ(error.rfind("settings " + path_ + ": ", 0), 0U) << error;
}

TEST_F(SettingsFileTest, ReadOnlyFolderKeepsTheOldFile) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    std::string error;
    ASSERT_TRUE(settingsfile::save(path_, chosen(), error)) << error;
    // With only read and search rights on the folder, nothing new can be created in it, so the
    // second save must fail; the rights are restored before loading.
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(settingsfile::save(path_, Preferences{}, error));
    fs::permissions(fs::path(path_).parent_path(), fs::perms::owner_all);
    // The failed save left the earlier file intact, so chosen() still loads back.
    EXPECT_EQ(settingsfile::load(path_).prefs, chosen());
}

TEST(SettingsPathTest, FollowsTheBaseDirectoryRules) {
    // The environment belongs to the whole process, so both variables are saved here and restored
    // at the end for the tests that follow.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string savedXdg = oldXdg != nullptr ? oldXdg : "";
    const std::string savedHome = oldHome != nullptr ? oldHome : "";
    ::setenv("HOME", "/home/p", 1);
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(settingsfile::defaultPath(), "/cfg/corvana/settings");
    ::setenv("XDG_CONFIG_HOME", "relative", 1);
    EXPECT_EQ(settingsfile::defaultPath(), "/home/p/.config/corvana/settings");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settingsfile::defaultPath(), "/home/p/.config/corvana/settings");
    ::unsetenv("HOME");
    // Without HOME there is no place for the file, and the empty path says so.
    EXPECT_EQ(settingsfile::defaultPath(), "");
    // A variable that was unset before is unset again rather than set to an empty string.
    oldXdg != nullptr ? ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1)
                      : ::unsetenv("XDG_CONFIG_HOME");
    oldHome != nullptr ? ::setenv("HOME", savedHome.c_str(), 1) : ::unsetenv("HOME");
}
