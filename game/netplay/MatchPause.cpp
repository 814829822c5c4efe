#include "game/netplay/MatchPause.h"

#include <utility>
#include <variant>

#include "game/netplay/Screens.h"

namespace netplay {

namespace {
constexpr uint32_t kRedrawMs = 100;
constexpr uint32_t kKeyboardMs = 10;
// Events looked at per step: a flood waits for the next.
constexpr int kEventsPerStep = 64;
// A new connection that has not asked for the seat by then is let go: a program that only
// connects must not keep the seat from its player until the countdown ends.
constexpr uint32_t kFirstWordMs = 2000;
}  // namespace

bool sameSecret(const net::SeatSecret& a, const net::SeatSecret& b) {
    uint8_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        differ = static_cast<uint8_t>(differ | (a[i] ^ b[i]));
    }
    return differ == 0;
}

MatchPause::MatchPause(net::Transport& link, GameShell& shell, Parts parts)
    : link_(link), shell_(shell), parts_(std::move(parts)) {}

void MatchPause::begin() {
    sinceMs_ = parts_.now();
    lastDialMs_.reset();
    lastDrawMs_.reset();
    answering_ = false;
    asked_ = false;
    leaving_ = false;
    if (parts_.hosting && parts_.hangUp) {
        // Whatever is left of the old connection goes, so that the player's new one is taken.
        parts_.hangUp();
    }
    parts_.log("the connection to the other player is gone: waiting for it to come back");
}

std::optional<std::string> MatchPause::step(net::Lockstep& lockstep) {
    if (!sinceMs_) {
        begin();
    }
    const uint64_t t = parts_.now();
    if (!lastKeysMs_ || t - *lastKeysMs_ >= kKeyboardMs) {
        lastKeysMs_ = t;
        if (parts_.escapeHeld()) {
            return "the match was ended while waiting for the other player";
        }
    }
    if (t - *sinceMs_ >= parts_.waitMs) {
        return "the other player did not come back within " + std::to_string(parts_.waitMs / 1000) +
               " seconds";
    }
    if (parts_.hosting) {
        hostStep(lockstep);
    } else if (std::optional<std::string> end = joinerStep(lockstep)) {
        return end;
    }
    if (!lockstep.interrupted()) {
        sinceMs_.reset();
        parts_.log("the other player is back");
        if (parts_.rejoined) {
            parts_.rejoined();
        }
        return std::nullopt;
    }
    if (!lastDrawMs_ || t - *lastDrawMs_ >= kRedrawMs) {
        lastDrawMs_ = t;
        const uint64_t left = parts_.waitMs - (t - *sinceMs_);
        showPaused(shell_, static_cast<uint32_t>((left + 999) / 1000));
    }
    return std::nullopt;
}

void MatchPause::hostStep(net::Lockstep& lockstep) {
    if (answering_ && parts_.now() - answeringSinceMs_ > kFirstWordMs) {
        answering_ = false;
        if (parts_.hangUp) {
            parts_.hangUp();
        }
        parts_.log("a program that connected and said nothing was let go");
    }
    for (int n = 0; n < kEventsPerStep; ++n) {
        std::optional<net::TransportEvent> event = link_.receive();
        if (!event) {
            return;
        }
        if (event->kind == net::TransportEvent::Kind::Connected) {
            answering_ = true;
            answeringSinceMs_ = parts_.now();
            continue;
        }
        if (event->kind == net::TransportEvent::Kind::Lost) {
            answering_ = false;
            continue;
        }
        if (!answering_) {
            continue;  // left over from the connection that went
        }
        const net::Decoded decoded = net::decode(event->bytes);
        const auto* rejoin =
            decoded.message ? std::get_if<net::Rejoin>(&*decoded.message) : nullptr;
        if (rejoin == nullptr || rejoin->match != parts_.match ||
            !sameSecret(rejoin->secret, parts_.secret)) {
            turnAway();
            continue;
        }
        if (rejoin->fromStart && (!parts_.sendMatch || !parts_.sendMatch(link_))) {
            turnAway();
            continue;
        }
        answering_ = false;
        if (rejoin->fromStart) {
            // The player's program was started again: it plays the match so far from the
            // record sent above, and the seat, sent after it, tells it the record is complete.
            link_.send(net::encode(net::Seat{parts_.secret}));
            link_.flush();
            parts_.log("the other player's program was started again: it is sent the match so far");
            lockstep.resumeAfresh();
            return;
        }
        link_.send(net::encode(net::Seat{parts_.secret}));
        link_.flush();
        lockstep.resume();
        return;
    }
}

void MatchPause::turnAway() {
    const net::Refusal refusal{net::RefusalReason::NotYourSeat,
                               "this match waits for its own player to come back"};
    link_.send(net::encode(refusal));
    link_.flush();
    answering_ = false;
    if (parts_.hangUp) {
        parts_.hangUp();
    }
    parts_.log("a program that is not the other player asked for its seat and was turned away");
}

std::optional<std::string> MatchPause::joinerStep(net::Lockstep& lockstep) {
    const uint64_t t = parts_.now();
    if (!asked_ && (!lastDialMs_ || t - *lastDialMs_ >= parts_.redialMs)) {
        lastDialMs_ = t;
        link_.redial();
    }
    for (int n = 0; n < kEventsPerStep; ++n) {
        std::optional<net::TransportEvent> event = link_.receive();
        if (!event) {
            return std::nullopt;
        }
        if (event->kind == net::TransportEvent::Kind::Connected) {
            leaving_ = false;
            link_.send(net::encode(net::Rejoin{parts_.match, parts_.secret, false}));
            link_.flush();
            asked_ = true;
            continue;
        }
        if (event->kind == net::TransportEvent::Kind::Lost) {
            asked_ = false;
            leaving_ = false;
            continue;
        }
        if (!asked_ || leaving_) {
            continue;
        }
        const net::Decoded decoded = net::decode(event->bytes);
        if (!decoded.message) {
            return "the host sent a message that cannot be read: " + decoded.error;
        }
        if (const auto* seat = std::get_if<net::Seat>(&*decoded.message)) {
            if (!sameSecret(seat->secret, parts_.secret)) {
                return "the host is not playing this match any more";
            }
            lockstep.resume();
            return std::nullopt;
        }
        if (const auto* refusal = std::get_if<net::Refusal>(&*decoded.message)) {
            if (refusal->reason != net::RefusalReason::SessionFull) {
                return refusal->text.empty() ? "the host refused the match" : refusal->text;
            }
            // The host has not yet let the old connection go: the next call finds it free.
            // That call waits for the host to let this one go (its Lost, or the silence
            // limit's): a call made while the host still says goodbye to this one is ended by
            // that goodbye, and again, for as long as the host repeats it.
            leaving_ = true;
        }
    }
    return std::nullopt;
}

}  // namespace netplay
