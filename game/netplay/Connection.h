// The link to the other program outside the lockstep: whether it is there, what it says
// between matches (the host's settings in the lobby, a refusal, a greeting to come), and the
// host's side of the lobby. Reads through a Pushback, so that a greeting it finds stays for
// the greeting routine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/Messages.h"
#include "engine/net/Transport.h"
#include "game/MatchSettings.h"
#include "game/netplay/Pushback.h"

namespace netplay {

class Connection final {
public:
    using Say = std::function<void(const std::string&)>;

    // `transport` (not owned) must outlive this; `enet` is the same transport when it is the
    // real one, else null. `own` is this program's protocol, version and pack, which the
    // joiner introduces itself with and the host checks the joiner's against. Messages for
    // the player go to `say`; lines that the screen shows otherwise, only to `log`.
    Connection(net::Transport& transport, net::EnetTransport* enet, bool hosting, net::Presence own,
               Say say, Say log);

    // Takes what arrived, at most a frame's worth, and stops at a greeting from the host
    // (helloWaiting). False when this ends the session: the joining program's host is gone or
    // sent what cannot be read, and it plays alone from now on.
    bool service();
    // The host, connected, between matches: sends `settings` to the other player when they
    // differ from what it was last sent.
    void sendLobby(const MatchSettings& settings);
    // The joiner, connected: tells the host whether it waits for "start!" (past its intro),
    // when the host has not heard it yet.
    void sendPresence(bool waiting);
    // Whatever went wrong, this connection has no more matches in it; a host listens again.
    void disconnect();
    // After a greeting the real transport may have lost its peer.
    void checkStillConnected();
    // The other program took its seat in a paused match again on a new connection (the
    // host), or this one did (the joiner). A host greets only a joiner that waits, so the
    // host already counts this seat's program as waiting: told again as the match ends, it
    // would reach a host still on its end screen and break the match.
    void rejoined() {
        connected_ = true;
        if (!hosting_) {
            sentWaiting_ = true;
        }
    }
    // The joiner: the secret of the seat in the match the host greets for next.
    const std::optional<net::SeatSecret>& seat() const { return seat_; }

    bool hosting() const { return hosting_; }
    bool connected() const { return connected_; }
    // The host: the joiner has said it waits for "start!", so a greeting is answered at once.
    bool joinerWaiting() const { return connected_ && joinerWaiting_; }
    // The joiner: a greeting from the host is waiting for the greeting routine.
    bool helloWaiting() const { return pendingHello_; }
    void takeHello() { pendingHello_ = false; }
    // The joiner: the host's menu settings as last heard.
    const std::optional<MatchSettings>& hostSettings() const { return hostSettings_; }
    Pushback& link() { return link_; }
    // The real transport, for its byte counts; null on a simulated link.
    const net::EnetTransport* enet() const { return enet_; }

private:
    // Says why, and ends the connection. False for the joiner, whose session is over.
    bool drop(const std::string& why);
    // The host: a joiner that cannot play with this program is told why at once.
    void meet(const net::Presence& theirs);

    Pushback link_;
    net::EnetTransport* enet_;
    bool hosting_;
    net::Presence own_;
    Say say_;
    Say log_;
    bool connected_ = false;
    bool everConnected_ = false;
    bool pendingHello_ = false;
    std::vector<uint8_t> sentLobby_;   // the settings the joiner was last sent
    std::optional<bool> sentWaiting_;  // what the joiner last told the host
    bool joinerWaiting_ = false;
    std::optional<MatchSettings> hostSettings_;
    std::optional<net::SeatSecret> seat_;
};

}  // namespace netplay
