#include "engine/net/EnetTransport.h"

#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "engine/net/Messages.h"

namespace net {

namespace {

// Packets longer than this are dropped by ENet before anything is allocated for them.
constexpr std::size_t kMaxPacket = 4096;
// A program that does not answer a connection attempt is given up by ENet after this long.
constexpr enet_uint32 kConnectTimeoutMs = 3000;
// Once connected, ENet's own timeout only stands behind the transport's silence limit. ENet
// gives up when one reliable message's resend interval, doubled at every loss, outgrows its
// limit: with a few seconds that happens within a minute at 10 % loss while the link still
// carries plenty, so its limit is far out of reach of any loss a match survives.
constexpr enet_uint32 kEnetBackstopMs = 60000;
// An empty unsequenced message goes this often, so that silence means the other program is
// gone, not that nothing needed saying (ENet's own pings stop while a resend is due).
constexpr uint64_t kKeepAliveMs = 250;

uint64_t steadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}
// A watcher that stops answering is given up by ENet after this long.
constexpr enet_uint32 kWatcherTimeoutMs = 3000;
// A connection this side lets go (turned away, hung up) stops sending after this long. The
// other side may already have called again from the same socket, and ENet gives a call that
// has not been answered yet to any packet of the old connection: a goodbye sent again and
// again for ENet's usual half minute would end every new call that long.
constexpr enet_uint32 kLettingGoMs = 1000;
// Watchers' events waiting to be taken: one that sends more is dropped, so that no watcher
// decides how much the host keeps.
constexpr std::size_t kMaxWatcherEvents = 1024;

// The transport whose host is being serviced on this thread: ENet's intercept callback gets
// only the host, and ENet calls it only from within enet_host_service.
thread_local EnetTransport::Impl* servicing = nullptr;

ENetAddress toEnet(const Endpoint& endpoint) {
    ENetAddress address{};
    address.host = ENET_HOST_TO_NET_32(endpoint.ip);
    address.port = endpoint.port;
    return address;
}

std::string describe(const ENetAddress& address) {
    char name[64] = "?";
    enet_address_get_host_ip(&address, name, sizeof name);
    return std::string(name) + ":" + std::to_string(address.port);
}

}  // namespace

bool startEnet(std::string& error) {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        ready = enet_initialize() == 0;
        if (ready) {
            std::atexit(enet_deinitialize);
        }
    });
    if (!ready) {
        error = "the network library could not be started";
    }
    return ready;
}

std::optional<uint16_t> parsePort(std::string_view text, std::string& error) {
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value == 0 ||
        value > 65535) {
        error = "\"" + std::string(text) + "\" is not a port number (1 to 65535)";
        return std::nullopt;
    }
    return static_cast<uint16_t>(value);
}

std::optional<Address> parseAddress(std::string_view text, std::string& error) {
    Address address;
    // The transport speaks IPv4 only: an IPv6 literal ("[::1]:PORT", "::1") gets a reason
    // rather than a complaint about its form.
    if (text.starts_with('[') || text.find(':') != text.rfind(':')) {
        error = "\"" + std::string(text) +
                "\" is an IPv6 address, which is not supported: use IPv4 or a host name";
        return std::nullopt;
    }
    const std::size_t colon = text.rfind(':');
    std::string_view host = text;
    if (colon != std::string_view::npos) {
        host = text.substr(0, colon);
        const std::optional<uint16_t> port = parsePort(text.substr(colon + 1), error);
        if (!port) {
            return std::nullopt;
        }
        address.port = *port;
    }
    if (host.empty() || host.find(':') != std::string_view::npos) {
        error = "\"" + std::string(text) + "\" is not HOST or HOST:PORT";
        return std::nullopt;
    }
    address.host = host;
    return address;
}

struct EnetTransport::Impl {
    ENetHost* host = nullptr;
    ENetPeer* peer = nullptr;           // the one other program
    std::optional<ENetAddress> target;  // where a joining side connected last
    bool hosting = false;
    bool connected = false;
    std::deque<TransportEvent> events;
    std::vector<std::string> notices;
    DatagramPort::Handler datagrams;
    uint64_t peerBytesReceived = 0;
    struct Watcher {
        ENetPeer* peer = nullptr;
        uint32_t id = 0;
    };
    std::vector<Watcher> watchers;
    std::deque<WatcherEvent> watcherEvents;
    uint32_t nextWatcher = 1;

