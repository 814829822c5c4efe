// What the rendezvous needs of a game's socket: raw datagrams out of it, and a look at every
// datagram that comes in before ENet reads it. EnetTransport is one; the tests have others.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "engine/net/Endpoint.h"

namespace net {

class DatagramPort {
public:
    // Sees one incoming datagram; true when it was its own (ENet never sees it then).
    using Handler = std::function<bool(const Endpoint& from, std::span<const uint8_t> bytes)>;

    virtual ~DatagramPort() = default;
    // Replaces the handler (an empty one takes nothing). Called only from within pump().
    virtual void setDatagramHandler(Handler handler) = 0;
    // Sends one datagram from the socket as it is, at once. `hops`, when not 0, is the IP
    // time-to-live of this datagram alone (the socket's own stays as it was).
    virtual void sendDatagram(const Endpoint& to, std::span<const uint8_t> bytes, uint8_t hops) = 0;
    // Reads what has arrived, handing each datagram to the handler first. Never blocks.
    virtual void pump() = 0;
    // The socket's own port on this machine.
    virtual uint16_t localPort() const = 0;
};

}  // namespace net
