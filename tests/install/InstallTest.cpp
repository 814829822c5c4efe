// `cmake --install` into a scratch prefix, then the installed launcher started from
// elsewhere under SDL's dummy drivers: it must find its pack and get as far as showing
// pictures (the dummy driver saves each shown frame into the working directory, which the
// launcher sets to the data folder). Without the pack the same start ends in the error path.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/Paths.h"

namespace fs = std::filesystem;

namespace {

// Reads a whole file into a string; used for the logs and the installed text files.
std::string readAll(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The dummy driver's saved frames have names starting with SDL_window (rfind at position 0 tests
// the prefix); a file still at size 0 does not count as a shown frame.
bool anyFrameIn(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("SDL_window", 0) == 0 && entry.file_size() > 0) {
            return true;
        }
    }
    return false;
}

// Clears saved frames so the next start in the same data folder is judged only by frames of its
// own.
void removeFrames(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind("SDL_window", 0) == 0) {
            fs::remove(entry.path());
        }
    }
}

// After a run, showedFrames or exited is set, never both; both false means the deadline passed
// first.
struct LaunchResult {
    bool showedFrames = false;
    bool exited = false;
    int exitCode = 0;
    std::string errors;
};

// Starts `launcher` in `cwd` and watches `dataDir` for saved frames for up to `seconds`.
LaunchResult start(const fs::path& launcher, const fs::path& cwd, const fs::path& dataDir,
                   const fs::path& errorLog, int seconds) {
    // Each setup step in the child ends in its own exit code, 120, 121 or 122, so a failure before
    // the launcher ran can be told apart; _exit skips the exit handlers the child inherited from
    // the test process.
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(cwd.c_str()) != 0) {
            _exit(120);
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        // With this variable the dummy video driver saves each presented frame as a file in the
        // process's working directory, which the launcher moves to the data folder, so frames are
        // watched for there.
        setenv("SDL_VIDEO_DUMMY_SAVE_FRAMES", "1", 1);
        // The program's settings go to the test's own folder, never the player's.
        setenv("XDG_CONFIG_HOME", (cwd / "config").c_str(), 1);
        // stderr goes to errorLog so the error path's dialog text can be read back once the child
        // has stopped.
        if (freopen(errorLog.c_str(), "w", stderr) == nullptr ||
            freopen("/dev/null", "w", stdout) == nullptr) {
            _exit(121);
        }
        execl(launcher.c_str(), launcher.c_str(), static_cast<char*>(nullptr));
        _exit(122);
    }
    LaunchResult run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // Polls every 50 ms. Exit is checked before frames, so a child that saved a frame and then
    // ended counts as exited.
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            run.exited = true;
            // A death by signal is stored as the negative signal number, which keeps it apart from
            // every normal exit status.
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            break;
        }
        if (anyFrameIn(dataDir)) {
            run.showedFrames = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A launcher that is still running, whether it showed frames or timed out, is killed and
    // reaped so no process is left behind before the log is read.
    if (!run.exited) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    run.errors = readAll(errorLog);
    removeFrames(dataDir);
    return run;
}

// Each test gets its own scratch folder and a fresh install into it, and TearDown removes the
// folder again.
class Installed : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so pattern holds the created folder's path.
        char pattern[] = "/tmp/corvana-install-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        prefix = root / "usr";
        // All install output goes to install.log, which is printed if the command fails.
        const std::string command = "cmake --install \"" + testpaths::binaryDir() +
                                    "\" --prefix \"" + prefix.string() + "\" > \"" +
                                    (root / "install.log").string() + "\" 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << readAll(root / "install.log");
    }
    // The error_code overload keeps a failed removal from throwing inside TearDown.
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    fs::path root;
    fs::path prefix;
};

}  // namespace

TEST_F(Installed, LaysOutGamePackToolMenuEntryIconMetainfoAndManual) {
    for (const char* file :
         {"bin/corvana", "bin/corvana-pack", "libexec/corvana/corvana", "share/corvana/Corvana.dat",
          "share/applications/corvana.desktop", "share/icons/hicolor/128x128/apps/corvana.png",
          "share/metainfo/io.github.corvana.corvana.metainfo.xml", "share/man/man6/corvana.6",
          "share/man/man6/corvana-pack.6"}) {
        EXPECT_TRUE(fs::is_regular_file(prefix / file)) << file;
    }
    // The installed pack must be the same size as the pack the tests use.
    EXPECT_EQ(fs::file_size(prefix / "share/corvana/Corvana.dat"),
              fs::file_size(testpaths::pack()));
    const std::string desktop = readAll(prefix / "share/applications/corvana.desktop");
    EXPECT_NE(desktop.find("Exec=corvana"), std::string::npos);
    EXPECT_NE(desktop.find("Icon=corvana"), std::string::npos);
    // Matched with its line breaks, so the action's name and command must sit directly under its
    // section header.
    EXPECT_NE(desktop.find("[Desktop Action host]\nName=Host a network match\nExec=corvana --host"),
              std::string::npos)
        << desktop;
    const std::string manual = readAll(prefix / "share/man/man6/corvana.6");
    for (const char* text : {".TH CORVANA 6", "Left Shift", "Right Shift", "Keypad 4", "Escape",
                             "corvana-pack list", "corvana-pack extract", "corvana-pack build"}) {
        EXPECT_NE(manual.find(text), std::string::npos) << text;
    }
}

TEST_F(Installed, LauncherFindsItsPackFromAnyWorkingDirectory) {
    const fs::path launcher = prefix / "bin/corvana";
    const fs::path data = prefix / "share/corvana";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    // Through a link on another folder, as a PATH entry or a menu would start it.
    fs::create_symlink(launcher, elsewhere / "corvana-link");

    // Neither the link's own folder nor / holds the pack, so finding it must not rest on the
    // working directory.
    for (const fs::path& cwd : {elsewhere, fs::path("/")}) {
        SCOPED_TRACE(cwd.string());
        const LaunchResult run =
            start(elsewhere / "corvana-link", cwd, data, root / "errors.txt", 60);
        EXPECT_TRUE(run.showedFrames) << "exit " << run.exitCode << ": " << run.errors;
        // A frame saved in the start folder would mean the launcher never moved to its data
        // folder.
        EXPECT_FALSE(fs::exists(cwd / "SDL_window0-00000000.bmp"));
    }

    // The same start without the pack takes the error path instead of showing anything.
    fs::rename(data / "Corvana.dat", root / "Corvana.dat.away");
    const LaunchResult missing = start(launcher, elsewhere, data, root / "errors.txt", 60);
    EXPECT_FALSE(missing.showedFrames);
    EXPECT_TRUE(missing.exited);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_FALSE(missing.errors.empty());
}

// The launcher moves to its data folder, yet a relative replay name given on the command line must
// still be read from the folder the shell started it in.
TEST_F(Installed, LauncherReadsAReplayNamedRelativeToWhereItWasStarted) {
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::copy_file(testpaths::fixture("replays/exit-no-then-yes.cvr"), elsewhere / "run.cvr");
    const std::string command = "cd \"" + elsewhere.string() + "\" && \"" +
                                (prefix / "bin/corvana").string() + "\" --verify run.cvr > \"" +
                                (root / "verify.log").string() + "\" 2>&1";
    // std::system returns a wait status here, hence WIFEXITED and WEXITSTATUS.
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readAll(root / "verify.log");
    EXPECT_NE(readAll(root / "verify.log").find("all hashes match"), std::string::npos);
}
