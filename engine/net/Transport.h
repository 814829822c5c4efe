// What the network layer needs from a connection: whole messages sent reliably and in
// order (and, where it can, some outside that order), and a queue of what arrived. The real one
// runs over ENet (EnetTransport.h); tests put a simulated link with a virtual clock in its place.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace net {

// The other program is taken to be gone once nothing at all has come from it for this long:
// both programs keep the link busy enough (a keep-alive several times a second) that only a
// dead program or a dead link is this quiet. The lockstep and the transport both go by it;
// short enough that a player whose program has gone is back in the menu well within five
// seconds.
constexpr uint32_t kSilenceLimitMs = 2500;

struct TransportEvent {
    enum class Kind {
        Connected,  // the other program is there: messages may be sent
        Packet,     // one message from the other program
        Lost,       // the connection is gone (closed, refused, timed out)
    };
    Kind kind = Kind::Packet;
    std::vector<uint8_t> bytes;  // Packet only
};

class Transport {
public:
    virtual ~Transport() = default;
    // Queues one message for the other program; dropped when not connected.
    virtual void send(std::span<const uint8_t> bytes) = 0;
    // Queues one message outside that order: it may be lost, come twice, or arrive before or
    // after messages sent earlier, but a loss never holds anything else up. For copies that
    // only make things arrive sooner (the latest inputs) and for round-trip probes. A
    // transport without such a way sends it as any other message; one that wraps another
    // passes it on as it is, or the copies wait behind every lost message.
    virtual void sendUnordered(std::span<const uint8_t> bytes) = 0;
    // Sends what is queued now, together where the transport can.
    virtual void flush() = 0;
    // The next event that arrived, or nothing. Never blocks.
    virtual std::optional<TransportEvent> receive() = 0;
    // A joining side: drops what is left of its connection and starts connecting again to
    // where it went last; Connected (or Lost) follows through receive(). False when it cannot
    // (a host listens instead, and some transports have no way back).
    virtual bool redial() { return false; }
};

}  // namespace net
