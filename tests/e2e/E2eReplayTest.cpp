// A run recorded in a real window with keys from xdotool, then verified headless and played
// back in a window on its own.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/support/Paths.h"

namespace {

using e2e::Game;
using e2e::Page;
using e2e::waitForScreen;
using e2e::XServer;

// Gives the whole file as one string, so the log of a run can be searched and also shown in full
// when a check fails.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each case starts the binary with one argument list and checks both its exit status and one piece
// of what it printed; in these cases 0 goes with an answer, 2 with a usage refusal, and 1 with a
// join that fails on its server or host.
TEST(E2eReplayTest, CommandLineAnswersAndRefuses) {
    e2e::TempFolder folder;
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // The replay from the source tree is the one known to verify, and the README is a file that
    // exists but is not a replay.
    const std::string golden = testpaths::sourceDir() + "/tests/data/replays/exit-no-then-yes.cvr";
    const std::string notAReplay = testpaths::sourceDir() + "/README.md";
    // `--help` comes back several times on purpose: each time checks a different line of the same
    // help text.
    const Case cases[] = {
        {{"--version"}, 0, "Corvana! 1.0.0"},
        {{"--help"}, 0, "--verify FILE"},
        {{"--bogus"}, 2, "Usage: corvana"},
        {{"--record"}, 2, "Usage: corvana"},
        {{"--verify", golden, "--replay"}, 2, "Usage: corvana"},
        {{"--verify", golden}, 0, "all hashes match"},
        {{"--verify", notAReplay}, 2, "not a Corvana! replay"},
        {{"--verify", folder.path() + "/missing.cvr"}, 2, "cannot open"},
        {{"--help"}, 0, "--join HOST[:PORT]"},
        {{"--host", "0"}, 2, "not a port number"},
        {{"--host", "70000"}, 2, "not a port number"},
        {{"--host", "1", "2"}, 2, "Usage: corvana"},
        {{"--join", "somewhere", "else"}, 2, "Usage: corvana"},
        {{"--help"}, 0, "--join CODE"},
        {{"--join", "KXT-MRW", "--server", "somewhere:port"}, 1, "is not a port number"},
        {{"--join", "somewhere", "--record"}, 2, "Usage: corvana"},
        {{"--record", "x.cvr", "--verify", golden}, 2, "Usage: corvana"},
        {{"--join", "somewhere:port"}, 2, "is not a port number"},
        {{"--help"}, 0, "--watch HOST[:PORT]"},
        {{"--watch"}, 2, "Usage: corvana"},
        {{"--watch", "somewhere", "--host"}, 2, "Usage: corvana"},
        {{"--watch", "somewhere:port"}, 2, "is not a port number"},
        {{"--join", "no-such-host.invalid"}, 1, "is not known"},
    };
    // Counts the cases so each run writes its own log, out0, out1 and so on, and no case reads
    // another's output.
    int n = 0;
    for (const Case& c : cases) {
        // The binary's path goes first as argv[0], followed by the case's own arguments.
        std::vector<std::string> argv{testpaths::binaryDir() + "/corvana"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const std::string log = folder.path() + "/out" + std::to_string(n++);
        // An empty DISPLAY and the dummy video driver keep every case from opening a window.
        e2e::Child program(argv, testpaths::binaryDir(),
                           {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}}, log);
        // With no status after 60 s the program is still running; the ASSERT then stops the whole
        // test, and the first argument names the case that hung.
        const auto status = program.waitExit(60000);
        ASSERT_TRUE(status.has_value()) << c.args[0];
        EXPECT_EQ(*status, c.code) << c.args[0] << ": " << readAll(log);
        EXPECT_NE(readAll(log).find(c.says), std::string::npos)
            << c.args[0] << ": " << readAll(log);
    }
}

// Three runs share one journal: a recording driven by keys, a headless `--verify` of it, and a
// windowed `--replay` that runs with no keys at all.
TEST(E2eReplayTest, RecordedWindowRunVerifiesAndReplaysToItsEnd) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_EQ(e2e::missingTools(), "");

    e2e::GameScreens screens;
    e2e::TempFolder folder;
    const std::string journal = folder.path() + "/run.cvr";

