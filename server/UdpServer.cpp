#include "server/UdpServer.h"

#include <enet/enet.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/random.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/net/EnetTransport.h"

namespace server {

namespace {

// ENet's largest datagram; anything longer is cut by the kernel and dropped here.
constexpr std::size_t kMaxDatagram = 4096;
// Datagrams taken from (and given to) the kernel in one call: at a few hundred relayed
// matches the system calls, not the rules, are what the server spends its time on.
constexpr unsigned kBatch = 64;
// Batches handled before the clock and the ticks are looked at again.
constexpr int kBatchesPerWake = 16;

uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

uint64_t secureRandom() {
    uint64_t value = 0;
    auto* bytes = reinterpret_cast<uint8_t*>(&value);
    std::size_t have = 0;
    while (have < sizeof value) {
        const ssize_t got = getrandom(bytes + have, sizeof value - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
        } else if (got < 0 && errno != EINTR) {
            std::abort();  // no randomness means guessable codes: never serve without it
        }
    }
    return value;
}

}  // namespace

// One direction's batch of datagrams with their addresses, laid out for recvmmsg and
// sendmmsg (ENet's socket is a plain descriptor on this system).
struct Batch {
    Batch() {
        for (unsigned i = 0; i < kBatch; ++i) {
            iov[i] = {data[i].data(), data[i].size()};
            headers[i].msg_hdr.msg_name = &addresses[i];
            headers[i].msg_hdr.msg_namelen = sizeof addresses[i];
            headers[i].msg_hdr.msg_iov = &iov[i];
            headers[i].msg_hdr.msg_iovlen = 1;
        }
    }
    std::array<std::array<uint8_t, kMaxDatagram>, kBatch> data{};
    std::array<sockaddr_in, kBatch> addresses{};
    std::array<iovec, kBatch> iov{};
    std::array<mmsghdr, kBatch> headers{};
    unsigned count = 0;
};

struct UdpServer::Impl final : Outbox {
    ENetSocket socket = ENET_SOCKET_NULL;
    uint16_t port = 0;
    std::unique_ptr<RoomServer> rooms;
    RoomServer::Log log;
    std::unique_ptr<Batch> in = std::make_unique<Batch>();
    std::unique_ptr<Batch> out = std::make_unique<Batch>();

    ~Impl() override {
        if (socket != ENET_SOCKET_NULL) {
            enet_socket_destroy(socket);
        }
    }

    void send(const net::Endpoint& to, std::span<const uint8_t> bytes, uint8_t via) override {
        if (bytes.size() > kMaxDatagram || via != 0) {
            return;
        }
        if (out->count == kBatch) {
            flush();
        }
        const unsigned i = out->count++;
        std::memcpy(out->data[i].data(), bytes.data(), bytes.size());
        out->iov[i].iov_len = bytes.size();
        out->addresses[i] = sockaddr_in{};
        out->addresses[i].sin_family = AF_INET;
        out->addresses[i].sin_addr.s_addr = htonl(to.ip);
        out->addresses[i].sin_port = htons(to.port);
        out->headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
    }

    // Hands what is queued to the kernel; what it will not take now is dropped, as UDP may.
    void flush() {
        unsigned sent = 0;
        while (sent < out->count) {
            const int n = sendmmsg(socket, &out->headers[sent], out->count - sent, MSG_DONTWAIT);
            if (n <= 0) {
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                // A refused destination (an ICMP error reported here) must not stop the rest.
                ++sent;
                continue;
            }
            sent += static_cast<unsigned>(n);
        }
        out->count = 0;
    }

    // Reads up to a batch; the number of datagrams handed to the rules. `wait`: blocks until
    // one comes or the socket's receive timeout passes.
    unsigned receive(bool wait) {
        for (unsigned i = 0; i < kBatch; ++i) {
            in->iov[i].iov_len = kMaxDatagram;
            in->headers[i].msg_hdr.msg_namelen = sizeof(sockaddr_in);
            in->headers[i].msg_hdr.msg_flags = 0;
        }
        const int n = recvmmsg(socket, in->headers.data(), kBatch,
                               wait ? MSG_WAITFORONE : MSG_DONTWAIT, nullptr);
        if (n <= 0) {
            return 0;
        }
        const uint64_t now = nowMs();
        for (int i = 0; i < n; ++i) {
            const mmsghdr& h = in->headers[static_cast<std::size_t>(i)];
            if ((h.msg_hdr.msg_flags & MSG_TRUNC) != 0) {
                continue;  // too long for any ENet packet
            }
            const sockaddr_in& from = in->addresses[static_cast<std::size_t>(i)];
            rooms->receive(
                net::Endpoint{ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                std::span<const uint8_t>(in->data[static_cast<std::size_t>(i)].data(), h.msg_len),
                now);
        }
        flush();
        return static_cast<unsigned>(n);
    }
};

UdpServer::UdpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
UdpServer::~UdpServer() = default;

std::unique_ptr<UdpServer> UdpServer::open(const std::string& bindHost, uint16_t port,
                                           const ServerLimits& limits, RoomServer::Log log,
                                           std::string& error) {
    if (!net::startEnet(error)) {
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (!bindHost.empty() && enet_address_set_host_ip(&address, bindHost.c_str()) != 0) {
        error = "\"" + bindHost + "\" is not an IPv4 address";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
    if (impl->socket == ENET_SOCKET_NULL) {
        error = "no UDP socket could be opened";
        return nullptr;
    }
    // Reads block (one system call a wake, not a poll and then a read), but never for
    // longer than a tenth of a second: stop(), the signals and the ticks are seen in time.
    enet_socket_set_option(impl->socket, ENET_SOCKOPT_RCVTIMEO, 100);
    // Room for a burst of every relayed match's datagrams between two reads.
    enet_socket_set_option(impl->socket, ENET_SOCKOPT_RCVBUF, 1 << 20);
    enet_socket_set_option(impl->socket, ENET_SOCKOPT_SNDBUF, 1 << 20);
    if (enet_socket_bind(impl->socket, &address) != 0) {
        error = "UDP port " + std::to_string(port) + " cannot be listened on (is it in use?)";
        return nullptr;
    }
    ENetAddress bound{};
    enet_socket_get_address(impl->socket, &bound);
    impl->port = bound.port;
    impl->log = log;
    impl->rooms = std::make_unique<RoomServer>(limits, *impl, secureRandom, std::move(log));
    return std::unique_ptr<UdpServer>(new UdpServer(std::move(impl)));
}

uint16_t UdpServer::port() const {
    return impl_->port;
}

const RoomServer& UdpServer::rooms() const {
    return *impl_->rooms;
}

void UdpServer::run(const RunOptions& options, std::atomic<bool>* statsNow) {
    uint64_t nextTick = nowMs() + 1000;
    const uint64_t statsEvery = static_cast<uint64_t>(options.statsEverySeconds) * 1000;
    uint64_t nextStats = statsEvery != 0 ? nowMs() + statsEvery : UINT64_MAX;
    while (!stopping_) {
        for (int i = 0; i < kBatchesPerWake; ++i) {
            if (impl_->receive(i == 0) < kBatch) {
                break;  // nothing more waits
            }
        }
        const uint64_t now = nowMs();
        if (now >= nextTick) {
            impl_->rooms->tick(now);
            impl_->flush();
            nextTick = now + 1000;
        }
        const bool asked = statsNow != nullptr && statsNow->exchange(false);
        if (asked || now >= nextStats) {
            impl_->log(impl_->rooms->countersLine());
            if (now >= nextStats) {
                nextStats = now + statsEvery;
            }
        }
    }
}

}  // namespace server
