/*
 * Reads up to a frame's worth of transport events through a Pushback and acts on each by kind and
 * by side. Connect and loss events update the connection flags. Decoded messages are routed by
 * their variant: lobby settings and seat secrets for the joiner, presence checks and stale rejoins
 * for the host. Failures go through drop, which tells the player, disconnects and reports whether
 * the session goes on. sendLobby and sendPresence send only what differs from what was last sent,
 * and each new connection clears those memories so the new peer hears them again.
 */
#include "game/netplay/Connection.h"

#include <utility>
#include <variant>

#include "engine/net/Greeting.h"
#include "engine/net/Messages.h"

namespace netplay {

namespace {
// Events handled per menu frame: more wait for the next frame.
constexpr int kEventsPerFrame = 256;
}  // namespace

Connection::Connection(net::Transport& transport, net::EnetTransport* enet, bool hosting,
                       net::Presence own, Say say, Say log)
    : link_(transport),
      enet_(enet),
      hosting_(hosting),
      own_(std::move(own)),
      say_(std::move(say)),
      log_(std::move(log)) {}

bool Connection::service() {
    // Once a greeting is pending the loop stops, leaving everything after it unread for the
    // greeting routine.
    for (int handled = 0; handled < kEventsPerFrame && !pendingHello_; ++handled) {
        std::optional<net::TransportEvent> event = link_.receive();
        if (!event) {
            break;
        }
        switch (event->kind) {
            case net::TransportEvent::Kind::Connected:
                connected_ = true;
                // A new peer has heard nothing yet, so the remembered lobby and presence are
                // cleared and are sent again.
                sentLobby_.clear();
                sentWaiting_.reset();
                joinerWaiting_ = false;
                everConnected_ = true;
                if (hosting_) {
                    log_("the other player has joined");  // the menu's status line says so
                } else {
                    say_("connected to the host");
                }
                continue;
            case net::TransportEvent::Kind::Lost:
                // For the joiner any loss ends the session; everConnected_ tells a lost link from
                // a host never reached.
                if (!hosting_) {
                    say_(everConnected_ ? "the connection to the host was lost"
                                        : "the host could not be reached");
                    connected_ = false;
                    return false;
                }
                // The host says so only if a player was there, and keeps listening.
                if (connected_) {
                    say_("the other player has left");
                }
                connected_ = false;
                continue;
            case net::TransportEvent::Kind::Packet:
                break;
        }
        // Only packets reach here; connect and loss events continued or returned above.
        net::Decoded decoded = net::decode(event->bytes);
        if (!decoded.message) {
            if (!drop("the other program sent a message that cannot be read: " + decoded.error)) {
                return false;
            }
            continue;
        }
        if (const auto* lobby = std::get_if<net::Lobby>(&*decoded.message)) {
            std::optional<MatchSettings> settings = MatchSettings::decode(lobby->settings);
            // Lobby settings are only for a joiner, so a host receiving them treats it like
            // unreadable settings.
            if (hosting_ || !settings) {
                if (!drop("the other program sent settings that cannot be read")) {
                    return false;
                }
                continue;
            }
            hostSettings_ = settings;
        } else if (std::holds_alternative<net::Hello>(*decoded.message) && !hosting_) {
            // The whole event is pushed back so the greeting routine reads the Hello itself;
            // pendingHello_ also stops the loop.
            link_.putBack(std::move(*event));
            pendingHello_ = true;
        } else if (const auto* presence = std::get_if<net::Presence>(&*decoded.message)) {
            if (!hosting_) {
                if (!drop("the other program sent something only a joining program sends")) {
                    return false;
                }
                continue;
            }
            meet(*presence);
        } else if (const auto* seat = std::get_if<net::Seat>(&*decoded.message)) {
            if (hosting_) {
                // A host's drop always returns true, so its result needs no check.
                drop("the other program sent something only a host sends");
                continue;
            }
            seat_ = seat->secret;
        } else if (std::holds_alternative<net::Rejoin>(*decoded.message) && hosting_) {
            // A program that lost its seat in a match this host no longer plays.
            const net::Refusal refusal{net::RefusalReason::NotYourSeat,
                                       "the host is not playing that match any more"};
            // Flushed before the drop below disconnects, so the refusal goes out first.
            link_.send(net::encode(refusal));
            link_.flush();
            drop("a program asked for its seat in a match that is over");
        } else if (const auto* refusal = std::get_if<net::Refusal>(&*decoded.message)) {
            if (!hosting_) {
                // The host turned this program away: that is the last word, and it stays on
                // screen rather than the lost connection that follows.
                return drop(refusal->text.empty() ? "the host refused the match" : refusal->text);
            }
            // A refusal reaching the host is only shown.
            say_(refusal->text);
        }
        // Anything else is left over from the match that just ended.
    }
    if (enet_ != nullptr) {
        for (const std::string& line : enet_->takeNotices()) {
            say_(line);
        }
        // This can only clear connected_, never set it.
        connected_ = connected_ && enet_->connected();
    }
    return true;
}

bool Connection::drop(const std::string& why) {
    say_(why);
    disconnect();
    // True for the host, which goes on listening; false ends a joiner's session.
    return hosting_;
}

void Connection::meet(const net::Presence& theirs) {
    // Stored before the check; a refusal disconnects, and joinerWaiting() then reads false.
    joinerWaiting_ = theirs.waiting;
    net::Hello host;
    host.fromHost = true;
    host.protocol = own_.protocol;
    host.version = own_.version;
    host.packHash = own_.packHash;
    net::Hello joiner;
    joiner.protocol = theirs.protocol;
    joiner.version = theirs.version;
    joiner.packHash = theirs.packHash;
    if (const std::optional<net::Refusal> refusal = net::checkHello(host, joiner)) {
        link_.send(net::encode(*refusal));
        link_.flush();
        drop(refusal->text);
    }
}

void Connection::sendPresence(bool waiting) {
    // sentWaiting_ is empty after each connect, so the joiner's first call sends either value;
    // later calls send only a change.
    if (hosting_ || !connected_ || sentWaiting_ == waiting) {
        return;
    }
    net::Presence mine = own_;
    mine.waiting = waiting;
    link_.send(net::encode(mine));
    link_.flush();
    sentWaiting_ = waiting;
}

void Connection::disconnect() {
    connected_ = false;
    if (enet_ != nullptr) {
        enet_->disconnect();
    }
}

void Connection::checkStillConnected() {
    if (enet_ != nullptr && !enet_->connected()) {
        connected_ = false;
    }
}

void Connection::sendLobby(const MatchSettings& settings) {
    if (!hosting_ || !connected_) {
        return;
    }
    // The right player is the other's, so it always travels as a human.
    MatchSettings shown = settings;
    shown.rightComputer = false;
    std::vector<uint8_t> bytes = shown.encode();
    // sentLobby_ is cleared on each connect, so the first call after it sends.
    if (bytes == sentLobby_) {
        return;
    }
    link_.send(net::encode(net::Lobby{bytes}));
    link_.flush();
    sentLobby_ = std::move(bytes);
}

}  // namespace netplay