    // Only the logo on the sky is checked, so the menu is recognised whichever line its arrows are
    // on while the replay moves them by itself.
    const auto isMenu = [&](const Page& shot) { return screens.logoOnSky(shot); };
    XServer x;
    ASSERT_TRUE(x.ok()) << "no X server could be started on a free display";
    {
        // The block ends only after the recording has exited with status 0, so the journal is
        // complete before `--verify` reads it.
        Game game(x, "record", {"--record", journal});
        ASSERT_TRUE(game.started());
        const auto isTitle = [&](const Page& shot) { return screens.title(shot); };
        ASSERT_TRUE(waitForScreen(x, isTitle, 120000)) << "no title; " << game.state(x);
        x.press("Escape");
        ASSERT_TRUE(
            waitForScreen(x, screens.menuOnLine(0), 30000, {.nudge = [&] { x.press("Escape"); }}))
            << "no menu; " << game.state(x);
        // Down to "start!" and into a match (computer on the left, the player on the right).
        for (int line = 1; line <= 4; ++line) {
            // Waiting after every press means a press the game missed fails on its own line
            // instead of landing the arrows somewhere else.
            x.press("Down");
            ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(line), 10000))
                << "arrows not on line " << line << "; " << game.state(x);
        }
        x.press("Return");
        const auto inPlay = [&](const Page& shot) { return screens.inPlay(shot); };
        ASSERT_TRUE(waitForScreen(x, inPlay, 30000)) << "no match; " << game.state(x);
        // A turn and a shot, then two seconds of the match to record.
        x.press("Left", 600);
        x.press("Control_R", 800);
        e2e::sleepMs(2000);
        // Escape ends the match: the end screen, then a key back to the menu.
        // Held for a while so that a frame on a busy machine sees it.
        x.press("Escape", 600);
        const auto isEndScreen = [&](const Page& shot) { return screens.endScreen(shot); };
        ASSERT_TRUE(waitForScreen(x, isEndScreen, 30000)) << "no end screen; " << game.state(x);
        // The end screen hands back to the menu, still on "start!".
        ASSERT_TRUE(waitForScreen(x, screens.menuOnLine(4), 30000,
                                  {.nudge = [&] { x.press("space", 400); }}))
            << "no menu after the end screen; " << game.state(x);
        const std::optional<int> status = e2e::leaveFromMenu(x, game, screens);
        ASSERT_TRUE(status.has_value()) << "the recording did not end; " << game.state(x);
        ASSERT_EQ(*status, 0) << game.output();
    }
    {
        // Only DISPLAY is emptied here, and a 120 s limit leaves room to re-run the whole match
        // headless.
        e2e::Child verify({testpaths::binaryDir() + "/corvana", "--verify", journal},
                          testpaths::binaryDir(), {{"DISPLAY", ""}}, folder.path() + "/verify.log");
        const auto status = verify.waitExit(120000);
        ASSERT_TRUE(status.has_value()) << "--verify did not end";
        // The log is read in full both to look for the verdict and to show it when either check
        // fails.
        std::ifstream log(folder.path() + "/verify.log");
        const std::string line((std::istreambuf_iterator<char>(log)),
                               std::istreambuf_iterator<char>());
        EXPECT_EQ(*status, 0) << line;
        EXPECT_NE(line.find("all hashes match"), std::string::npos) << line;
    }
    {
        // The replay plays the whole run by itself: the menu shows, and the program ends after
        // the end screen and both closing pictures with every frame's digest matching.
        Game replay(x, "replay", {"--replay", journal});
        ASSERT_TRUE(replay.started());
        // The test presses nothing from here on: the journal alone carries the replay through the
        // menu to its end.
        ASSERT_TRUE(waitForScreen(x, isMenu, 120000))
            << "the replay shows no menu; " << replay.state(x);
        // This wait starts only once the menu has shown, so the end screen and both closing
        // pictures must pass within 120 s.
        const auto status = replay.waitExit(120000);
        ASSERT_TRUE(status.has_value()) << "the replay did not end";
        EXPECT_EQ(*status, 0) << replay.output();
        EXPECT_NE(replay.output().find("all hashes match"), std::string::npos) << replay.output();
    }
}

}  // namespace
