// corvana-server-load: waiting rooms and relayed matches against a running match server.
//
//   corvana-server-load PORT SERVER_PID [ROOMS [MATCHES [SECONDS]]]
//
// Each room host and each player has its own socket on its own loopback address
// (127.1.x.y), as players on their own machines would. Room hosts register and say they
// are still there every second; each match pairs two players by code, asks for the relay
// and then sends as a match does: a datagram of 104 bytes every 38 ms each way (the
// joiner's carry the time they left, the host echoes them at once). One pair talks
// directly, not through the server, for comparison. Prints the set-up times, the round
// trip through the relay and directly, and the server's CPU share and memory (read from
// /proc) over the measured SECONDS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/net/RendezvousWire.h"

namespace {

namespace wire = net::wire;

// Microseconds from the steady clock; used for every timer, and for the timestamps that match
// datagrams carry.
uint64_t nowUs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

constexpr uint32_t kServerIp = 0x7F000001;
constexpr uint64_t kSendEveryUs = 38000;  // about 26 datagrams a second
constexpr std::size_t kPayload = 104;     // about 2.7 KB a second

enum class Role { Room, Host, Joiner, DirectHost, DirectJoiner };

// One simulated party with its own socket. partner is an index into Load::clients. lastRequestUs
// drives resends and, for a joiner, later holds the time the relay became ready. doneUs is when
// registration or pairing finished.
struct Client {
    Role role = Role::Room;
    int fd = -1;
    net::Endpoint self;
    int partner = -1;  // the other player's index
    uint64_t nonce = 0, cookie = 0, token = 0;
    bool haveCookie = false, registered = false, paired = false, relaying = false;
    net::MatchCode code{};
    uint64_t startUs = 0, doneUs = 0, lastRequestUs = 0, nextSendUs = 0;
};

// Shared by every client. measuring gates the collection of round trips, so set-up and settling
// traffic is left out of relayRtt and directRtt.
struct Load {
    net::Endpoint server;
    std::vector<Client> clients;
    std::vector<double> relayRtt, directRtt;
    bool measuring = false;
    uint64_t errors = 0;

    void send(Client& c, const net::Endpoint& to, const std::vector<uint8_t>& bytes) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(to.ip);
        a.sin_port = htons(to.port);
        // A failed send is counted in errors and not retried here; the 500 ms resend in main
        // covers lost requests.
        if (sendto(c.fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) <
            0) {
            ++errors;
        }
    }
    void toServer(Client& c, const wire::Message& m, uint64_t now) {
        c.lastRequestUs = now;
        send(c, server, wire::encode(m));
    }

    // What a client asks next, given what it knows; called at start and on resends.
    void request(Client& c, uint64_t now) {
        // Direct pairs never talk to the server, and a client that is relaying has nothing more to
        // ask.
        if (c.role == Role::DirectHost || c.role == Role::DirectJoiner || c.relaying) {
            return;
        }
        // The steps go in order: Hello for a cookie, Register for rooms and hosts, Join for a
        // joiner once its host has a code, then RelayRequest once paired. A registered room sends
        // Wait only if its last request was at least 1 s ago.
        if (!c.haveCookie) {
            toServer(c, wire::Hello{c.nonce}, now);
        } else if (c.role != Role::Joiner && !c.registered) {
            toServer(c, wire::Register{c.cookie, c.nonce, c.self}, now);
        } else if (c.role == Role::Joiner && !c.paired) {
            const Client& host = clients[static_cast<std::size_t>(c.partner)];
            // Without the host's code there is nothing to join yet. The host's Registered answer
            // calls this again for the joiner.
            if (host.registered) {
                toServer(c, wire::Join{c.cookie, c.nonce, host.code, c.self}, now);
            }
        } else if (c.role == Role::Joiner && c.paired) {
            toServer(c, wire::RelayRequest{c.token}, now);
        } else if (c.registered && now - c.lastRequestUs >= 1000000 && c.role == Role::Room) {
            toServer(c, wire::Wait{c.token}, now);
        }
    }