    Watcher* watcherOf(const ENetPeer* other) {
        for (Watcher& w : watchers) {
            if (w.peer == other) {
                return &w;
            }
        }
        return nullptr;
    }
    Watcher* watcherNumbered(uint32_t id) {
        for (Watcher& w : watchers) {
            if (w.id == id) {
                return &w;
            }
        }
        return nullptr;
    }
    void forget(uint32_t id) {
        std::erase_if(watchers, [id](const Watcher& w) { return w.id == id; });
    }
    uint64_t lastHeardMs = 0;      // the last datagram from the other program
    uint64_t lastKeepAliveMs = 0;  // the last keep-alive sent to it
    uint64_t lastWatcherKeepAliveMs = 0;

    ~Impl() {
        if (host == nullptr) {
            return;
        }
        // Tell whoever is still connected at once rather than leave them to time out.
        for (std::size_t i = 0; i < host->peerCount; ++i) {
            if (host->peers[i].state == ENET_PEER_STATE_CONNECTED) {
                enet_peer_disconnect_now(&host->peers[i], 0);
            }
        }
        enet_host_destroy(host);
    }

    // `waitMs`: how long the first look may wait on the socket for something to arrive.
    void service(uint32_t waitMs = 0) {
        Impl* const outer = std::exchange(servicing, this);
        serviceHost(waitMs);
        servicing = outer;
    }

    void serviceHost(uint32_t waitMs) {
        ENetEvent event;
        // Each call handles what has arrived; the count keeps a flood from holding the caller.
        for (int i = 0; i < 256 && enet_host_service(host, &event, i == 0 ? waitMs : 0) > 0; ++i) {
            switch (event.type) {
                case ENET_EVENT_TYPE_CONNECT:
                    if (hosting && event.data == kWatchRequest) {
                        admitWatcher(event.peer);
                        break;
                    }
                    if (hosting && peer == nullptr) {
                        peer = event.peer;
                    }
                    if (event.peer == peer) {
                        connected = true;
                        enet_peer_timeout(peer, 0, kEnetBackstopMs, kEnetBackstopMs);
                        lastHeardMs = steadyMs();
                        lastKeepAliveMs = lastHeardMs;
                        // ENet thins out unsequenced packets when the round trip varies;
                        // those carry the copies that make up for a lost packet, so they
                        // are never thinned (deceleration 0; they are a few bytes a frame).
                        enet_peer_throttle_configure(peer, ENET_PEER_PACKET_THROTTLE_INTERVAL,
                                                     ENET_PEER_PACKET_THROTTLE_ACCELERATION, 0);
                        events.push_back({TransportEvent::Kind::Connected, {}});
                    } else {
                        turnAway(event.peer);
                    }
                    break;
                case ENET_EVENT_TYPE_RECEIVE:
                    // An empty message is a keep-alive: it has done its job by arriving.
                    if (event.packet->dataLength == 0) {
                        enet_packet_destroy(event.packet);
                        break;
                    }
                    if (Watcher* w = watcherOf(event.peer)) {
                        fromWatcher(*w, event.packet);
                    } else if (event.peer == peer && connected) {
                        events.push_back(
                            {TransportEvent::Kind::Packet,
                             std::vector<uint8_t>(event.packet->data,
                                                  event.packet->data + event.packet->dataLength)});
                    }
                    enet_packet_destroy(event.packet);
                    break;
                case ENET_EVENT_TYPE_DISCONNECT:
                    if (const Watcher* w = watcherOf(event.peer)) {
                        const uint32_t id = w->id;
                        forget(id);
                        watcherEvents.push_back({WatcherEvent::Kind::Lost, id, {}});
                    } else if (event.peer == peer) {
                        peer = nullptr;
                        connected = false;
                        events.push_back({TransportEvent::Kind::Lost, {}});
                    }
                    break;
                case ENET_EVENT_TYPE_NONE:
                    break;
            }
        }
        if (connected) {
            watchSilence();
        }
        keepWatchersAlive();
    }

