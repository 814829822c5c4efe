/*
 * Drives a net::Handshake on the link until it leaves Pending, looking for a stop request and
 * resting between advances. It then returns agreement with the other side's Hello, or the
 * handshake's message.
 */
#include "game/netplay/Greet.h"

#include "engine/net/Greeting.h"
#include "game/GameShell.h"
#include "game/netplay/Pushback.h"

namespace netplay {

namespace {
// The longest rest between looks at a stop request; a greeting's answer ends it at once.
constexpr uint32_t kLongestRestMs = 20;
}  // namespace

Greeted greet(Pushback& link, const net::Hello& mine, const std::function<uint64_t()>& now,
              uint32_t timeoutMs, platform::Clock& clock, GameShell& shell,
              const RestOnTraffic& rest) {
    // Set before the handshake starts and left set after return.
    link.skipStale = true;
    net::Handshake handshake(link, mine, now, timeoutMs);
    net::Handshake::Status status = handshake.advance();
    while (status == net::Handshake::Status::Pending) {
        shell.checkStop();
        if (rest) {
            // Returns early when traffic arrives, so an answer is handled at once rather than
            // after 20 ms.
            rest(kLongestRestMs);
        } else {
            clock.sleepMs(1);
        }
        status = handshake.advance();
    }
    Greeted result;
    result.agreed = status == net::Handshake::Status::Agreed;
    if (result.agreed) {
        result.theirs = handshake.theirs();
    } else {
        result.message = handshake.message();
    }
    return result;
}

}  // namespace netplay
