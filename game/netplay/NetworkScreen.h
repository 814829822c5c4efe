// Network play from inside the game: F1 in the menu leads to a screen of its own, where the
// player hosts a match, joins one by typing its code or the host's address, or picks a game
// found on the local network; Escape goes back to the menu. Tab on a typed target or a game
// found watches that host's matches instead of joining them. A session the screen starts is
// its own and follows the menu from then on; the screen then shows how it stands (the code,
// the addresses a friend can type, the connection in use). A joining session or a watching
// that has ended (the host could not be reached, refused, or went; the player stopped
// watching) is let go as the screen opens, which then offers a new one and says why the last
// one ended.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/Endpoint.h"
#include "game/ShellObserver.h"

class GameShell;

namespace netplay {

class LanPicker;
class Session;
class WatchSession;

class NetworkScreen final : public ShellObserver {
public:
    // What the player chose: to host, or to join `target` (a code, "HOST" or "HOST:PORT").
    struct Request {
        bool hosting = false;
        std::string target;
    };
    // Makes the session asked for, not yet attached; null (and the reason) when it cannot.
    using Start = std::function<std::unique_ptr<Session>(const Request&, std::string& error)>;
    // Makes the watching of `target`'s matches, not yet attached; null (and the reason) when
    // it cannot.
    using Watch =
        std::function<std::unique_ptr<WatchSession>(const std::string& target, std::string& error)>;
    // Opens the local network's search while the screen is open; null when it cannot.
    using Search = std::function<std::unique_ptr<LanPicker>()>;
    using Clock = std::function<uint64_t()>;  // milliseconds

    // `session`, when given, is one started from the command line (not owned): the screen
    // only shows how it stands.
    NetworkScreen(Start start, Watch watch, Search search, Clock clock, Session* session = nullptr);
    // The shell the screen (and its session) is attached to must be gone first.
    ~NetworkScreen() override;
    NetworkScreen(const NetworkScreen&) = delete;
    NetworkScreen& operator=(const NetworkScreen&) = delete;

    // Follows `shell`'s menu frames as its observer.
    void attach(GameShell& shell);

    bool menuFrame() override;

    bool open() const { return open_; }
    // The lines the screen shows under its title, the chosen one marked with "> ".
    std::vector<std::string> lines() const;
    Session* session() const { return session_; }
    WatchSession* watching() const { return watching_.get(); }

private:
    // A joining session that has ended has no more matches in it: the screen lets it go and
    // offers a new one, saying why it ended.
    void forgetEnded();
    void close();
    void type();
    // The host the chosen line names ("" when it names none, with error_ set).
    std::string chosenTarget();
    void choose();
    void watch();

    Start start_;
    Watch startWatch_;
    Search search_;
    Clock clock_;
    GameShell* shell_ = nullptr;
    Session* session_;
    std::unique_ptr<Session> own_;            // a session this screen started
    std::unique_ptr<WatchSession> watching_;  // or the watching it started
    std::string watchedTarget_;
    // Ended sessions and watchings that could not be detached (a later one wraps their
    // keyboard): they stay, idle, until the screen goes.
    std::vector<std::unique_ptr<ShellObserver>> retired_;
    std::unique_ptr<LanPicker> picker_;
    bool open_ = false;
    std::size_t selected_ = 0;  // 0 host, 1 join, then the games found
    std::string typed_;
    std::string watched_;  // how the last watching ended, in frames checked
    std::string error_;
};

}  // namespace netplay