    void received(std::size_t index, const net::Endpoint& from, const uint8_t* data,
                  std::size_t size, uint64_t now) {
        Client& c = clients[index];
        // Anything that is not a rendezvous message is match traffic. Bytes 2..9 hold the send
        // time written by sendMatchDatagram, so a datagram shorter than 10 bytes leaves sent at 0
        // and is not measured.
        if (!wire::isRendezvous({data, size})) {
            uint64_t sent = 0;
            if (size >= 10) {
                std::memcpy(&sent, data + 2, sizeof sent);
            }
            if (c.role == Role::Host || c.role == Role::DirectHost) {
                // The host sends the same bytes back to whoever sent them (the server for a
                // relayed host, the direct joiner otherwise), so the timestamp comes back
                // unchanged.
                send(c, from, std::vector<uint8_t>(data, data + size));  // the echo
            } else if (measuring && sent != 0) {
                (c.role == Role::Joiner ? relayRtt : directRtt)
                    .push_back(static_cast<double>(now - sent) / 1000.0);
            }
            return;
        }
        const wire::Decoded decoded = wire::decode({data, size});
        const wire::Message* m = decoded.message();
        if (m == nullptr) {
            ++errors;
            return;
        }
        if (const auto* cookie = std::get_if<wire::Cookie>(m)) {
            c.cookie = cookie->cookie;
            c.haveCookie = true;
            request(c, now);
        } else if (const auto* registered = std::get_if<wire::Registered>(m)) {
            c.registered = true;
            c.code = registered->code;
            c.token = registered->token;
            c.doneUs = now;
            if (c.role == Role::Host) {
                // Asks for the joiner at once, so Join goes out without waiting for the 500 ms
                // resend.
                request(clients[static_cast<std::size_t>(c.partner)], now);
            }
        } else if (const auto* paired = std::get_if<wire::Paired>(m)) {
            // A repeated Paired answer is ignored once the joiner is paired.
            if (c.role == Role::Joiner && !c.paired) {
                c.paired = true;
                c.token = paired->token;
                c.doneUs = now;
                request(c, now);
            }
        } else if (std::holds_alternative<wire::RelayReady>(*m)) {
            if (!c.relaying) {
                c.relaying = true;
                if (c.role == Role::Joiner) {
                    // Starts each joiner at a random point within one 38 ms period, so the joiners
                    // do not all send in the same instant.
                    c.nextSendUs = now + static_cast<uint64_t>(std::rand()) % kSendEveryUs;
                    c.lastRequestUs = now;  // relay ready at
                }
            }
        } else if (std::holds_alternative<wire::Refused>(*m)) {
            // A refusal only counts as an error; the client keeps its state, and the next resend
            // asks the same thing again.
            ++errors;
        }
    }

    void sendMatchDatagram(Client& c, uint64_t now) {
        std::vector<uint8_t> bytes(kPayload, 0x55);
        // Byte 1 is zeroed too, so only the timestamp and the 0x55 filler vary.
        bytes[0] = 0;  // an ENet packet's first byte: never the rendezvous magic
        bytes[1] = 0;
        // The timestamp is in host byte order; this process both writes and reads it, so the order
        // needs no conversion.
        std::memcpy(bytes.data() + 2, &now, sizeof now);
        const net::Endpoint to =
            c.role == Role::Joiner ? server : clients[static_cast<std::size_t>(c.partner)].self;
        send(c, to, bytes);
    }
};

// Takes a copy, so sorting it leaves the caller's data untouched. The index is p*(n-1) rounded
// down: 101 values at p = 0.99 give index 99. An empty set gives 0.
double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// The process's user and system CPU time in clock ticks, and its resident memory in kB.
uint64_t cpuTicks(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name in parentheses may contain spaces or ')', so fields are read after the last
    // ')'. The text two characters on starts at field 3, the state.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    uint64_t utime = 0, stime = 0;
    // Fields 14 and 15 are utime and stime in clock ticks. If the process is gone, the file reads
    // empty and the result is 0.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) {
            utime = std::stoull(field);
        } else if (i == 15) {
            stime = std::stoull(field);
        }
    }
    return utime + stime;
}