    // Watchers hear from the host between matches too, or their own silence limit would
    // take a quiet lobby for a host that has gone.
    void keepWatchersAlive() {
        const uint64_t now = steadyMs();
        if (watchers.empty() || now - lastWatcherKeepAliveMs < kKeepAliveMs) {
            return;
        }
        lastWatcherKeepAliveMs = now;
        for (const Watcher& w : watchers) {
            ENetPacket* packet = enet_packet_create(nullptr, 0, ENET_PACKET_FLAG_UNSEQUENCED);
            if (packet != nullptr && enet_peer_send(w.peer, 0, packet) != 0) {
                enet_packet_destroy(packet);
            }
        }
        enet_host_flush(host);
    }

    void watchSilence() {
        const uint64_t now = steadyMs();
        if (now - lastHeardMs >= kSilenceLimitMs) {
            // The other program is gone, or the link is: it is told in case it can hear.
            enet_peer_disconnect_now(peer, 0);
            peer = nullptr;
            connected = false;
            events.push_back({TransportEvent::Kind::Lost, {}});
            return;
        }
        if (now - lastKeepAliveMs >= kKeepAliveMs) {
            lastKeepAliveMs = now;
            ENetPacket* packet = enet_packet_create(nullptr, 0, ENET_PACKET_FLAG_UNSEQUENCED);
            if (packet != nullptr && enet_peer_send(peer, 0, packet) != 0) {
                enet_packet_destroy(packet);
            }
            enet_host_flush(host);
        }
    }

    void admitWatcher(ENetPeer* other) {
        if (watchers.size() >= kMaxWatchers) {
            turnAway(other, "this host has as many watchers as it takes",
                     "tried to watch and was turned away: there are " +
                         std::to_string(kMaxWatchers) + " watchers already");
            return;
        }
        const uint32_t id = nextWatcher++;
        watchers.push_back({other, id});
        enet_peer_timeout(other, 0, kWatcherTimeoutMs, kWatcherTimeoutMs);
        watcherEvents.push_back({WatcherEvent::Kind::Connected, id, {}});
    }

    void fromWatcher(const Watcher& w, const ENetPacket* packet) {
        if (watcherEvents.size() >= kMaxWatcherEvents) {
            const uint32_t id = w.id;
            enet_peer_disconnect_later(w.peer, 0);
            forget(id);
            watcherEvents.push_back({WatcherEvent::Kind::Lost, id, {}});
            notices.push_back("a watcher that sent too much was dropped");
            return;
        }
        watcherEvents.push_back(
            {WatcherEvent::Kind::Packet, w.id,
             std::vector<uint8_t>(packet->data, packet->data + packet->dataLength)});
    }

    void turnAway(ENetPeer* other,
                  const std::string& text = "this host is already playing with someone else",
                  const std::string& why =
                      "tried to join and was turned away: a match is already being played") {
        const std::vector<uint8_t> bytes = encode(Refusal{RefusalReason::SessionFull, text});
        ENetPacket* packet =
            enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (packet != nullptr && enet_peer_send(other, 0, packet) != 0) {
            enet_packet_destroy(packet);
        }
        enet_peer_timeout(other, 0, kLettingGoMs, kLettingGoMs);
        enet_peer_disconnect_later(other, 0);
        notices.push_back("a program at " + describe(other->address) + " " + why);
    }
};

namespace {

int interceptDatagram(ENetHost* host, ENetEvent* /*event*/) {
    EnetTransport::Impl* const impl = servicing;
    if (impl == nullptr || impl->host != host) {
        return 0;
    }
    // What the summary counts as received: the other program's datagrams, not a third
    // program's knocking or a stranger's noise.
    if (impl->peer != nullptr && impl->peer->address.host == host->receivedAddress.host &&
        impl->peer->address.port == host->receivedAddress.port) {
        impl->peerBytesReceived += host->receivedDataLength;
        impl->lastHeardMs = steadyMs();
    }
    if (!impl->datagrams) {
        return 0;
    }
    const Endpoint from{ENET_NET_TO_HOST_32(host->receivedAddress.host),
                        host->receivedAddress.port};
    return impl->datagrams(from,
                           std::span<const uint8_t>(host->receivedData, host->receivedDataLength))
               ? 1
               : 0;
}

}  // namespace

