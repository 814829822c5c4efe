// The game's keyboard polls during a match in lockstep: this side's keys go to the other
// program, and each poll waits until both sides' keys for it are there. While it waits the
// connection is kept up, the window's events keep flowing, a stop request is honoured, and a
// page held up by late input says so.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/net/Lockstep.h"
#include "platform/Platform.h"

class GameShell;

namespace netplay {

class LockstepPolls final {
public:
    enum class Result { Ready, Ended };

    // `lockstep`, `clock` and `shell` must outlive this. `pump` keeps the window's events
    // flowing; a wait longer than `silenceLimitMs` and a margin ends the match whatever the
    // lockstep says (the lockstep gives up on a silent peer itself first).
    LockstepPolls(net::Lockstep& lockstep, platform::Clock& clock, GameShell& shell,
                  std::function<void()> pump, uint32_t silenceLimitMs);

    // One poll: `local` is what this machine's keyboard says (`ok` false: the read failed,
    // and the last keys stand). Ready: `state` holds both sides' keys. Ended: the session is
    // over, endMessage() says why.
    Result poll(const uint8_t local[256], bool ok, uint8_t state[256]);
    const std::string& endMessage() const { return endMessage_; }
    // Sleeps until the clock's counter reaches `deadline`, answering the other side meanwhile.
    void idleUntil(uint64_t deadline);
    // How the rests between a frame's polls and a late input's wait wait for the network: up
    // to the given milliseconds, returning when something arrived. Without it the connection
    // is looked at every millisecond.
    void restOnTraffic(std::function<bool(uint32_t)> wait) { waitForTraffic_ = std::move(wait); }
    // While the lockstep is interrupted a wait asks `look` at every turn: nothing while the
    // match waits for the other program, or why it ends. Without it the wait gives up after
    // the silence limit as ever.
    void whileInterrupted(std::function<std::optional<std::string>()> look) {
        whileInterrupted_ = std::move(look);
    }

private:
    Result wait();

    net::Lockstep& lockstep_;
    platform::Clock& clock_;
    GameShell& shell_;
    std::function<void()> pump_;
    std::function<bool(uint32_t)> waitForTraffic_;
    std::function<std::optional<std::string>()> whileInterrupted_;
    uint32_t silenceLimitMs_;
    uint8_t lastLocal_ = 0;
    std::optional<uint64_t> lastPollTicks_;  // the clock's counter at the last poll
    std::string endMessage_;
};

}  // namespace netplay
