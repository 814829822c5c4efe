// Network play from inside the game: F1 in the menu leads to a screen of its own, where the
// player hosts a match, joins one by typing its code or the host's address, or picks a game
// found on the local network; Escape goes back to the menu. A session the screen starts is
// its own and follows the menu from then on; the screen then shows how it stands (the code,
// the addresses a friend can type, the connection in use). A joining session that has ended
// (the host could not be reached, refused, or went) is let go as the screen opens, which
// then offers a new one and says why the last one ended.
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

class NetworkScreen final : public ShellObserver {
public:
    // What the player chose: to host, or to join `target` (a code, "HOST" or "HOST:PORT").
    struct Request {
        bool hosting = false;
        std::string target;
    };
    // Makes the session asked for, not yet attached; null (and the reason) when it cannot.
    using Start = std::function<std::unique_ptr<Session>(const Request&, std::string& error)>;
    // Opens the local network's search while the screen is open; null when it cannot.
    using Search = std::function<std::unique_ptr<LanPicker>()>;
    using Clock = std::function<uint64_t()>;  // milliseconds

    // `session`, when given, is one started from the command line (not owned): the screen
    // only shows how it stands.
    NetworkScreen(Start start, Search search, Clock clock, Session* session = nullptr);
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

private:
    // A joining session that has ended has no more matches in it: the screen lets it go and
    // offers a new one, saying why it ended.
    void forgetEnded();
    void close();
    void type();
    void choose();

    Start start_;
    Search search_;
    Clock clock_;
    GameShell* shell_ = nullptr;
    Session* session_;
    std::unique_ptr<Session> own_;  // a session this screen started
    // Ended sessions that could not be detached (a later one wraps their keyboard): they
    // stay, idle, until the screen goes.
    std::vector<std::unique_ptr<Session>> retired_;
    std::unique_ptr<LanPicker> picker_;
    bool open_ = false;
    std::size_t selected_ = 0;  // 0 host, 1 join, then the games found
    std::string typed_;
    std::string error_;
};

}  // namespace netplay
