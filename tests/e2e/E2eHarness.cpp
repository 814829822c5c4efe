/*
 * Starts, watches and cleans up the processes an end-to-end test needs. Child forks a program with
 * a merged environment, a working folder and one output file, then reaps it once and keeps its
 * status. XServer runs one Xvfb server as a Child, learns its display number from the server
 * itself and waits for it to answer. It then drives that screen through X tools run by the shell:
 * key presses, RGB565 screenshots, PNG pictures and window lists. Game is a Child running the game
 * binary on a given XServer, or headless in a folder; its per-test config folder and log are
 * removed when it is destroyed.
 */
#include "tests/e2e/E2eHarness.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/Paths.h"

// The process's own environment, read as the base of each child's environment.
extern char** environ;

namespace e2e {

// A steady clock, so timeouts do not jump when the system clock is set.
int64_t wallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Tries each PATH entry in order and returns the first executable match, or "" when none is found.
// Callers test for "" to skip a test whose tool is missing. The `<=` also reads an empty entry
// after a trailing colon.
std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string all = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) {
            end = all.size();
        }
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
        start = end + 1;
    }
    return "";
}

// The strings, vectors and output descriptor are all built here, so the forked child only has to
// switch folders, redirect descriptors and call execve.
Child::Child(const std::vector<std::string>& argv, const std::string& folder,
             const std::map<std::string, std::string>& env, const std::string& outputPath) {
    // Everything the child needs is prepared before fork: after it only async-signal-safe
    // calls are made.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            merged[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [key, value] : env) {
        // An empty value removes the variable instead of setting it to "". Game uses this to drop
        // SDL_VIDEODRIVER, or DISPLAY when it runs headless.
        if (value.empty()) {
            merged.erase(key);
        } else {
            merged[key] = value;
        }
    }
    std::vector<std::string> envStrings;
    envStrings.reserve(merged.size());
    for (const auto& [key, value] : merged) {
        envStrings.push_back(key);
        envStrings.back() += "=";
        envStrings.back() += value;
    }
    // envp points into envStrings, which must not change size from here on and must live until
    // execve.
    std::vector<char*> envp;
    envp.reserve(envStrings.size() + 1);
    for (auto& s : envStrings) {
        envp.push_back(s.data());
    }
    envp.push_back(nullptr);
    // A copy of argv, because execve needs non-const char pointers.
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    argp.reserve(args.size() + 1);
    for (auto& s : args) {
        argp.push_back(s.data());
    }
    argp.push_back(nullptr);
    int outFd = -1;
    if (!outputPath.empty()) {
        // If this open fails, outFd stays -1 and the child keeps the parent's stdout and stderr.
        outFd = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }

    // On a failed fork pid_ is -1, and waitExit and running then treat the Child as having no
    // process.
    pid_ = fork();
    if (pid_ == 0) {
        // Exit codes 126 (folder not entered) and 127 (execve failed) come back through waitExit
        // like any other status. execve does not search PATH, so argv[0] must be a full path.
        if (chdir(folder.c_str()) != 0) {
            _exit(126);
        }
        if (outFd >= 0) {
            dup2(outFd, 1);
            dup2(outFd, 2);
        }
        // Standard input comes from /dev/null, so the child never reads the test's terminal.
        const int nullFd = open("/dev/null", O_RDONLY);
        if (nullFd >= 0) {
            dup2(nullFd, 0);
        }
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    // The parent's copy is closed; the child's duplicated descriptors stay open.
    if (outFd >= 0) {
        close(outFd);
    }
}

// Kills and reaps a child that is still running, so no process or zombie outlives the Child
// object.
Child::~Child() {
    if (running()) {
        kill(pid_, SIGKILL);
        waitExit(5000);
    }
}

// Polls every 20 ms and caches the first status, so later calls return it at once. With pid_ <= 0,
// or before any reap, it returns the empty optional.
std::optional<int> Child::waitExit(int timeoutMs) {
    if (status_ || pid_ <= 0) {
        return status_;
    }
    const int64_t until = wallMs() + timeoutMs;
    for (;;) {
        int raw = 0;
        const pid_t done = waitpid(pid_, &raw, WNOHANG);
        if (done == pid_) {
            // Death by signal maps to 128 + the signal, as a shell does. SIGTERM (15) gives 143.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status_;
        }
        // A negative result is a waitpid error, such as no such child, and ends the wait without a
        // status.
        if (done < 0 || wallMs() >= until) {
            return std::nullopt;
        }
        sleepMs(20);
    }
}

bool Child::running() {
    // waitExit(0) polls once, so this call also reaps a program that has just ended.
    return pid_ > 0 && !status_ && !waitExit(0);
}

