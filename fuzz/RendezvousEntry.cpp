// The rendezvous datagrams as a stranger might send them, to the match server and to a game
// that is looking for its match: each is decoded (and what is read must encode back to
// exactly its bytes), then handed to a server and to a client on a virtual clock. The same
// bytes are read as the local network's discovery probes and answers, with the same check.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/net/LanWire.h"
#include "engine/net/Rendezvous.h"
#include "engine/net/RendezvousWire.h"
#include "fuzz/FuzzEntries.h"
#include "server/RoomServer.h"

namespace {

class NullOutbox final : public server::Outbox {
public:
    void send(const net::Endpoint& /*to*/, std::span<const uint8_t> bytes,
              uint8_t /*via*/) override {
        sent += bytes.size();
    }
    std::size_t sent = 0;
};

// A socket whose incoming datagrams the fuzzer writes.
class FuzzPort final : public net::DatagramPort {
public:
    void setDatagramHandler(Handler handler) override { handler_ = std::move(handler); }
    void sendDatagram(const net::Endpoint& /*to*/, std::span<const uint8_t> bytes,
                      uint8_t /*hops*/) override {
        sent += bytes.size();
    }
    void pump() override {}
    uint16_t localPort() const override { return 40000; }
    void deliver(const net::Endpoint& from, std::span<const uint8_t> bytes) {
        if (handler_) {
            handler_(from, bytes);
        }
    }
    std::size_t sent = 0;

private:
    Handler handler_;
};

}  // namespace

void fuzzRendezvous(const uint8_t* data, size_t size) {
    if (size == 0) {
        return;
    }
    // The first byte: the client's side and the clock's step per datagram.
    const bool hosting = (data[0] & 1) != 0;
    const uint64_t step = static_cast<uint64_t>(data[0] >> 1) * 40;
    uint64_t now = 1000000;
    const net::Endpoint server{0x7F000001, 28462};
    const std::array<net::Endpoint, 4> from = {server, net::Endpoint{0xCB007102, 40000},
                                               net::Endpoint{0x0A000102, 40001},
                                               net::Endpoint{0xCB007103, 50000}};

    NullOutbox outbox;
    uint64_t seed = 7;
    server::RoomServer rooms(
        server::ServerLimits{}, outbox,
        [&seed] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; },
        [](std::string_view) {});
    rooms.setRelayPorts({40001, 40002, 40003, 40004, 40005, 40006, 40007, 40008});
    FuzzPort port;
    const auto clock = [&now] { return now; };
    std::unique_ptr<net::Rendezvous> client =
        hosting ? net::Rendezvous::host(port, server, clock)
                : net::Rendezvous::join(port, server, net::codeFromNumber(data[0]), clock);

    // Then datagrams, each after a byte naming its sender (low two bits) and its receiver
    // (bit 2: the server; bits 3 to 6: the server's port, 0 its own, 1 to 8 a relay port)
    // and a length byte.
    size_t at = 1;
    while (at + 2 <= size) {
        const uint8_t route = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        const std::span<const uint8_t> datagram(data + at + 2, length);
        at += 2 + length;

        const net::wire::Decoded decoded = net::wire::decode(datagram);
        if (const net::wire::Message* message = decoded.message()) {
            const std::vector<uint8_t> again = net::wire::encode(*message);
            if (!std::equal(again.begin(), again.end(), datagram.begin(), datagram.end())) {
                __builtin_trap();  // a datagram that does not survive its own round trip
            }
        }
        std::string error;
        if (const std::optional<net::lan::Probe> probe = net::lan::decodeProbe(datagram, error)) {
            const std::vector<uint8_t> again = net::lan::encode(*probe);
            if (!std::equal(again.begin(), again.end(), datagram.begin(), datagram.end())) {
                __builtin_trap();
            }
        }
        if (const std::optional<net::lan::Answer> answer =
                net::lan::decodeAnswer(datagram, error)) {
            const std::vector<uint8_t> again = net::lan::encode(*answer);
            if (!std::equal(again.begin(), again.end(), datagram.begin(), datagram.end())) {
                __builtin_trap();
            }
        }
        const net::Endpoint& sender = from[route & 3];
        if ((route & 4) != 0) {
            rooms.receive(sender, datagram, now,
                          static_cast<uint8_t>((route >> 3) % (server::kMaxWatchers + 1)));
        } else {
            port.deliver(sender, datagram);
        }
        now += step;
        rooms.tick(now);
        client->poll();
    }
}
