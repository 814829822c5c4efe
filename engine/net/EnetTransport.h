// The transport over ENet: one reliable, sequenced channel over UDP to one other program.
// A host accepts one player at a time; anyone else who connects meanwhile is sent a refusal
// and disconnected, and the host keeps listening when its player goes. Programs that ask to
// watch are taken apart from the player, up to kMaxWatchers at once (WatcherLinks). Its socket is
// also a DatagramPort, so the rendezvous with a match server runs on the very socket (and so
// through the very NAT mapping) the match then uses.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/DatagramPort.h"
#include "engine/net/Transport.h"
#include "engine/net/WatcherLinks.h"

namespace net {

constexpr uint16_t kDefaultPort = 28461;

struct Address {
    std::string host;
    uint16_t port = kDefaultPort;
};

// "HOST" or "HOST:PORT"; nothing (and a reason) for anything else.
std::optional<Address> parseAddress(std::string_view text, std::string& error);
// A port number 1..65535 in decimal.
std::optional<uint16_t> parsePort(std::string_view text, std::string& error);

// Starts the network library once for the process (it is ended at exit); false, with the
// reason in `error`, when it cannot be started. Every user of ENet in the program calls it.
bool startEnet(std::string& error);

class EnetTransport final : public Transport, public DatagramPort, public WatcherLinks {
public:
    // Listens on `port` of `bindHost` (every interface when empty). Port 0 takes a free one.
    static std::unique_ptr<EnetTransport> host(uint16_t port, std::string& error,
                                               const std::string& bindHost = {});
    // Starts connecting; Connected (or Lost) arrives through receive(). With `watching` the
    // host takes this program as a watcher of its matches rather than as its player.
    static std::unique_ptr<EnetTransport> join(const Address& address, std::string& error,
                                               bool watching = false);
    // A joining side's socket on `port` (0: a free one) that connects nowhere yet: the
    // rendezvous runs on it first, then connect() goes where it found the other program.
    static std::unique_ptr<EnetTransport> unconnected(std::string& error, uint16_t port = 0);
    // Starts connecting an unconnected socket; Connected (or Lost) arrives through
    // receive(). False when it already has a connection or ENet cannot start one.
    // `watching` as for join().
    bool connect(const Endpoint& to, bool watching = false);

    ~EnetTransport() override;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    void send(std::span<const uint8_t> bytes) override;
    // Unsequenced on the same channel: ENet hands it over as soon as it arrives, without
    // waiting for a reliable message lost before it to be sent again.
    void sendUnordered(std::span<const uint8_t> bytes) override;
    void flush() override;
    std::optional<TransportEvent> receive() override;
    // The joining side, to the address of its last connect() or join().
    bool redial() override;
    // Waits up to `ms` for something from the network, looking after the connection as it
    // arrives: how an idle program rests without waking every millisecond. True when an
    // event is waiting for receive() (at once, when one was already).
    bool waitForTraffic(uint32_t ms);

    // A host's watchers; nothing happens on a joining side.
    void sendToWatcher(uint32_t watcher, std::span<const uint8_t> bytes) override;
    void flushWatchers() override;
    std::optional<WatcherEvent> receiveFromWatcher() override;
    void dropWatcher(uint32_t watcher) override;

    void setDatagramHandler(Handler handler) override;
    void sendDatagram(const Endpoint& to, std::span<const uint8_t> bytes, uint8_t hops) override;
    void pump() override;
    uint16_t localPort() const override;

    bool connected() const;
    bool hosting() const;
    uint16_t port() const;  // where a host listens (the same as localPort())
    // Sends what is queued, then ends the connection to the other program (a host goes on
    // listening). Lost is not reported for it.
    void disconnect();
    // Lines for the host's log: programs that were turned away, and why.
    std::vector<std::string> takeNotices();
    // UDP bytes through the socket, ENet's own headers and acknowledgements included; those
    // received only from the other program.
    uint64_t bytesSent() const;
    uint64_t bytesReceived() const;

    struct Impl;

private:
    explicit EnetTransport(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
