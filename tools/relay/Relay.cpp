#include "tools/relay/Relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <vector>

namespace relay {

namespace {

// Datagrams waiting for their time; more than this and new ones are dropped.
constexpr std::size_t kMaxQueued = 20000;
// Size of the receive buffer: no UDP datagram carries more than 65535 payload bytes, so every
// datagram fits whole.
constexpr std::size_t kMaxDatagram = 65536;

// Uses the steady clock, so a change of wall-clock time cannot move due times or the end of the
// run.
uint64_t nowMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

}  // namespace

// All relay state. rng is seeded from options.seed, so the same seed and the same sequence of
// arrivals give the same drops, delays and copies.
struct Relay::Impl {
    Options options;
    int front = -1;  // faces the program that calls in
    int back = -1;   // faces the target
    sockaddr_in target{};
    sockaddr_in caller{};
    bool callerKnown = false;
    std::mt19937 rng;

    // due is in nowMs milliseconds; order breaks ties between equal due times so that those keep
    // their queueing order.
    struct Datagram {
        uint64_t due;
        uint64_t order;
        bool toTarget;
        std::vector<uint8_t> bytes;
    };
    // Unsorted between calls; sendDue sorts it before sending.
    std::vector<Datagram> queue;
    uint64_t order = 0;
    // mutable so that the const counts() can lock it; take and dropQueued also change the queue
    // while holding it.
    mutable std::mutex countsLock;
    Counts counts;

    // A descriptor of -1 was never opened. This lets a failed open return early and still close
    // whichever socket it did get.
    ~Impl() {
        if (front >= 0) {
            close(front);
        }
        if (back >= 0) {
            close(back);
        }
    }

    // Says once that a second program called in, so that a joiner turned away by the relay
    // is not read as a host that cannot be reached.
    void stranger(const sockaddr_in& from) {
        std::lock_guard<std::mutex> hold(countsLock);
        // The post-increment tests the old value, so every stranger's datagram is counted but only
        // the first one prints.
        if (counts.strangers++ == 0) {
            // "?" is what prints if inet_ntop cannot format the address.
            char address[INET_ADDRSTRLEN] = "?";
            inet_ntop(AF_INET, &from.sin_addr, address, sizeof address);
            std::fprintf(stderr,
                         "corvana-relay: %s:%u called in too; this relay serves only the first "
                         "program, the others are ignored\n",
                         address, ntohs(from.sin_port));
        }
    }

