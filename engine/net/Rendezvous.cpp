/*
 * Brings this program together with the other player, or lets a watcher reach a host, through a
 * match server over UDP: it first gets a cookie for its random nonce, then registers a room (host)
 * or joins or watches one by code, and once the server pairs it, it punches toward the other
 * side's public and local endpoints until a punch or its acknowledgement arrives. If that fails,
 * it falls back to the server's relay. All progress happens inside poll(), which pumps the port,
 * whose handler feeds onDatagram, and then applies the current stage's resends and deadlines. The
 * stage and the timestamps lastSent_, requestSince_, lastAnswer_ and stageSince_ are shared by the
 * senders and the handlers. A host also keeps its room alive with Wait and opens ways to watchers
 * the server pairs with it.
 */
#include "engine/net/Rendezvous.h"

#include <cstdlib>
#include <random>
#include <utility>

#ifndef CORVANA_MATCH_SERVER
#define CORVANA_MATCH_SERVER ""
#endif

namespace net {

namespace {

// The first draw fills the upper 32 bits and the second is XORed in, giving a 64-bit value;
// onServer ignores Cookie, Registered and joiner Paired answers whose nonce differs.
uint64_t freshNonce() {
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

// Returns null when the message holds another alternative, so the handlers can test the types one
// after another.
template <typename T>
const T* as(const wire::Message& message) {
    return std::get_if<T>(&message);
}

}  // namespace

Rendezvous::Rendezvous(DatagramPort& port, const Endpoint& server, Clock clock,
                       RendezvousTiming timing, bool hosting)
    : port_(port),
      server_(server),
      clock_(std::move(clock)),
      timing_(timing),
      hosting_(hosting),
      nonce_(freshNonce()) {
    // The server hands this to the other side as its peerLocal, so a local-network path can be
    // tried; an unknown address becomes 0.
    local_ = Endpoint{localAddressToward(server).value_or(0), port.localPort()};
    stageSince_ = clock_();
    // The destructor clears this handler, so the port stops calling into a destroyed object.
    port_.setDatagramHandler([this](const Endpoint& from, std::span<const uint8_t> bytes) {
        return onDatagram(from, bytes);
    });
}

std::unique_ptr<Rendezvous> Rendezvous::host(DatagramPort& port, const Endpoint& server,
                                             Clock clock, RendezvousTiming timing) {
    std::unique_ptr<Rendezvous> r(new Rendezvous(port, server, std::move(clock), timing, true));
    // The first request goes out at once rather than after a resend interval.
    r->sendRequest();
    return r;
}

std::unique_ptr<Rendezvous> Rendezvous::join(DatagramPort& port, const Endpoint& server,
                                             const MatchCode& code, Clock clock,
                                             RendezvousTiming timing) {
    return seek(port, server, code, std::move(clock), timing, false);
}

std::unique_ptr<Rendezvous> Rendezvous::watch(DatagramPort& port, const Endpoint& server,
                                              const MatchCode& code, Clock clock,
                                              RendezvousTiming timing) {
    return seek(port, server, code, std::move(clock), timing, true);
}

std::unique_ptr<Rendezvous> Rendezvous::seek(DatagramPort& port, const Endpoint& server,
                                             const MatchCode& code, Clock clock,
                                             RendezvousTiming timing, bool watching) {
    std::unique_ptr<Rendezvous> r(new Rendezvous(port, server, std::move(clock), timing, false));
    // The code is only sent after the Cookie arrives: this first sendRequest sends Hello, and the
    // answer to it sends Join or Watch.
    r->code_ = code;
    r->haveCode_ = true;
    r->watching_ = watching;
    r->sendRequest();
    return r;
}

Rendezvous::~Rendezvous() {
    // A room nobody will join any more should not keep its code taken until it expires.
    if (token_ != 0 && (stage_ == Stage::Waiting || stage_ == Stage::Punching)) {
        // token_ is only nonzero after a Registered or Paired answer.
        sendServer(wire::Leave{token_});
    }
    port_.setDatagramHandler({});
}

std::string Rendezvous::code() const {
    // Empty until a code is known: from the start for joiners and watchers, and after Registered
    // for a host.
    return haveCode_ ? formatCode(code_) : std::string();
}

void Rendezvous::poll() {
    port_.pump();
    if (stage_ == Stage::Failed) {
        return;
    }
    const uint64_t now = clock_();
    // requestSince_ is set by the first send after an answer and only cleared by an answer, so
    // resends don't postpone this. For example, with serverSilenceMs 5000 and an unanswered
    // request at 1000, the request is overdue at 6000.
    const bool answerOverdue = requestSince_ != 0 && now - requestSince_ >= timing_.serverSilenceMs;
    switch (stage_) {
        case Stage::Contacting:
            if (answerOverdue) {
                fail("the match server at " + toString(server_) +
                     " does not answer (is UDP to it blocked?)");
                return;
            }
            // The resend is Hello or the cookie-carrying request, depending on whether the cookie
            // arrived.
            if (now - lastSent_ >= timing_.resendMs) {
                sendRequest();
            }
            break;
        case Stage::Waiting:
            // The allowance is one Wait interval plus the silence limit: with waitEveryMs 2000 and
            // serverSilenceMs 5000, it fails 7000 ms after the last answer.
            if (now - lastAnswer_ >= timing_.serverSilenceMs + timing_.waitEveryMs) {
                fail("the match server at " + toString(server_) + " stopped answering");
                return;
            }
            if (now - lastSent_ >= timing_.waitEveryMs) {
                sendServer(wire::Wait{token_});
            }
            break;
        case Stage::Punching:
            if (now - stageSince_ >= timing_.giveUpMs || (relayAsked_ && answerOverdue)) {
                if (settled_) {
                    // Nobody came by the new pairing: the host stays as it was.
                    peer_ = settledPeer_;
                    enter(*settled_);
                    settled_.reset();
                    return;
                }
                fail("the other player could not be reached");
                return;
            }
            if (now - lastPunch_ >= timing_.punchEveryMs) {
                lastPunch_ = now;
                // While opening, the public candidate is skipped, so it has only received the
                // limited-hop punch sent at pairing.
                const bool opening = now - stageSince_ < timing_.openDelayMs;
                for (const Endpoint& candidate : candidates_) {
                    if (!(opening && candidate == candidates_.front())) {
                        sendTo(candidate, wire::Punch{matchId_, hosting_});
                    }
                }
            }
            // The joiner decides on the relay; the host learns of it from its Wait.
            if (!hosting_ && now - stageSince_ >= timing_.punchWindowMs) {
                // From now on sendRequest asks for the relay, and reached() ignores any punch that
                // still arrives.
                relayAsked_ = true;
                if (now - lastSent_ >= timing_.resendMs) {
                    sendRequest();
                }
            } else if (hosting_ && now - lastSent_ >= timing_.waitEveryMs) {
                sendServer(wire::Wait{token_});
            }
            break;
        case Stage::Direct:
        case Stage::Local:
        case Stage::Relay:
            // The joiner may still have chosen the relay if our answers did not reach it, and
            // watchers may come at any time.
            if (hosting_) {
                keepRoom(now);
            }
            break;
        case Stage::Failed:
            break;
    }
    if (hosting_) {
        // This runs in every stage except Failed, which returned early above.
        punchWatchers(now);
    }
}

void Rendezvous::keepRoom(uint64_t now) {
    // Once the server no longer knows the token, the room stops being kept.
    if (!roomGone_ && token_ != 0 && now - lastSent_ >= timing_.waitEveryMs) {
        sendServer(wire::Wait{token_});
    }
}

void Rendezvous::addWatcher(const wire::Paired& paired) {
    // Watchers are told apart by matchId; a repeated pairing is dropped.
    for (const WatcherWay& way : watcherWays_) {
        if (way.matchId == paired.matchId) {
            return;  // a copy
        }
    }
    const uint64_t now = clock_();
    std::erase_if(watcherWays_,
                  [&](const WatcherWay& way) { return now - way.since >= timing_.giveUpMs; });
    // New ways are appended, so the front is the oldest and is the one dropped at the cap.
    if (watcherWays_.size() >= kMaxWatchers) {
        watcherWays_.erase(watcherWays_.begin());
    }
    WatcherWay way{paired.matchId, {paired.peerPublic}, now};
    // A local endpoint is tried only when it is set and differs from the public one.
    if (paired.peerLocal.port != 0 && paired.peerLocal.ip != 0 &&
        !(paired.peerLocal == paired.peerPublic)) {
        way.candidates.push_back(paired.peerLocal);
    }
    // As towards the player: the first punch only opens our router's mapping.
    sendTo(way.candidates.front(), wire::Punch{way.matchId, true}, timing_.openHops);
    watcherWays_.push_back(std::move(way));
}

void Rendezvous::punchWatchers(uint64_t now) {
    // Uses its own timestamp, so punching watchers doesn't delay the punches to the player.
    if (watcherWays_.empty() || now - lastWatcherPunch_ < timing_.punchEveryMs) {
        return;
    }
    lastWatcherPunch_ = now;
    std::erase_if(watcherWays_,
                  [&](const WatcherWay& way) { return now - way.since >= timing_.giveUpMs; });
    for (const WatcherWay& way : watcherWays_) {
        const bool opening = now - way.since < timing_.openDelayMs;
        for (const Endpoint& candidate : way.candidates) {
            if (!(opening && candidate == way.candidates.front())) {
                sendTo(candidate, wire::Punch{way.matchId, true});
            }
        }
    }
}

bool Rendezvous::fallBackToRelay() {
    // Only a joiner that is already connected directly or on the local network can switch.
    if (hosting_ || (stage_ != Stage::Direct && stage_ != Stage::Local)) {
        return false;
    }
    relayAsked_ = true;
    enter(Stage::Punching);
    // Counted from the end of the punch window, so that giving up comes as it would have.
    stageSince_ -= timing_.punchWindowMs;
    sendRequest();
    return true;
}

void Rendezvous::sendRequest() {
    // A relay request takes precedence over everything else; without a cookie, only Hello can be
    // sent.
    if (relayAsked_) {
        sendServer(wire::RelayRequest{token_});
    } else if (!haveCookie_) {
        sendServer(wire::Hello{nonce_});
    } else if (hosting_) {
        sendServer(wire::Register{cookie_, nonce_, local_});
    } else if (watching_) {
        sendServer(wire::Watch{cookie_, nonce_, code_, local_});
    } else {
        sendServer(wire::Join{cookie_, nonce_, code_, local_});
    }
}

void Rendezvous::sendServer(const wire::Message& message) {
    const uint64_t now = clock_();
    lastSent_ = now;
    // 0 means no request is pending, so a clock reading of 0 is stored as 1.
    if (requestSince_ == 0) {
        requestSince_ = now == 0 ? 1 : now;
    }
    sendTo(server_, message);
}

void Rendezvous::sendTo(const Endpoint& to, const wire::Message& message, uint8_t hops) {
    const std::vector<uint8_t> bytes = wire::encode(message);
    port_.sendDatagram(to, bytes, hops);
    ++sent_;
}

bool Rendezvous::onDatagram(const Endpoint& from, std::span<const uint8_t> bytes) {
    // Returning false leaves the datagram to the port's other user.
    if (!wire::isRendezvous(bytes)) {
        return false;  // ENet's
    }
    // Rendezvous bytes that cannot be decoded are still consumed (the function returns true) and
    // dropped.
    const wire::Decoded decoded = wire::decode(bytes);
    if (const wire::Message* message = decoded.message()) {
        if (from == server_) {
            onServer(*message);
        } else {
            onPeer(from, *message);
        }
    }
    return true;
}

void Rendezvous::onServer(const wire::Message& message) {
    // Marks the server as heard and clears the pending-request deadline.
    const auto heard = [this] {
        lastAnswer_ = clock_();
        requestSince_ = 0;
    };
    if (const auto* cookie = as<wire::Cookie>(message)) {
        // A cookie is only taken once, while still contacting; it then triggers Register, Join or
        // Watch.
        if (stage_ == Stage::Contacting && !haveCookie_ && cookie->nonce == nonce_) {
            heard();
            cookie_ = cookie->cookie;
            haveCookie_ = true;
            sendRequest();
        }
    } else if (const auto* registered = as<wire::Registered>(message)) {
        if (hosting_ && stage_ == Stage::Contacting && registered->nonce == nonce_) {
            heard();
            token_ = registered->token;
            code_ = registered->code;
            haveCode_ = true;
            enter(Stage::Waiting);
        }
    } else if (const auto* waiting = as<wire::Waiting>(message)) {
        if (hosting_ && waiting->token == token_ && token_ != 0) {
            heard();
        }
    } else if (const auto* paired = as<wire::Paired>(message)) {
        // For a host, a watcher pairing only adds a punch target and never changes its own stage.
        if (hosting_ && paired->watcher) {
            if (token_ != 0) {
                heard();
                addWatcher(*paired);
            }
            return;
        }
        if (paired->watcher != watching_) {
            return;  // not the pairing asked for
        }
        // A host recognises its pairing by the room token, a joiner by its nonce, and the joiner
        // only before any pairing.
        const bool mine = hosting_ ? (token_ != 0 && paired->token == token_)
                                   : (stage_ == Stage::Contacting && paired->nonce == nonce_);
        if (!mine) {
            return;
        }
        heard();
        const bool first = stage_ == Stage::Contacting || stage_ == Stage::Waiting;
        // For a joiner, any later pairing is a copy; for a host, only a pairing with the same
        // matchId is a copy, and a new matchId means the room was paired again.
        if (!first && (!hosting_ || paired->matchId == matchId_)) {
            return;  // a copy
        }
        if (!first && connectable()) {
            // The server paired the room again, in place of a player it no longer hears (the
            // same one started again, most likely): the way to it is opened as to the first,
            // and the host's session decides whether it takes the seat.
            settled_ = stage_;
            settledPeer_ = peer_;
        }
        token_ = paired->token;
        matchId_ = paired->matchId;
        candidates_ = {paired->peerPublic};
        peerLocal_ = paired->peerLocal;
        if (paired->peerLocal.port != 0 && paired->peerLocal.ip != 0 &&
            !(paired->peerLocal == paired->peerPublic)) {
            candidates_.push_back(paired->peerLocal);
        }
        enter(Stage::Punching);
        // lastAnswer_ was just set by heard(), so the next periodic punch waits a full
        // punchEveryMs from now.
        lastPunch_ = lastAnswer_;
        sendTo(candidates_.front(), wire::Punch{matchId_, hosting_}, timing_.openHops);
        for (std::size_t i = 1; i < candidates_.size(); ++i) {
            sendTo(candidates_[i], wire::Punch{matchId_, hosting_});
        }
    } else if (const auto* relayReady = as<wire::RelayReady>(message)) {
        if (matchId_ != 0 && relayReady->matchId == matchId_ && stage_ != Stage::Relay &&
            (stage_ == Stage::Punching || hosting_)) {
            heard();
            // From here on, the server carries the traffic to the other player.
            peer_ = server_;
            settled_.reset();
            enter(Stage::Relay);
        }
    } else if (const auto* refused = as<wire::Refused>(message)) {
        const bool mine = refused->nonce == nonce_ || (token_ != 0 && refused->nonce == token_);
        // A connected host whose token the server forgot keeps playing but stops sending Wait.
        if (mine && connectable() && hosting_ && refused->reason == wire::Refusal::UnknownToken) {
            roomGone_ = true;  // the match goes on; no more watchers come by its code
        }
        // Apart from that, a connected session ignores refusals, as does one they don't name.
        if (!mine || connectable()) {
            return;
        }
        heard();
        // A rejected cookie while contacting starts over with Hello instead of failing.
        if (refused->reason == wire::Refusal::BadCookie && stage_ == Stage::Contacting) {
            haveCookie_ = false;
            sendRequest();
            return;
        }
        fail(wire::describe(refused->reason));
    }
}

void Rendezvous::onPeer(const Endpoint& from, const wire::Message& message) {
    // Watcher punches are answered before the matchId check, and such a punch yields only an
    // acknowledgement, never a change of stage.
    if (const auto* punch = as<wire::Punch>(message); punch != nullptr && hosting_) {
        for (const WatcherWay& way : watcherWays_) {
            if (punch->matchId == way.matchId && !punch->fromHost) {
                sendTo(from, wire::PunchAck{way.matchId, true});
                return;
            }
        }
    }
    if (matchId_ == 0) {
        return;
    }
    if (const auto* punch = as<wire::Punch>(message)) {
        // The role check turns away punches from a program on the same side as this one.
        if (punch->matchId == matchId_ && punch->fromHost != hosting_) {
            sendTo(from, wire::PunchAck{matchId_, hosting_});
            reached(from);
        }
    } else if (const auto* punchAck = as<wire::PunchAck>(message)) {
        if (punchAck->matchId == matchId_ && punchAck->fromHost != hosting_) {
            reached(from);
        }
    }
}

void Rendezvous::reached(const Endpoint& where) {
    if (stage_ != Stage::Punching || relayAsked_) {
        return;  // decided already
    }
    settled_.reset();
    peer_ = where;
    // The path counts as local only when the reply came from the peer's local endpoint and that
    // endpoint is not also its public one.
    const bool local = where == peerLocal_ && !(candidates_.front() == peerLocal_);
    enter(local ? Stage::Local : Stage::Direct);
}

void Rendezvous::enter(Stage stage) {
    stage_ = stage;
    stageSince_ = clock_();
}

void Rendezvous::fail(std::string why) {
    error_ = std::move(why);
    enter(Stage::Failed);
}

std::string_view pathName(Rendezvous::Stage stage) {
    switch (stage) {
        case Rendezvous::Stage::Direct:
            return "direct";
        case Rendezvous::Stage::Local:
            return "local network";
        case Rendezvous::Stage::Relay:
            return "relay";
        default:
            // Stages without a settled path have no name.
            return "";
    }
}

std::optional<Address> chooseMatchServer(std::string_view option, std::string& error) {
    std::string_view text = option;
    const char* environment = std::getenv("CORVANA_SERVER");
    // The order is the option, then the CORVANA_SERVER environment variable, then the build's
    // default; when all are empty, the result is nullopt and error is left as it was.
    if (text.empty() && environment != nullptr) {
        text = environment;
    }
    if (text.empty()) {
        text = CORVANA_MATCH_SERVER;
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::optional<Address> address = parseAddress(text, error);
    // Text without a colon gets wire::kDefaultServerPort.
    if (address && text.find(':') == std::string_view::npos) {
        address->port = wire::kDefaultServerPort;
    }
    return address;
}

}  // namespace net
