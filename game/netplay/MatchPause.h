// A match whose connection went: both programs hold it where it stands and wait for each other
// for a while. The joining program keeps calling the host again; the host listens and gives
// the seat back only to the program that shows the seat's secret (anyone else is refused and
// the waiting goes on). The page says so with a countdown; Escape or the countdown's end
// gives the match up.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/net/Lockstep.h"
#include "engine/net/Messages.h"
#include "engine/net/Transport.h"

class GameShell;

namespace netplay {

// How long a match waits for the other program to come back.
constexpr uint32_t kRejoinWaitMs = 60000;

class MatchPause final {
public:
    struct Parts {
        bool hosting = false;
        uint32_t match = 0;  // the match's seed
        net::SeatSecret secret{};
        std::function<uint64_t()> now;     // milliseconds
        std::function<bool()> escapeHeld;  // reads the keyboard (and the window's events)
        std::function<void()> hangUp;      // the host: lets the old connection go, listens
        std::function<void()> rejoined;    // the seat is taken again
        // The host: queues the match so far on the link, for a joiner started again; false
        // (or none): the match cannot be sent, and such a joiner is turned away.
        std::function<bool(net::Transport&)> sendMatch;
        std::function<void(const std::string&)> log;
        uint32_t redialMs = 500;  // the joiner calls again this often
        uint32_t waitMs = kRejoinWaitMs;
    };

    // `link` (the connection the lockstep runs on) and `shell` must outlive this.
    MatchPause(net::Transport& link, GameShell& shell, Parts parts);

    // One look while `lockstep` is interrupted, every few milliseconds: nothing while the
    // waiting goes on (and after the lockstep was resumed), else why the match ends.
    std::optional<std::string> step(net::Lockstep& lockstep);

private:
    void begin();
    void hostStep(net::Lockstep& lockstep);
    std::optional<std::string> joinerStep(net::Lockstep& lockstep);
    void turnAway();

    net::Transport& link_;
    GameShell& shell_;
    Parts parts_;
    std::optional<uint64_t> sinceMs_;  // the start of the current interruption
    std::optional<uint64_t> lastDialMs_;
    std::optional<uint64_t> lastDrawMs_;
    std::optional<uint64_t> lastKeysMs_;
    bool answering_ = false;  // a new connection is there: the host waits for its first word
    uint64_t answeringSinceMs_ = 0;
    bool asked_ = false;    // the joiner has asked for its seat on this connection
    bool leaving_ = false;  // the joiner was turned away on it and waits for it to go
};

// True when the two secrets are the same, in a time that does not depend on where they differ.
bool sameSecret(const net::SeatSecret& a, const net::SeatSecret& b);

}  // namespace netplay
