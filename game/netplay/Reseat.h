// A joining program started again after it went down in the middle of a match: it calls the
// host, shows the seat's secret it kept (SeatFile) and asks for the match from its start. The
// host, holding the match for its player, sends what was played so far and then the seat;
// anyone else it turns away. Until then this program waits, calling again while the host is
// busy with what is left of the old connection.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "engine/net/Messages.h"
#include "engine/net/Transport.h"
#include "game/netplay/MatchStream.h"

namespace netplay {

class Reseat final {
public:
    // How long the host is given to hand the seat back, from the first call.
    static constexpr uint32_t kGiveUpMs = 15000;
    static constexpr uint32_t kRedialMs = 500;

    enum class Status {
        Asking,  // still at it
        Seated,  // the seat is this program's again: stream() holds the match so far
        Failed,  // no seat: failure() says why
    };

    // `link` must outlive this; `now` gives milliseconds.
    Reseat(net::Transport& link, uint32_t match, net::SeatSecret secret,
           std::function<uint64_t()> now);

    // One look at the link: what arrived is taken in, and the host is called again when due.
    Status step();
    const MatchStream& stream() const { return stream_; }
    const std::string& failure() const { return failure_; }

private:
    Status fail(std::string why);

    net::Transport& link_;
    uint32_t match_;
    net::SeatSecret secret_;
    std::function<uint64_t()> now_;
    uint64_t sinceMs_;
    std::optional<uint64_t> lostMs_;  // the connection went then: call again after a while
    bool asked_ = false;
    MatchStream stream_;
    std::string failure_;
};

}  // namespace netplay
