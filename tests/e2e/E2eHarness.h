// Running the real program from a test: child processes with their own environment and
// working folder, a private X server on a free display, keys through xdotool and
// screenshots through ImageMagick's import, read back as RGB565 to compare with the pack.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The full path of `name` on PATH, or "" when it is not installed.
std::string findOnPath(const std::string& name);

// A child process. The destructor kills it (SIGKILL) if it is still running.
class Child {
public:
    // Starts `argv` in `folder` with the current environment changed by `env` (an empty
    // value removes the variable); stdout and stderr go to `outputPath` ("" keeps ours).
    Child(const std::vector<std::string>& argv, const std::string& folder,
          const std::map<std::string, std::string>& env, const std::string& outputPath);
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    // The exit status once the process has ended within `timeoutMs`; raw wait status
    // decoded: exit code, or 128 + signal.
    std::optional<int> waitExit(int timeoutMs);
    bool running();
    int pid() const { return pid_; }

private:
    int pid_ = -1;
    std::optional<int> status_;
};

// An X server of our own (Xvfb, 640 x 480 x 24 unless told otherwise, no window manager) on
// a free display.
class XServer {
public:
    XServer(int width = 640, int height = 480);  // check ok() afterwards
    ~XServer();  // a polite end first, so the server removes its lock and socket
    bool ok() const { return display_ >= 0; }
    std::string display() const { return ":" + std::to_string(display_); }

    // Holds `key` (an X keysym name such as "Escape") down for `holdMs`, then lets it go.
    void press(const std::string& key, int holdMs = 200) const;
    // The whole screen as RGB565 (width x height), or empty when import failed.
    std::vector<uint16_t> screenshot() const;
    // The whole screen as a PNG file at `path`; false when import failed.
    bool savePicture(const std::string& path) const;
    // The server's windows: each one's name, size, place and whether it is mapped, for a
    // failure report (a black screen alone cannot tell a window never shown from a blank one).
    std::string windows() const;
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_;
    int height_;
    int display_ = -1;
    std::optional<Child> server_;
    std::string shotPath_;
};

// The game of this build tree with its sound off, its output collected in a log under /tmp
// ("corvana-e2e-<name>-<pid>.log"). The log is removed with the Game unless the test failed,
// so a failure leaves it to be read.
class Game : public Child {
public:
    // In `x`'s window, working in the build tree, with `args` on its command line. Its
    // settings live in `configHome` (XDG_CONFIG_HOME), which the caller owns and may hand to a
    // later game; by default in a fresh folder of its own, removed with it. What it keeps
    // between runs (XDG_STATE_HOME) is in that folder's "state".
    Game(const XServer& x, const std::string& name, const std::vector<std::string>& args = {},
         const std::string& configHome = "");
    // The same inside a network namespace (through "ip netns exec"; root only), its settings
    // in `configHome` as above (by default a fresh folder of its own).
    struct InNetns {
        explicit InNetns(std::string netns, std::string home = "")
            : name(std::move(netns)), configHome(std::move(home)) {}
        std::string name;
        std::string configHome;
    };
    Game(const XServer& x, const std::string& name, const std::vector<std::string>& args,
         const InNetns& netns);
    // With no window system at all (SDL's dummy video driver), working in `folder`; its
    // settings in a fresh folder of its own.
    Game(const std::string& folder, const std::string& name);
    ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // What the game has written so far.
    std::string output() const;
    // For a failure message: whether the game still runs, whether screenshots of `x` work,
    // and the output.
    std::string state(const XServer& x);

private:
    static std::string logPath(const std::string& name);
    // The folder a game's settings go to when the test gives none.
    static std::string ownConfigPath(const std::string& name);
    std::string log_;
    std::string ownConfig_;  // removed with the game; empty when the caller gave the folder
};

// A fresh empty folder under /tmp; removed with its content by the destructor.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Milliseconds of a monotonic clock.
int64_t wallMs();
void sleepMs(int ms);

}  // namespace e2e
