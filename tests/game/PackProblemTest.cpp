// The real program with a data pack it cannot use: missing, a folder, a named pipe, damaged.
// Each says what is wrong with it, and ends with the same status whether it was to play,
// record or verify; none of them waits on a pipe.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/Paths.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs the program in `folder` with `args`, without a display or a sound card; bounded by
// `timeout` so that a program that waits on a pipe fails the test instead of hanging it.
ProgramRun runProgram(const fs::path& folder, const std::string& args) {
    const fs::path log = folder / "out.log";
    const std::string command =
        "cd '" + folder.string() + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 20 '" +
        testpaths::binaryDir() + "/corvana' " + args + " > '" + log.string() + "' 2>&1";
    const int raw = std::system(command.c_str());
    ProgramRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    fs::remove(log);
    return run;
}

TEST(PackProblem, EveryModeNamesTheCauseAndEndsWithTheSameStatus) {
    const fs::path folder =
        fs::temp_directory_path() / ("corvana-pack-test-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string replay = testpaths::fixture("replays/exit-no-then-yes.cvr");
    struct Case {
        const char* name;
        const char* says;
    };
    const Case cases[] = {
        {"missing", "Cannot open file Corvana.dat"},
        {"folder", "Corvana.dat is a folder, not a data pack"},
        {"pipe", "Corvana.dat is not a file, so not a data pack"},
        {"damaged", "Damaged pack Corvana.dat: too short to hold its entry count"},
    };
    for (const Case& c : cases) {
        const fs::path pack = folder / "Corvana.dat";
        fs::remove_all(pack);
        const std::string kind = c.name;
        if (kind == "folder") {
            fs::create_directory(pack);
        } else if (kind == "pipe") {
            ASSERT_EQ(::mkfifo(pack.c_str(), 0600), 0);
        } else if (kind == "damaged") {
            std::ofstream(pack) << "CV";
        }
        for (const std::string& args :
             {std::string(), "--verify '" + replay + "'", std::string("--record run.cvr")}) {
            SCOPED_TRACE(kind + " pack, options: " + args);
            const ProgramRun run = runProgram(folder, args);
            EXPECT_EQ(run.status, 255) << run.output;
            EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
            EXPECT_EQ(run.output.find("different data pack"), std::string::npos) << run.output;
            EXPECT_FALSE(fs::exists(folder / "run.cvr"));
        }
    }
    fs::remove_all(folder);
}

// A named pipe as the replay to record is refused at once: nothing waits for a reader.
TEST(PackProblem, RecordingOntoANamedPipeIsRefusedWithoutWaiting) {
    const fs::path folder =
        fs::temp_directory_path() / ("corvana-pipe-test-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(testpaths::pack(), folder / "Corvana.dat");
    ASSERT_EQ(::mkfifo((folder / "run.cvr").c_str(), 0600), 0);
    const ProgramRun run = runProgram(folder, "--record run.cvr");
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("corvana: run.cvr is not a replay"), std::string::npos) << run.output;
    fs::remove_all(folder);
}

}  // namespace
