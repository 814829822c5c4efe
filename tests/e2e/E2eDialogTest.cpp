// The error dialog of the real program on a real X server: a signal while it is up ends the
// program with the signal's status, and after SIGKILL nothing of the program (the helper that
// shows the box) is left.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/E2eHarness.h"
#include "tests/support/Paths.h"

namespace {

// The processes `pid` has forked (from any of its threads).
std::vector<int> childrenOf(int pid) {
    std::vector<int> children;
    std::error_code error;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream list(task.path() / "children");
        for (int child = 0; list >> child;) {
            children.push_back(child);
        }
    }
    return children;
}

// Whether `pid` still runs (a zombie nobody reaps does not count).
bool running(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("State:", 0) == 0) {
            return line.find('Z') == std::string::npos && line.find('X') == std::string::npos;
        }
    }
    return false;
}

TEST(E2eDialogTest, ASignalEndsTheProgramAndNothingOutlivesIt) {
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    e2e::XServer x;
    ASSERT_TRUE(x.ok());
    e2e::TempFolder folder;
    std::ofstream(folder.path() + "/Corvana.dat") << "CV";  // damaged: the fatal dialog shows
    for (int signo : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signo);
        e2e::Child game({testpaths::binaryDir() + "/corvana"}, folder.path(),
                        {{"DISPLAY", x.display()}, {"SDL_AUDIODRIVER", "dummy"}},
                        folder.path() + "/out.log");
        ASSERT_TRUE(game.started());
        // The box is up once its helper runs.
        std::vector<int> helpers;
        for (int i = 0; i < 200 && helpers.empty(); ++i) {
            helpers = childrenOf(game.pid());
            if (helpers.empty()) {
                e2e::sleepMs(50);
            }
        }
        ASSERT_FALSE(helpers.empty()) << "no dialog came up";
        ASSERT_EQ(::kill(game.pid(), signo), 0);
        const std::optional<int> status = game.waitExit(3000);
        ASSERT_TRUE(status.has_value()) << "still running with the dialog up";
        if (signo == SIGTERM) {
            EXPECT_EQ(*status, 128 + SIGTERM);
        }
        bool left = true;
        for (int i = 0; i < 40 && left; ++i) {
            left = false;
            for (int helper : helpers) {
                left = left || running(helper);
            }
            if (left) {
                e2e::sleepMs(50);
            }
        }
        EXPECT_FALSE(left) << "the dialog's helper outlived the program";
    }
}

}  // namespace
