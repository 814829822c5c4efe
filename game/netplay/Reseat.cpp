/*
 * Each step reads up to kEventsPerStep events. It sends Rejoin on every Connected and redials
 * kRedialMs after a Lost. It feeds Hello, PollRun and HashRun into a MatchStream that is restarted
 * per connection. It reports Seated when a Seat with this secret arrives and the stream's start
 * seed equals the match number, and it fails after kGiveUpMs.
 */
#include "game/netplay/Reseat.h"

#include <utility>
#include <variant>

#include "game/netplay/MatchPause.h"

namespace netplay {

namespace {
// Events looked at per step: the rest wait for the next.
constexpr int kEventsPerStep = 256;
}  // namespace

// The give-up clock starts here, at construction, not at the first step.
Reseat::Reseat(net::Transport& link, uint32_t match, net::SeatSecret secret,
               std::function<uint64_t()> now)
    : link_(link), match_(match), secret_(secret), now_(std::move(now)), sinceMs_(now_()) {}

Reseat::Status Reseat::fail(std::string why) {
    failure_ = std::move(why);
    return Status::Failed;
}

Reseat::Status Reseat::step() {
    const uint64_t t = now_();
    // With the start at 1000 ms, a step at 16001 ms sees 15001 > 15000 and fails.
    if (t - sinceMs_ > kGiveUpMs) {
        return fail("the host did not give the seat back");
    }
    if (lostMs_ && t - *lostMs_ >= kRedialMs) {
        lostMs_.reset();
        if (!link_.redial()) {
            return fail("the host cannot be called again");
        }
    }
    for (int n = 0; n < kEventsPerStep; ++n) {
        std::optional<net::TransportEvent> event = link_.receive();
        if (!event) {
            break;
        }
        if (event->kind == net::TransportEvent::Kind::Connected) {
            link_.send(net::encode(net::Rejoin{match_, secret_, true}));
            link_.flush();
            asked_ = true;
            // A fresh stream per connection, since the host replays the match from its start.
            stream_ = MatchStream();
            continue;
        }
        if (event->kind == net::TransportEvent::Kind::Lost) {
            asked_ = false;
            lostMs_ = t;
            continue;
        }
        // Anything arriving before this connection's Rejoin is ignored.
        if (!asked_) {
            continue;
        }
        const net::Decoded decoded = net::decode(event->bytes);
        if (!decoded.message) {
            return fail("the host sent a message that cannot be read: " + decoded.error);
        }
        const net::Message& message = *decoded.message;
        if (const auto* seat = std::get_if<net::Seat>(&message)) {
            if (!sameSecret(seat->secret, secret_) || !stream_.started() ||
                stream_.start().seed != match_) {
                return fail("the host is not playing this match any more");
            }
            return Status::Seated;
        }
        if (const auto* refusal = std::get_if<net::Refusal>(&message)) {
            if (refusal->reason != net::RefusalReason::SessionFull) {
                return fail(refusal->text.empty() ? "the host refused the seat" : refusal->text);
            }
            // The host has not yet let the old connection go: the next call finds it free.
            asked_ = false;
            continue;
        }
        if (std::holds_alternative<net::Hello>(message) ||
            std::holds_alternative<net::PollRun>(message) ||
            std::holds_alternative<net::HashRun>(message)) {
            if (!stream_.take(message)) {
                return fail("the host sent a match that cannot be followed");
            }
        }
        // Anything else (a probe of the host's lockstep outside the order) comes again later.
    }
    return Status::Asking;
}

}  // namespace netplay
