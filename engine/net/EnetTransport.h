// The transport over ENet: one reliable, sequenced channel over UDP to one other program.
// A host accepts one player at a time; anyone else who connects meanwhile is sent a refusal
// and disconnected, and the host keeps listening when its player goes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/Transport.h"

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

class EnetTransport final : public Transport {
public:
    // Listens on `port` of `bindHost` (every interface when empty). Port 0 takes a free one.
    static std::unique_ptr<EnetTransport> host(uint16_t port, std::string& error,
                                               const std::string& bindHost = {});
    // Starts connecting; Connected (or Lost) arrives through receive().
    static std::unique_ptr<EnetTransport> join(const Address& address, std::string& error);

    ~EnetTransport() override;
    EnetTransport(const EnetTransport&) = delete;
    EnetTransport& operator=(const EnetTransport&) = delete;

    void send(std::span<const uint8_t> bytes) override;
    // Unsequenced on the same channel: ENet hands it over as soon as it arrives, without
    // waiting for a reliable message lost before it to be sent again.
    void sendUnordered(std::span<const uint8_t> bytes) override;
    void flush() override;
    std::optional<TransportEvent> receive() override;

    bool connected() const;
    bool hosting() const;
    uint16_t port() const;  // where a host listens
    // Sends what is queued, then ends the connection to the other program (a host goes on
    // listening). Lost is not reported for it.
    void disconnect();
    // Lines for the host's log: programs that were turned away, and why.
    std::vector<std::string> takeNotices();
    // UDP bytes through the socket, ENet's own headers and acknowledgements included.
    uint64_t bytesSent() const;
    uint64_t bytesReceived() const;

    struct Impl;

private:
    explicit EnetTransport(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace net