XServer::XServer(int width, int height) : width_(width), height_(height) {
    const std::string xvfb = findOnPath("Xvfb");
    if (xvfb.empty()) {
        return;
    }
    // The server picks a free display itself and, once it takes connections, writes its
    // number on the descriptor named (its standard output, here a file). Choosing a number
    // here by looking for lock files raced with other runs starting a server at the same
    // moment: two tests could end up on one server, each seeing the other's window.
    const std::string announced = "/tmp/corvana-e2e-display-" + std::to_string(getpid()) + ".txt";
    // Both stdout and stderr go to the announced file, so the number written to descriptor 1 is
    // mixed with the server's messages.
    server_.emplace(
        std::vector<std::string>{xvfb, "-displayfd", "1", "-screen", "0",
                                 std::to_string(width) + "x" + std::to_string(height) + "x24",
                                 "-nolisten", "tcp"},
        "/", std::map<std::string, std::string>{}, announced);
    // One 15-second budget covers both the number and the first answer.
    const int64_t until = wallMs() + 15000;
    while (wallMs() < until && server_->running() && display_ < 0) {
        // The number is a line of its own among whatever the server says on stderr.
        std::ifstream in(announced);
        std::string line;
        // A last line that has no newline yet sets eof and is skipped, so a number still being
        // written is read on a later pass.
        while (std::getline(in, line) && !in.eof()) {
            // Only short all-digit lines count, e.g. "99"; a stderr message never parses as a
            // display.
            if (!line.empty() && line.size() < 6 &&
                line.find_first_not_of("0123456789") == std::string::npos) {
                display_ = std::stoi(line);
            }
        }
        if (display_ < 0) {
            sleepMs(50);
        }
    }
    // The file is removed whether or not a number was found.
    std::remove(announced.c_str());
    // The number is out once the server listens; a client of ours is answered before any
    // game is started on it, so a game never meets a server still setting up.
    const std::string ask =
        "DISPLAY=:" + std::to_string(display_) + " xwininfo -root >/dev/null 2>&1";
    bool answered = false;
    while (display_ >= 0 && !answered && wallMs() < until && server_->running()) {
        answered = std::system(ask.c_str()) == 0;
        if (!answered) {
            sleepMs(50);
        }
    }
    // shotPath_ is set only for a server that answered. On any failure display_ is -1, and
    // resetting server_ runs Child's destructor, which kills a server that is still running.
    if (answered && server_->running()) {
        shotPath_ = "/tmp/corvana-e2e-shot-" + std::to_string(getpid()) + ".rgb";
        return;
    }
    display_ = -1;
    server_.reset();
}

// SIGTERM gets 5 seconds to work. If the server is still running after that, the server_ member's
// own destruction sends SIGKILL.
XServer::~XServer() {
    if (server_ && server_->running()) {
        kill(server_->pid(), SIGTERM);
        server_->waitExit(5000);
    }
}

bool XServer::savePicture(const std::string& path) const {
    const std::string command =
        "DISPLAY=" + display() + " import -window root png:" + path + " 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

namespace {
// What a shell command prints, at most `limit` bytes of it.
std::string commandOutput(const std::string& command, size_t limit = 8192) {
    // The limit is checked before each read, so the text can run past it by less than one buffer.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "(" + command + " could not be run)\n";
    }
    std::string text;
    char buffer[512];
    while (text.size() < limit && std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
        text += buffer;
    }
    ::pclose(pipe);
    return text;
}
}  // namespace

// Lists the whole window tree, then the id, map state and geometry of each top-level window.
std::string XServer::windows() const {
    const std::string command = "DISPLAY=" + display() +
                                " xwininfo -root -tree 2>&1; for id in $(DISPLAY=" + display() +
                                " xwininfo -root -children 2>/dev/null | awk '/^ +0x/ {print $1}');"
                                " do DISPLAY=" +
                                display() +
                                " xwininfo -id $id 2>&1 | grep -E 'Window id|Map State|geometry';"
                                " done";
    return commandOutput(command);
}

void XServer::press(const std::string& key, int holdMs) const {
    const std::string prefix = "DISPLAY=" + display() + " xdotool ";
    // The game samples the keyboard once per frame (or per 100 ms in its pauses), so a
    // key must stay down across at least one sample.
    std::system((prefix + "keydown " + key).c_str());
    sleepMs(holdMs);
    // The results of both commands are ignored; a failed press shows up later as a screen that
    // never appears.
    std::system((prefix + "keyup " + key).c_str());
}

std::vector<uint16_t> XServer::screenshot() const {
    // Any old file is removed first, so a shot is never read from an earlier call.
    std::remove(shotPath_.c_str());
    const std::string command =
        "DISPLAY=" + display() + " import -window root -depth 8 rgb:" + shotPath_ + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) {
        return {};
    }
    std::ifstream in(shotPath_, std::ios::binary);
    const size_t pixels = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    std::vector<uint8_t> rgb(pixels * 3);
    // A file shorter than width × height × 3 bytes yields an empty page, the same as a failed
    // import.
    if (!in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()))) {
        return {};
    }
    std::vector<uint16_t> page(pixels);
    for (size_t i = 0; i < page.size(); ++i) {
        // Each pixel is cut to RGB565: (255,255,255) gives 31, 63 and 31, which is 0xFFFF. Pure
        // red gives 0xF800.
        const uint16_t r = rgb[3 * i] >> 3;
        const uint16_t g = rgb[3 * i + 1] >> 2;
        const uint16_t b = rgb[3 * i + 2] >> 3;
        page[i] = static_cast<uint16_t>((r << 11) | (g << 5) | b);
    }
    std::remove(shotPath_.c_str());
    return page;
}