    double chance() { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

    // Checks run in order. A blackout comes first, so its datagrams count in both dropped and
    // blackedOut. Then loss or a full queue drops the datagram. uniform_real gives [0,1), so a
    // loss of 0 never drops and a loss of 1 always does.
    void take(std::vector<uint8_t> bytes, bool toTarget, uint64_t now, bool blackedOut) {
        std::lock_guard<std::mutex> hold(countsLock);
        ++counts.received;
        if (blackedOut) {
            ++counts.dropped;
            ++counts.blackedOut;
            return;
        }
        if (chance() < options.loss || queue.size() >= kMaxQueued) {
            ++counts.dropped;
            return;
        }
        // With delay 50 and jitter 20 the datagram is due 50..70 ms from now.
        uint64_t due = now + options.delayMs;
        if (options.jitterMs > 0) {
            due += std::uniform_int_distribution<uint32_t>(0, options.jitterMs)(rng);
        }
        if (chance() < options.reorder) {
            // In that example a held-back datagram gets 25+20+20 = 65 ms more, so it is due
            // 115..135 ms from now. Any datagram that arrives less than 45 ms later, and is not
            // held back itself, is due by 70+45 = 115 and goes out first.
            due += options.delayMs / 2 + options.jitterMs + 20;
            ++counts.reordered;
        }
        if (chance() < options.duplicate) {
            ++counts.duplicated;
            // The copy takes bytes before the move below. It is due 1 ms later, so it sorts after
            // the original even though its order number is lower.
            queue.push_back({due + 1, order++, toTarget, bytes});
        }
        queue.push_back({due, order++, toTarget, std::move(bytes)});
    }

    // Everything queued is lost: it would have been on the wire during the blackout.
    void dropQueued() {
        std::lock_guard<std::mutex> hold(countsLock);
        counts.dropped += queue.size();
        counts.blackedOut += queue.size();
        queue.clear();
    }

    void sendDue(uint64_t now) {
        // Sorted by due time and then by order, so the ones due now form a prefix.
        std::sort(queue.begin(), queue.end(), [](const Datagram& a, const Datagram& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        std::size_t sent = 0;
        // Stops at the first datagram not yet due; because of the sort, nothing after it is due
        // either.
        for (; sent < queue.size() && queue[sent].due <= now; ++sent) {
            const Datagram& d = queue[sent];
            if (d.toTarget) {
                ::send(back, d.bytes.data(), d.bytes.size(), 0);
            } else if (callerKnown) {
                sendto(front, d.bytes.data(), d.bytes.size(), 0,
                       reinterpret_cast<const sockaddr*>(&caller), sizeof caller);
            }
            std::lock_guard<std::mutex> hold(countsLock);
            ++counts.forwarded;
        }
        // Removes the whole sent prefix in one step.
        queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(sent));
    }
};

Relay::Relay(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Relay::~Relay() = default;

// On any failure it returns nullptr with a reason; the Impl destructor closes any socket already
// opened.
std::unique_ptr<Relay> Relay::open(const Options& options, std::string& error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    impl->rng.seed(options.seed);
    impl->target.sin_family = AF_INET;
    impl->target.sin_port = htons(options.targetPort);
    // A port of 0 is refused, and inet_pton returns 1 only for a well-formed dotted IPv4 address.
    if (options.targetPort == 0 ||
        inet_pton(AF_INET, options.targetHost.c_str(), &impl->target.sin_addr) != 1) {
        error = "the target must be an IPv4 address and a port";
        return nullptr;
    }
    impl->front = socket(AF_INET, SOCK_DGRAM, 0);
    impl->back = socket(AF_INET, SOCK_DGRAM, 0);
    if (impl->front < 0 || impl->back < 0) {
        error = std::string("no socket: ") + std::strerror(errno);
        return nullptr;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(options.listenPort);
    // Binds to loopback only. A listenPort of 0 lets the system pick a free port, which port()
    // reports.
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(impl->front, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot listen on port " + std::to_string(options.listenPort) + ": " +
                std::strerror(errno);
        return nullptr;
    }
    // Connecting the UDP socket fixes where send goes, and makes recv take only datagrams from the
    // target.
    if (connect(impl->back, reinterpret_cast<const sockaddr*>(&impl->target),
                sizeof impl->target) != 0) {
        error = std::string("cannot reach the target: ") + std::strerror(errno);
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    return std::unique_ptr<Relay>(new Relay(std::move(impl)));
}

uint16_t Relay::port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Reads the port actually bound, which matters when listenPort was 0. If the call fails, local
    // stays zeroed and the result is 0.
    getsockname(impl_->front, reinterpret_cast<sockaddr*>(&local), &length);
    return ntohs(local.sin_port);
}

void Relay::run() {
    Impl& r = *impl_;
    // Widened to 64 bits before multiplying by 1000, so a large --seconds value cannot wrap.
    const uint64_t end = nowMs() + uint64_t{r.options.seconds} * 1000;
    std::vector<uint8_t> buffer(kMaxDatagram);
    while (!stopping_) {
        uint64_t now = nowMs();
        if (now >= end) {
            break;
        }
        if (blackedOutAt(now)) {
            r.dropQueued();
        }
        r.sendDue(now);
        // The wait is at most 10 ms, so stop() and blackout requests take effect within about that
        // long. It shrinks to the earliest due time, or to 0 if something is overdue.
        uint64_t wait = std::min<uint64_t>(10, end - now);
        for (const Impl::Datagram& d : r.queue) {
            wait = std::min(wait, d.due > now ? d.due - now : 0);
        }
        pollfd fds[2] = {{r.front, POLLIN, 0}, {r.back, POLLIN, 0}};
        // Covers both a timeout and an EINTR from a signal handler; either way the loop starts
        // again and rechecks stopping_ and the clock.
        if (poll(fds, 2, static_cast<int>(wait)) <= 0) {
            continue;
        }
        // Read again so that due times count from when the datagram actually arrived, not from
        // before the poll.
        now = nowMs();
        // Asked again: a blackout asked for while poll waited covers what it woke for.
        const bool blackedOut = blackedOutAt(now);
        if ((fds[0].revents & POLLIN) != 0) {
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t n = recvfrom(r.front, buffer.data(), buffer.size(), 0,
                                       reinterpret_cast<sockaddr*>(&from), &length);
            // The first program to call in is the one served; others are ignored.
            if (n >= 0 && !r.callerKnown) {
                r.caller = from;
                r.callerKnown = true;
            }
            // Only the first caller's address and port pass; any other sender goes to stranger.
            if (n >= 0 && from.sin_port == r.caller.sin_port &&
                from.sin_addr.s_addr == r.caller.sin_addr.s_addr) {
                // Copies exactly n bytes out of the shared buffer before the next read reuses it.
                r.take({buffer.begin(), buffer.begin() + n}, true, now, blackedOut);
            } else if (n >= 0) {
                r.stranger(from);
            }
        }
        if ((fds[1].revents & POLLIN) != 0) {
            // The back socket is connected, so this reads only the target's answers.
            const ssize_t n = recv(r.back, buffer.data(), buffer.size(), 0);
            if (n >= 0) {
                r.take({buffer.begin(), buffer.begin() + n}, false, now, blackedOut);
            }
        }
    }
}

bool Relay::blackedOutAt(uint64_t now) {
    // exchange(0) takes a request and clears it in one step, so a request stored by the signal
    // handler is applied exactly once.
    if (const uint64_t asked = blackoutMs_.exchange(0); asked > 0) {
        // max keeps a shorter request from cutting an ongoing blackout short. For example, a
        // request for 10000 ms at 1000 ends the blackout at 11000.
        blackoutEnd_ = std::max(blackoutEnd_, now + asked);
        std::fprintf(stderr, "corvana-relay: blackout for %llu ms\n",
                     static_cast<unsigned long long>(asked));
    }
    // This is true for the whole span, so both the queue and new arrivals are dropped until
    // blackoutEnd_ passes.
    return now < blackoutEnd_;
}

void Relay::blackOut(uint32_t ms) {
    // 0 means no request, so a call with 0 still asks for 1 ms.
    blackoutMs_ = std::max<uint64_t>(ms, 1);
}

// Returns a copy taken under the lock, so the caller sees one consistent set of values.
Counts Relay::counts() const {
    std::lock_guard<std::mutex> hold(impl_->countsLock);
    return impl_->counts;
}

namespace {

template <typename T>
bool number(std::string_view text, T& out) {
    // from_chars accepts no sign, spaces or prefix, and reports out-of-range values as errors, so
    // "70000" fails for a uint16_t port.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole text must be used up, so "50ms" or an empty value fails.
    return ec == std::errc() && end == text.data() + text.size();
}

// Takes whole percentages only: "2" gives 0.02, while "2.5" and "101" are refused.
bool share(std::string_view text, double& out) {
    unsigned percent = 0;
    if (!number(text, percent) || percent > 100) {
        return false;
    }
    out = percent / 100.0;
    return true;
}

}  // namespace

const char* usage() {
    return "Usage: corvana-relay --to HOST:PORT [--listen PORT] [--delay MS] [--jitter MS]\n"
           "                     [--loss PERCENT] [--reorder PERCENT] [--duplicate PERCENT]\n"
           "                     [--seed N] [--seconds N] [--blackout SECONDS]\n"
           "A bad link between two programs on this machine, for trying network matches.\n"
           "It listens on 127.0.0.1 (--listen, a free port unless told) and passes datagrams\n"
           "on to HOST:PORT (an IPv4 address) and the answers back, each way delayed by\n"
           "--delay plus 0..--jitter ms, with the given shares lost, held back so that later\n"
           "ones overtake them, or sent twice. It serves the first program that sends to it;\n"
           "datagrams from any other are ignored. SIGUSR1 starts a blackout: nothing passes\n"
           "either way for --blackout seconds (10), then the link is back. It ends after\n"
           "--seconds (60) or on SIGINT, SIGTERM or SIGHUP, and prints its counts either way.\n";
}

bool parseOptions(int argc, char** argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        // --help ends parsing at once, even if options that follow it are bad.
        if (name == "--help" || name == "-h") {
            options.help = true;
            return true;
        }
        // Every other option takes the next argument as its value, so a name in last place fails
        // here.
        if (i + 1 >= argc) {
            error = "\"" + std::string(name) + "\" needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        bool ok = true;
        if (name == "--listen") {
            ok = number(value, options.listenPort);
        } else if (name == "--to") {
            // Splits at the last colon. Without a colon ok is false, even though targetHost has
            // already taken the whole value.
            const std::size_t colon = value.rfind(':');
            ok = colon != std::string_view::npos &&
                 number(value.substr(colon + 1), options.targetPort);
            options.targetHost = std::string(value.substr(0, colon));
        } else if (name == "--delay") {
            ok = number(value, options.delayMs);
        } else if (name == "--jitter") {
            ok = number(value, options.jitterMs);
        } else if (name == "--loss") {
            ok = share(value, options.loss);
        } else if (name == "--reorder") {
            ok = share(value, options.reorder);
        } else if (name == "--duplicate") {
            ok = share(value, options.duplicate);
        } else if (name == "--seed") {
            ok = number(value, options.seed);
        } else if (name == "--seconds") {
            ok = number(value, options.seconds);
        } else if (name == "--blackout") {
            // The cap keeps blackoutSeconds * 1000 inside 32 bits: 86400 s is 86,400,000 ms.
            ok = number(value, options.blackoutSeconds) && options.blackoutSeconds <= 86400;
        } else {
            error = "unknown option \"" + std::string(name) + "\"";
            return false;
        }
        if (!ok) {
            error = "bad value \"" + std::string(value) + "\" for " + std::string(name);
            return false;
        }
    }
    // A port of 0 here means --to was missing or gave port 0.
    if (options.targetPort == 0) {
        error = "--to HOST:PORT is needed";
        return false;
    }
    return true;
}

}  // namespace relay
