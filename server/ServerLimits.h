// What the match server allows, and what it counts. Every table the server keeps has a cap
// here, so its memory is bounded whatever arrives.
#pragma once

#include <cstdint>
#include <string>

namespace server {

struct ServerLimits {
    uint32_t maxRooms = 4096;                   // waiting and paired rooms together
    uint32_t maxRelays = 512;                   // matches relayed at once
    uint32_t maxSources = 65536;                // addresses whose request rate is being kept
    uint64_t relayBytesPerMatch = 64ull << 20;  // both ways together
    uint32_t relayDatagramsPerSecond = 200;     // each side (a match sends about 26)
    uint32_t roomIdleMs = 30000;                // a waiting room whose host went silent
    uint32_t roomLifetimeMs = 600000;           // a waiting room, however lively its host
    uint32_t pairedMs = 60000;                  // a paired match may ask for the relay this long
    // A relay with no datagram either way: longer than a paused match waits for its player.
    uint32_t relayIdleMs = 90000;
    // A room's player may be replaced by a new Join (the same player started again, most
    // likely) once it is no longer heard: relayed, when its side has sent nothing this long;
    // not relayed, when its pairing is this old, past punching and the turn to the relay.
    uint32_t playerQuietMs = 5000;
    uint32_t playerSettledMs = 15000;
    uint32_t requestsPerSecond = 20;  // rendezvous datagrams, per source address
    uint32_t requestBurst = 40;
    uint32_t wrongCodesPerMinute = 10;      // per source address
    uint32_t wrongCodesPerMinuteAll = 600;  // the whole server
    uint32_t cookieSlotMs = 30000;          // a cookie holds for one to two of these
};

struct Counters {
    uint64_t datagrams = 0;  // everything received
    uint64_t roomsOpened = 0;
    uint64_t roomsJoined = 0;
    uint64_t watchersPaired = 0;
    uint64_t roomsExpired = 0;
    uint64_t relaysStarted = 0;
    uint64_t relaysEnded = 0;
    uint64_t relayedBytes = 0;
    uint64_t relayedDatagrams = 0;
    uint64_t refusedRate = 0;    // over a source's request rate, or no room to track it
    uint64_t refusedCookie = 0;  // a stale or forged cookie
    uint64_t refusedCode = 0;    // a wrong code, or too many of them
    uint64_t refusedFull = 0;    // no room or relay left
    uint64_t relayDropped = 0;   // over a relay's rate
    uint64_t strangers = 0;      // datagrams from addresses in no relay
    uint64_t unreadable = 0;     // rendezvous datagrams that did not decode
};

// The counters as one line for the log; the gauges are passed in.
std::string countersLine(const Counters& c, std::size_t rooms, std::size_t watchers,
                         std::size_t relays, std::size_t sources);

// A token bucket: `rate` tokens per second up to `burst`; take() spends one if there is one.
class TokenBucket {
public:
    TokenBucket() = default;
    TokenBucket(double burst, uint64_t nowMs) : tokens_(burst), lastMs_(nowMs) {}
    bool take(uint64_t nowMs, double ratePerSecond, double burst) {
        refill(nowMs, ratePerSecond, burst);
        if (tokens_ < 1.0) {
            return false;
        }
        tokens_ -= 1.0;
        return true;
    }
    bool empty(uint64_t nowMs, double ratePerSecond, double burst) {
        refill(nowMs, ratePerSecond, burst);
        return tokens_ < 1.0;
    }

private:
    void refill(uint64_t nowMs, double ratePerSecond, double burst) {
        if (nowMs > lastMs_) {
            tokens_ += static_cast<double>(nowMs - lastMs_) * ratePerSecond / 1000.0;
            if (tokens_ > burst) {
                tokens_ = burst;
            }
            lastMs_ = nowMs;
        }
    }
    double tokens_ = 0;
    uint64_t lastMs_ = 0;
};

}  // namespace server