// The name and the test's pid keep parallel runs from writing to one log.
std::string Game::logPath(const std::string& name) {
    return "/tmp/corvana-e2e-" + name + "-" + std::to_string(getpid()) + ".log";
}

namespace {
std::vector<std::string> gameCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv{testpaths::binaryDir() + "/corvana"};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}
}  // namespace

std::string Game::ownConfigPath(const std::string& name) {
    return "/tmp/corvana-e2e-" + name + "-" + std::to_string(getpid()) + "-config";
}

// Runs in the binary's folder and removes SDL_VIDEODRIVER from the environment. ownConfig_ is set
// only when no configHome is given, so the destructor deletes only the folder that is its own.
Game::Game(const XServer& x, const std::string& name, const std::vector<std::string>& args,
           const std::string& configHome)
    : Child(
          gameCommand(args), testpaths::binaryDir(),
          {{"DISPLAY", x.display()},
           {"SDL_AUDIODRIVER", "dummy"},
           {"SDL_VIDEODRIVER", ""},
           {"XDG_CONFIG_HOME", configHome.empty() ? ownConfigPath(name) : configHome},
           {"XDG_STATE_HOME", (configHome.empty() ? ownConfigPath(name) : configHome) + "/state"}},
          logPath(name)),
      log_(logPath(name)),
      ownConfig_(configHome.empty() ? ownConfigPath(name) : "") {}

Game::Game(const XServer& x, const std::string& name, const std::vector<std::string>& args,
           const InNetns& netns)
    : Child(
          [&] {
              // ip is looked up on PATH because execve needs a full path; the game's command
              // follows the namespace name.
              std::vector<std::string> argv{findOnPath("ip"), "netns", "exec", netns.name};
              const std::vector<std::string> game = gameCommand(args);
              argv.insert(argv.end(), game.begin(), game.end());
              return argv;
          }(),
          testpaths::binaryDir(),
          {{"DISPLAY", x.display()},
           {"SDL_AUDIODRIVER", "dummy"},
           {"SDL_VIDEODRIVER", ""},
           {"XDG_CONFIG_HOME", netns.configHome.empty() ? ownConfigPath(name) : netns.configHome},
           {"XDG_STATE_HOME",
            (netns.configHome.empty() ? ownConfigPath(name) : netns.configHome) + "/state"}},
          logPath(name)),
      log_(logPath(name)),
      ownConfig_(netns.configHome.empty() ? ownConfigPath(name) : "") {}

// The headless form has no DISPLAY and uses SDL's dummy video driver, running in the given folder.
Game::Game(const std::string& folder, const std::string& name)
    : Child({testpaths::binaryDir() + "/corvana"}, folder,
            {{"DISPLAY", ""},
             {"SDL_VIDEODRIVER", "dummy"},
             {"SDL_AUDIODRIVER", "dummy"},
             {"XDG_CONFIG_HOME", ownConfigPath(name)},
             {"XDG_STATE_HOME", ownConfigPath(name) + "/state"}},
            logPath(name)),
      log_(logPath(name)),
      ownConfig_(ownConfigPath(name)) {}

Game::~Game() {
    if (!ownConfig_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(ownConfig_, ignored);
    }
    // The log is kept once any check in the test has failed, so it can be read after the run.
    if (!::testing::Test::HasFailure()) {
        std::remove(log_.c_str());
    }
}

std::string Game::output() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Game::state(const XServer& x) {
    // What the screen showed at the failure, next to the log, for whoever reads it later.
    const std::string picture = log_.substr(0, log_.size() - 4) + ".png";
    const bool saved = x.savePicture(picture);
    // An ended program's status tells a crash (128 + signal) from an exit the keys asked for.
    const std::optional<int> status = running() ? std::nullopt : waitExit(0);
    return std::string("program ") +
           (status ? "ended with status " + std::to_string(*status) : std::string("running")) +
           ", screenshots " + (x.screenshot().empty() ? "failing" : "working") + ", log " + log_ +
           (saved ? ", screen " + picture : std::string()) + ":\n" + output() + "windows on " +
           x.display() + ":\n" + x.windows() +
           "the program's local sockets (an X server's among them):\n" +
           commandOutput("ss -xp 2>&1 | grep 'pid=" + std::to_string(pid()) + ",'");
}

TempFolder::TempFolder() {
    char pattern[] = "/tmp/corvana-e2e-XXXXXX";
    // mkdtemp replaces the X's with a unique name. On failure path_ stays empty, and the
    // destructor then removes nothing.
    const char* made = mkdtemp(pattern);
    path_ = made != nullptr ? made : "";
}

TempFolder::~TempFolder() {
    if (!path_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
}

}  // namespace e2e