// Finds the line that starts with "key:" and reads the number after the colon; strtoull skips the
// spaces before it. It returns 0 if the key is not there.
uint64_t statusKb(int pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + ":", 0) == 0) {
            return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: corvana-server-load PORT SERVER_PID [ROOMS [MATCHES [SECONDS]]]\n");
        return 2;
    }
    // atoi gives 0 for text that is not a number.
    const uint16_t port = static_cast<uint16_t>(std::atoi(argv[1]));
    const int serverPid = std::atoi(argv[2]);
    // The defaults are 1000 rooms, 200 matches and 20 measured seconds.
    const int rooms = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int matches = argc > 4 ? std::atoi(argv[4]) : 200;
    const int seconds = argc > 5 ? std::atoi(argv[5]) : 20;

    Load load;
    load.server = {kServerIp, port};
    const int epoll = epoll_create1(EPOLL_CLOEXEC);
    const auto add = [&](Role role, int partner) {
        Client c;
        c.role = role;
        c.partner = partner;
        const std::size_t n = load.clients.size();
        c.self = {0x7F010000u + static_cast<uint32_t>((n / 250) << 8) +
                      static_cast<uint32_t>(n % 250 + 1),
                  0};
        c.fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(c.self.ip);
        socklen_t length = sizeof a;
        // Binds with port 0 so the system picks one, then reads it back with getsockname into
        // self.port.
        if (c.fd < 0 || bind(c.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            getsockname(c.fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            std::perror("corvana-server-load: socket (raise ulimit -n?)");
            std::exit(1);
        }
        c.self.port = ntohs(a.sin_port);
        // n + 1 makes each client's nonce different and nonzero.
        c.nonce = n + 1;
        epoll_event event{};
        event.events = EPOLLIN;
        // The epoll data is the client's index. It stays valid because clients are only appended
        // and none is removed.
        event.data.u64 = n;
        epoll_ctl(epoll, EPOLL_CTL_ADD, c.fd, &event);
        load.clients.push_back(c);
    };
    for (int i = 0; i < rooms; ++i) {
        add(Role::Room, -1);
    }
    // Each host sits directly before its joiner, so their partner indexes are host + 1 and host.
    for (int i = 0; i < matches; ++i) {
        const int host = static_cast<int>(load.clients.size());
        add(Role::Host, host + 1);
        add(Role::Joiner, host);
    }
    const int direct = static_cast<int>(load.clients.size());
    add(Role::DirectHost, direct + 1);
    add(Role::DirectJoiner, direct);
    // The direct joiner starts sending at once, with no server set-up to wait for.
    load.clients.back().nextSendUs = nowUs();

    const uint64_t start = nowUs();
    for (Client& c : load.clients) {
        c.startUs = start;
        load.request(c, start);
    }

    std::vector<epoll_event> events(256);
    std::vector<uint8_t> buffer(4096);
    const auto ready = [&] {
        int r = 0, m = 0;
        for (const Client& c : load.clients) {
            r += c.role == Role::Room && c.registered ? 1 : 0;
            m += c.role == Role::Joiner && c.relaying ? 1 : 0;
        }
        // Set-up is done when every room is registered and every joiner has a ready relay.
        return r == rooms && m == matches;
    };
    uint64_t setUpUs = 0, measureFrom = 0, measureTo = 0, ticksFrom = 0;
    bool finished = false;
    // Bounded: set-up within 30 s, two seconds to settle, then the measured seconds.
    while (!finished) {
        // A 1 ms timeout keeps the send and resend timers below running even when no datagram
        // arrives.
        const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), 1);
        const uint64_t now = nowUs();
        for (int i = 0; i < n; ++i) {
            const std::size_t index = events[static_cast<std::size_t>(i)].data.u64;
            // Reads at most 16 datagrams from one socket per wake-up, so one busy socket cannot
            // starve the others. The sockets are non-blocking, so a negative result means the
            // socket has been drained.
            for (int k = 0; k < 16; ++k) {
                sockaddr_in from{};
                socklen_t length = sizeof from;
                const ssize_t got = recvfrom(load.clients[index].fd, buffer.data(), buffer.size(),
                                             0, reinterpret_cast<sockaddr*>(&from), &length);
                if (got < 0) {
                    break;
                }
                load.received(index, {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)},
                              buffer.data(), static_cast<std::size_t>(got), now);
            }
        }
        for (Client& c : load.clients) {
            const bool talks =
                (c.role == Role::Joiner && c.relaying) || c.role == Role::DirectJoiner;
            if (talks && now >= c.nextSendUs) {
                load.sendMatchDatagram(c, now);
                // Adding a whole period, instead of setting now plus one, keeps the average rate
                // at one datagram every 38 ms even when a wake-up comes late.
                c.nextSendUs += kSendEveryUs;
            } else if (!talks && now - c.lastRequestUs >= 500000) {
                load.request(c, now);
            }
        }
        if (setUpUs == 0 && ready()) {
            setUpUs = now - start;
            // Two seconds of settling come before the measured window, which then lasts SECONDS.
            measureFrom = now + 2000000;
            measureTo = measureFrom + static_cast<uint64_t>(seconds) * 1000000;
        }
        if (setUpUs == 0 && now - start > 30000000) {
            std::fprintf(stderr, "corvana-server-load: set-up not done after 30 s\n");
            return 1;
        }
        if (measureFrom != 0 && !load.measuring && now >= measureFrom) {
            load.measuring = true;
            // The server's CPU time is read when measuring starts and again after the loop, so
            // only the measured window counts.
            ticksFrom = cpuTicks(serverPid);
        }
        if (measureTo != 0 && now >= measureTo) {
            finished = true;
        }
    }
    const uint64_t ticks = cpuTicks(serverPid) - ticksFrom;
    // Ticks divided by ticks per second gives CPU seconds, then divided by the wall seconds gives
    // a share of one core. For example, 200 ticks at 100 per second over 20 s is 10 %.
    const double cpu =
        100.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;

    std::vector<double> registerMs, pairMs;
    for (const Client& c : load.clients) {
        if (c.role == Role::Room) {
            // Uses doneUs, which is still 0 for a client that never finished. Set-up has to
            // complete before the loop ends, so every room and joiner has finished by then.
            registerMs.push_back(static_cast<double>(c.doneUs - c.startUs) / 1000.0);
        } else if (c.role == Role::Joiner) {
            pairMs.push_back(static_cast<double>(c.doneUs - c.startUs) / 1000.0);
        }
    }
    const double relayMedian = percentile(load.relayRtt, 0.5);
    const double directMedian = percentile(load.directRtt, 0.5);
    std::printf(
        "set up %d waiting rooms and %d relayed matches in %.0f ms "
        "(a room registered in %.1f ms median, a joiner paired in %.1f ms median)\n",
        rooms, matches, static_cast<double>(setUpUs) / 1000.0, percentile(registerMs, 0.5),
        percentile(pairMs, 0.5));
    // Every round trip crosses the server twice, once each way, hence the factor of 2.
    std::printf("relayed: %zu round trips in %d s (%.0f datagrams/s through the server)\n",
                load.relayRtt.size(), seconds,
                2.0 * static_cast<double>(load.relayRtt.size()) / seconds);
    std::printf("round trip through the relay: median %.3f ms, p99 %.3f ms\n", relayMedian,
                percentile(load.relayRtt, 0.99));
    std::printf("round trip direct on loopback: median %.3f ms, p99 %.3f ms\n", directMedian,
                percentile(load.directRtt, 0.99));
    // The relay's cost is estimated as the difference between the relayed and direct medians.
    std::printf("the relay adds %.3f ms to the round trip (median; target <= 1 ms)\n",
                relayMedian - directMedian);
    std::printf(
        "server: %.1f %% of one core (target <= 10 %%), resident %.1f MB, peak %.1f MB "
        "(target <= 64 MB)\n",
        cpu, static_cast<double>(statusKb(serverPid, "VmRSS")) / 1024.0,
        static_cast<double>(statusKb(serverPid, "VmHWM")) / 1024.0);
    if (load.errors != 0) {
        std::printf("errors: %llu (refusals, unreadable answers or failed sends)\n",
                    static_cast<unsigned long long>(load.errors));
    }
    return 0;
}