EnetTransport::EnetTransport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    impl_->host->intercept = interceptDatagram;
}

EnetTransport::~EnetTransport() = default;

std::unique_ptr<EnetTransport> EnetTransport::host(uint16_t port, std::string& error,
                                                   const std::string& bindHost) {
    if (!startEnet(error)) {
        return nullptr;
    }
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    if (!bindHost.empty() && enet_address_set_host(&address, bindHost.c_str()) != 0) {
        error = "the address \"" + bindHost + "\" is not known";
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->hosting = true;
    // The player, one still leaving, the watchers, and room to turn callers away with a
    // message.
    impl->host = enet_host_create(&address, 4 + kMaxWatchers, 1, 0, 0);
    if (impl->host == nullptr) {
        error = "port " + std::to_string(port) + " cannot be listened on (is it in use?)";
        return nullptr;
    }
    impl->host->maximumPacketSize = kMaxPacket;
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(impl)));
}

std::unique_ptr<EnetTransport> EnetTransport::unconnected(std::string& error, uint16_t port) {
    if (!startEnet(error)) {
        return nullptr;
    }
    // Bound at once, so that the port is known before the first datagram leaves.
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    auto impl = std::make_unique<Impl>();
    impl->host = enet_host_create(&address, 1, 1, 0, 0);
    if (impl->host == nullptr) {
        error = "no network socket could be opened";
        return nullptr;
    }
    impl->host->maximumPacketSize = kMaxPacket;
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(impl)));
}

bool EnetTransport::connect(const Endpoint& to, bool watching) {
    if (impl_->hosting || impl_->peer != nullptr) {
        return false;
    }
    const ENetAddress address = toEnet(to);
    if (!watching) {
        impl_->target = address;  // a watcher does not redial, as join() has it
    }
    impl_->peer = enet_host_connect(impl_->host, &address, 1, watching ? kWatchRequest : 0);
    if (impl_->peer == nullptr) {
        return false;
    }
    enet_peer_timeout(impl_->peer, 0, kConnectTimeoutMs, kConnectTimeoutMs);
    return true;
}

std::unique_ptr<EnetTransport> EnetTransport::join(const Address& target, std::string& error,
                                                   bool watching) {
    if (!startEnet(error)) {
        return nullptr;
    }
    ENetAddress address{};
    if (enet_address_set_host(&address, target.host.c_str()) != 0) {
        error = "the host \"" + target.host + "\" is not known";
        return nullptr;
    }
    address.port = target.port;
    auto impl = std::make_unique<Impl>();
    impl->host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (impl->host == nullptr) {
        error = "no network socket could be opened";
        return nullptr;
    }
    impl->host->maximumPacketSize = kMaxPacket;
    if (!watching) {
        impl->target = address;
    }
    impl->peer = enet_host_connect(impl->host, &address, 1, watching ? kWatchRequest : 0);
    if (impl->peer == nullptr) {
        error = "the connection to " + target.host + " could not be started";
        return nullptr;
    }
    enet_peer_timeout(impl->peer, 0, kConnectTimeoutMs, kConnectTimeoutMs);
    return std::unique_ptr<EnetTransport>(new EnetTransport(std::move(impl)));
}

