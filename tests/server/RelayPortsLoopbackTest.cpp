// The real server on loopback with a relayed watcher: the host is told its watcher's relay
// port, hears the watcher from that port and reaches it by sending there.
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/RendezvousWire.h"
#include "server/UdpServer.h"

namespace {

namespace wire = net::wire;

// A plain UDP socket on loopback, as a game's would be.
class Socket {
public:
    // The zeroed address has port 0, so the system picks a free port on loopback; reading the
    // address back afterwards is the only way to learn which one was chosen.
    Socket() {
        socket_ = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        ENetAddress at{};
        enet_address_set_host_ip(&at, "127.0.0.1");
        enet_socket_bind(socket_, &at);
        ENetAddress bound{};
        enet_socket_get_address(socket_, &bound);
        // This is the endpoint the host later puts in its Register as its local address, so it
        // must carry the real bound port.
        self_ = {0x7F000001, bound.port};
    }
    ~Socket() { enet_socket_destroy(socket_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    net::Endpoint self() const { return self_; }
    void send(uint16_t port, const std::vector<uint8_t>& bytes) {
        ENetAddress to{};
        enet_address_set_host_ip(&to, "127.0.0.1");
        to.port = port;
        // ENetBuffer holds a non-const pointer even for sending, hence the cast; the bytes are
        // only read.
        ENetBuffer buffer{const_cast<uint8_t*>(bytes.data()), bytes.size()};
        enet_socket_send(socket_, &to, &buffer, 1);
    }
    // The next datagram within two seconds, and the port it came from.
    std::optional<std::pair<uint16_t, std::vector<uint8_t>>> receive() {
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // A non-zero return is an error, and an empty condition means the two seconds passed with
        // nothing to read; both end in nullopt.
        if (enet_socket_wait(socket_, &condition, 2000) != 0 || condition == 0) {
            return std::nullopt;
        }
        std::vector<uint8_t> bytes(2048);
        ENetAddress from{};
        ENetBuffer buffer{bytes.data(), bytes.size()};
        const int n = enet_socket_receive(socket_, &from, &buffer, 1);
        if (n <= 0) {
            return std::nullopt;
        }
        // The buffer is cut down to the bytes actually received, so equality checks compare only
        // the datagram.
        bytes.resize(static_cast<std::size_t>(n));
        return std::make_pair(from.port, bytes);
    }
    // The next rendezvous message of type T from the server's port, skipping the others.
    template <typename T>
    std::optional<T> expect(uint16_t serverPort) {
        // At most 16 datagrams are looked at, and each one that is skipped is gone, so a later
        // call cannot see it. The first two-second silence ends the search.
        for (int i = 0; i < 16; ++i) {
            const auto got = receive();
            if (!got) {
                return std::nullopt;
            }
            const wire::Decoded decoded = wire::decode(got->second);
            // Both the source port and the decoded type must match, so the same message relayed
            // from another port does not count.
            if (got->first == serverPort && decoded.message() != nullptr &&
                std::holds_alternative<T>(*decoded.message())) {
                return std::get<T>(*decoded.message());
            }
        }
        return std::nullopt;
    }

private:
    ENetSocket socket_ = ENET_SOCKET_NULL;
    net::Endpoint self_;
};

// Host registers, the watcher watches by code and asks for a relay, and then raw datagrams cross
// through the server in each direction.
TEST(RelayPortsLoopback, ARelayedWatcherReachesTheHostThroughItsSlotsPort) {
    std::string error;
    auto udp = server::UdpServer::open(
        "127.0.0.1", 0, server::ServerLimits{}, [](std::string_view) {}, error);
    ASSERT_NE(udp, nullptr) << error;
    const uint16_t port = udp->port();
    // The server runs on its own thread while the test thread plays both clients over real
    // sockets.
    std::thread serving([&] { udp->run(server::RunOptions{0}); });
    // Stop is destroyed before `serving`, and even when an ASSERT returns early it stops the
    // server and joins the thread. Without the join, destroying a joinable std::thread would
    // terminate the process.
    struct Stop {
        server::UdpServer& udp;
        std::thread& thread;
        ~Stop() {
            udp.stop();
            thread.join();
        }
    } stop{*udp, serving};

    Socket host, watcher;
    // A missing Cookie falls back to a default one instead of throwing, so the failure shows up at
    // the next step's assertion.
    const auto cookie = [&](Socket& s) {
        s.send(port, wire::encode(wire::Hello{1}));
        return s.expect<wire::Cookie>(port).value_or(wire::Cookie{}).cookie;
    };
    host.send(port, wire::encode(wire::Register{cookie(host), 2, host.self()}));
    const std::optional<wire::Registered> room = host.expect<wire::Registered>(port);
    ASSERT_TRUE(room.has_value());
    watcher.send(port, wire::encode(wire::Watch{cookie(watcher), 3, room->code, {}}));
    const std::optional<wire::Paired> paired = watcher.expect<wire::Paired>(port);
    ASSERT_TRUE(paired.has_value());
    EXPECT_TRUE(paired->watcher);
    // Only the watcher asks for the relay; the host learns of it from the RelayReady it is sent.
    watcher.send(port, wire::encode(wire::RelayRequest{paired->token}));
    const std::optional<wire::RelayReady> ready = host.expect<wire::RelayReady>(port);
    ASSERT_TRUE(ready.has_value());
    // The host is given the server's first relay port, which is distinct from the main port, as
    // its watcher's address.
    EXPECT_EQ(ready->port, udp->relayPorts()[0]);
    EXPECT_NE(ready->port, port);
    ASSERT_TRUE(watcher.expect<wire::RelayReady>(port).has_value());

    // These bytes are not rendezvous messages. They differ only in the last byte, so each
    // direction can be told apart.
    const std::vector<uint8_t> up = {0x00, 0x00, 0x81, 0x01}, down = {0x00, 0x00, 0x81, 0x02};
    // The watcher sends to the main port, yet the host hears it from the relay port. The next
    // steps check the reverse path, where the host sends to the relay port and the watcher hears
    // it from the main port.
    watcher.send(port, up);
    auto got = host.receive();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, ready->port);
    EXPECT_EQ(got->second, up);
    host.send(ready->port, down);
    got = watcher.receive();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->first, port);
    EXPECT_EQ(got->second, down);
}

// Opening a server whose relay port is already in use must still succeed, with only that one slot
// marked as unrelayed.
TEST(RelayPortsLoopback, ATakenRelayPortLeavesOnlyItsSlotUnrelayed) {
    std::string error;
    auto first = server::UdpServer::open(
        "127.0.0.1", 0, server::ServerLimits{}, [](std::string_view) {}, error);
    ASSERT_NE(first, nullptr) << error;
    // A second server just below the first: its first relay port is the first one's port.
    std::vector<std::string> log;
    auto second = server::UdpServer::open(
        "127.0.0.1", static_cast<uint16_t>(first->port() - 1), server::ServerLimits{},
        [&log](std::string_view line) { log.emplace_back(line); }, error);
    // If something else already holds the port just below, the test is skipped rather than failed.
    if (second == nullptr) {
        GTEST_SKIP() << "the port below the first server's is taken: " << error;
    }
    EXPECT_EQ(second->port(), first->port() - 1);
    // A relay port of 0 marks the slot whose port could not be had, and the log line names it.
    EXPECT_EQ(second->relayPorts()[0], 0);
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log[0].find("slot 1 refused"), std::string::npos) << log[0];
}

}  // namespace
