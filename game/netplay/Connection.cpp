#include "game/netplay/Connection.h"

#include <utility>
#include <variant>

#include "engine/net/Messages.h"

namespace netplay {

namespace {
// Events handled per menu frame: more wait for the next frame.
constexpr int kEventsPerFrame = 256;
}  // namespace

Connection::Connection(net::Transport& transport, net::EnetTransport* enet, bool hosting, Say say)
    : link_(transport), enet_(enet), hosting_(hosting), say_(std::move(say)) {}

bool Connection::service() {
    for (int handled = 0; handled < kEventsPerFrame && !pendingHello_; ++handled) {
        std::optional<net::TransportEvent> event = link_.receive();
        if (!event) {
            break;
        }
        switch (event->kind) {
            case net::TransportEvent::Kind::Connected:
                connected_ = true;
                sentLobby_.clear();
                everConnected_ = true;
                say_(hosting_ ? "the other player has joined" : "connected to the host");
                continue;
            case net::TransportEvent::Kind::Lost:
                if (!hosting_) {
                    say_(everConnected_ ? "the connection to the host was lost"
                                        : "the host could not be reached");
                    connected_ = false;
                    return false;
                }
                if (connected_) {
                    say_("the other player has left");
                }
                connected_ = false;
                continue;
            case net::TransportEvent::Kind::Packet:
                break;
        }
        net::Decoded decoded = net::decode(event->bytes);
        if (!decoded.message) {
            if (!drop("the other program sent a message that cannot be read: " + decoded.error)) {
                return false;
            }
            continue;
        }
        if (const auto* lobby = std::get_if<net::Lobby>(&*decoded.message)) {
            std::optional<MatchSettings> settings = MatchSettings::decode(lobby->settings);
            if (hosting_ || !settings) {
                if (!drop("the other program sent settings that cannot be read")) {
                    return false;
                }
                continue;
            }
            hostSettings_ = settings;
        } else if (std::holds_alternative<net::Hello>(*decoded.message) && !hosting_) {
            link_.putBack(std::move(*event));
            pendingHello_ = true;
        } else if (const auto* refusal = std::get_if<net::Refusal>(&*decoded.message)) {
            say_(refusal->text);
        }
        // Anything else is left over from the match that just ended.
    }
    if (enet_ != nullptr) {
        for (const std::string& line : enet_->takeNotices()) {
            say_(line);
        }
        connected_ = connected_ && enet_->connected();
    }
    return true;
}

bool Connection::drop(const std::string& why) {
    say_(why);
    disconnect();
    return hosting_;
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
    if (bytes == sentLobby_) {
        return;
    }
    link_.send(net::encode(net::Lobby{bytes}));
    link_.flush();
    sentLobby_ = std::move(bytes);
}

}  // namespace netplay