void EnetTransport::send(std::span<const uint8_t> bytes) {
    if (!impl_->connected || impl_->peer == nullptr) {
        return;
    }
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(impl_->peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void EnetTransport::sendUnordered(std::span<const uint8_t> bytes) {
    if (!impl_->connected || impl_->peer == nullptr) {
        return;
    }
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_UNSEQUENCED);
    if (packet != nullptr && enet_peer_send(impl_->peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void EnetTransport::flush() {
    enet_host_flush(impl_->host);
}

std::optional<TransportEvent> EnetTransport::receive() {
    if (impl_->events.empty()) {
        impl_->service();
    }
    if (impl_->events.empty()) {
        return std::nullopt;
    }
    TransportEvent event = std::move(impl_->events.front());
    impl_->events.pop_front();
    return event;
}

bool EnetTransport::redial() {
    if (impl_->hosting || !impl_->target) {
        return false;
    }
    // A connection still leaving, or an attempt that has not been answered, gives its place
    // up at once: the socket has room for one.
    for (std::size_t i = 0; i < impl_->host->peerCount; ++i) {
        if (impl_->host->peers[i].state != ENET_PEER_STATE_DISCONNECTED) {
            enet_peer_reset(&impl_->host->peers[i]);
        }
    }
    impl_->connected = false;
    impl_->events.clear();
    impl_->peer = enet_host_connect(impl_->host, &*impl_->target, 1, 0);
    if (impl_->peer == nullptr) {
        return false;
    }
    enet_peer_timeout(impl_->peer, 0, kConnectTimeoutMs, kConnectTimeoutMs);
    enet_host_flush(impl_->host);
    return true;
}

void EnetTransport::sendToWatcher(uint32_t watcher, std::span<const uint8_t> bytes) {
    const Impl::Watcher* w = impl_->watcherNumbered(watcher);
    if (w == nullptr) {
        return;
    }
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (packet != nullptr && enet_peer_send(w->peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
    }
}

void EnetTransport::flushWatchers() {
    enet_host_flush(impl_->host);
}

std::optional<WatcherEvent> EnetTransport::receiveFromWatcher() {
    if (impl_->watcherEvents.empty()) {
        impl_->service();
    }
    if (impl_->watcherEvents.empty()) {
        return std::nullopt;
    }
    WatcherEvent event = std::move(impl_->watcherEvents.front());
    impl_->watcherEvents.pop_front();
    return event;
}

void EnetTransport::dropWatcher(uint32_t watcher) {
    if (const Impl::Watcher* w = impl_->watcherNumbered(watcher)) {
        enet_peer_disconnect_later(w->peer, 0);
        enet_host_flush(impl_->host);
        impl_->forget(watcher);
    }
}

bool EnetTransport::waitForTraffic(uint32_t ms) {
    if (impl_->events.empty()) {
        impl_->service(ms);
    }
    return !impl_->events.empty();
}

void EnetTransport::setDatagramHandler(Handler handler) {
    impl_->datagrams = std::move(handler);
}

void EnetTransport::sendDatagram(const Endpoint& to, std::span<const uint8_t> bytes, uint8_t hops) {
    const ENetAddress address = toEnet(to);
    ENetBuffer buffer;
    buffer.data = const_cast<uint8_t*>(bytes.data());  // ENet's buffer type is not const
    buffer.dataLength = bytes.size();
    const int socket = impl_->host->socket;
    int usual = 0;
    socklen_t length = sizeof usual;
    const bool shortLived =
        hops != 0 && getsockopt(socket, IPPROTO_IP, IP_TTL, &usual, &length) == 0;
    if (shortLived) {
        const int ttl = hops;
        setsockopt(socket, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    }
    enet_socket_send(socket, &address, &buffer, 1);
    if (shortLived) {
        setsockopt(socket, IPPROTO_IP, IP_TTL, &usual, sizeof usual);
    }
}

void EnetTransport::pump() {
    impl_->service();
}

uint16_t EnetTransport::localPort() const {
    return impl_->host->address.port;
}

bool EnetTransport::connected() const {
    return impl_->connected;
}
bool EnetTransport::hosting() const {
    return impl_->hosting;
}
uint16_t EnetTransport::port() const {
    return impl_->host->address.port;
}

void EnetTransport::disconnect() {
    if (impl_->peer != nullptr) {
        enet_peer_timeout(impl_->peer, 0, kLettingGoMs, kLettingGoMs);
        enet_peer_disconnect_later(impl_->peer, 0);
        enet_host_flush(impl_->host);
        impl_->peer = nullptr;
    }
    impl_->connected = false;
    impl_->events.clear();
}

std::vector<std::string> EnetTransport::takeNotices() {
    return std::exchange(impl_->notices, {});
}

uint64_t EnetTransport::bytesSent() const {
    return impl_->host->totalSentData;
}
uint64_t EnetTransport::bytesReceived() const {
    return impl_->peerBytesReceived;
}

}  // namespace net
