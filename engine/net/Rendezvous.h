// Finding the other program through a match server: the client side. The host registers and
// gets a match code to read out; the joiner gives the code; the server tells each the other's
// public and local addresses; both then send small punches from their game socket to those
// addresses until one gets through (the NAT mappings the server saw are the ones that match
// then uses). When nothing has got through after kPunchWindowMs the joiner asks the server to
// relay, and the server carries the two games' datagrams between them from then on.
//
// The server may pair a host's room again while the host plays, with a player in place of
// one it no longer hears: the host then punches towards the new one as towards the first, and
// goes back to the way it had when nothing comes of it.
//
// A host also opens the way to its watchers: it keeps asking the server for as long as it
// hosts, and punches towards (and answers the punches of) each watcher the server pairs it
// with, as it does for its player; a watcher that gets no answer asks for the relay itself.
//
// Poll once a frame (or more often); it never blocks. Once the stage is Direct, Local or
// Relay, the joiner connects its transport to peer() (the other program, or the server for
// the relay) and the host waits for that connection on its own transport. Keep the object
// until the connection stands: it answers the other side's late punches.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/DatagramPort.h"
#include "engine/net/EnetTransport.h"
#include "engine/net/MatchCode.h"
#include "engine/net/RendezvousWire.h"
#include "engine/net/WatcherLinks.h"

namespace net {

struct RendezvousTiming {
    uint32_t resendMs = 250;          // a request without an answer goes again
    uint32_t serverSilenceMs = 4000;  // a request this long unanswered ends it
    uint32_t waitEveryMs = 1000;      // the host's sign of life while its room waits
    uint32_t punchEveryMs = 100;
    // The first punch to the other's public address is short-lived: it opens our router's
    // mapping but dies on the way before it reaches theirs. Had it arrived first, their
    // router would keep a record of it that makes it map their own punches back to us from
    // another port. Full punches follow after openDelayMs, when both mappings stand.
    uint8_t openHops = 2;
    uint32_t openDelayMs = 250;
    uint32_t punchWindowMs = 3000;  // then the relay
    uint32_t giveUpMs = 10000;      // after pairing, with neither a way nor a relay
};

class Rendezvous final {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, never going back

    enum class Stage {
        Contacting,  // asking the server (for a code, or for the code's room)
        Waiting,     // host: the code is known, nobody has joined yet
        Punching,    // paired: opening the way to the other program
        Direct,      // the other program answered at its public address
        Local,       // ... at its address on the local network
        Relay,       // the server carries the datagrams
        Failed,      // error() says why
    };

    // Registers a room on `server`. The handler of `port` is this object's until it goes.
    static std::unique_ptr<Rendezvous> host(DatagramPort& port, const Endpoint& server, Clock clock,
                                            RendezvousTiming timing = {});
    // Asks `server` for the room under `code`.
    static std::unique_ptr<Rendezvous> join(DatagramPort& port, const Endpoint& server,
                                            const MatchCode& code, Clock clock,
                                            RendezvousTiming timing = {});
    // Asks `server` for a watcher's pairing with the room under `code`: as join(), beside the
    // room's player instead of in its place; the connection to peer() is then a watcher's.
    static std::unique_ptr<Rendezvous> watch(DatagramPort& port, const Endpoint& server,
                                             const MatchCode& code, Clock clock,
                                             RendezvousTiming timing = {});
    // Tells the server the room is no longer wanted when it still waits; unhooks the port.
    ~Rendezvous();
    Rendezvous(const Rendezvous&) = delete;
    Rendezvous& operator=(const Rendezvous&) = delete;

    // Reads what arrived on the port and sends what is due.
    void poll();
    // Joiner, Direct or Local: the connection to peer() did not come up after all (a router
    // let punches through but not the match); asks the server for the relay, and the stage
    // goes back to Punching until it is Relay (or Failed). False for the host, or in another
    // stage. The host learns of it from its signs of life, which go on for giveUpMs after its
    // own Direct or Local.
    bool fallBackToRelay();

    Stage stage() const { return stage_; }
    bool connectable() const {
        return stage_ == Stage::Direct || stage_ == Stage::Local || stage_ == Stage::Relay;
    }
    // The room's code ("ABC-DEF"), from Waiting on (host), or the one asked for (joiner).
    std::string code() const;
    // Where the match's connection goes: the other program, or the server for the relay.
    Endpoint peer() const { return peer_; }
    const std::string& error() const { return error_; }
    // Datagrams this side sent and received on the rendezvous (for the tests and the log).
    uint32_t datagramsSent() const { return sent_; }

private:
    Rendezvous(DatagramPort& port, const Endpoint& server, Clock clock, RendezvousTiming timing,
               bool hosting);
    // join() or, `watching`, watch().
    static std::unique_ptr<Rendezvous> seek(DatagramPort& port, const Endpoint& server,
                                            const MatchCode& code, Clock clock,
                                            RendezvousTiming timing, bool watching);
    bool onDatagram(const Endpoint& from, std::span<const uint8_t> bytes);
    void onServer(const wire::Message& message);
    void onPeer(const Endpoint& from, const wire::Message& message);
    void reached(const Endpoint& where);
    // Host: a watcher's pairing, from the server.
    void addWatcher(const wire::Paired& paired);
    void punchWatchers(uint64_t now);
    // Host: its sign of life, which also brings its watchers' pairings.
    void keepRoom(uint64_t now);
    void sendServer(const wire::Message& message);
    void sendTo(const Endpoint& to, const wire::Message& message, uint8_t hops = 0);
    void sendRequest();
    void fail(std::string why);
    void enter(Stage stage);

    DatagramPort& port_;
    Endpoint server_;
    Clock clock_;
    RendezvousTiming timing_;
    bool hosting_;
    bool watching_ = false;
    Stage stage_ = Stage::Contacting;
    std::string error_;

    Endpoint local_;
    uint64_t nonce_ = 0;
    uint64_t cookie_ = 0;
    bool haveCookie_ = false;
    MatchCode code_{};
    bool haveCode_ = false;
    uint64_t token_ = 0;  // the room's or match's proof towards the server
    uint64_t matchId_ = 0;
    std::vector<Endpoint> candidates_;  // where the other program may be
    Endpoint peerLocal_;
    Endpoint peer_;
    bool relayAsked_ = false;
    // Host, paired again: the stage and peer it had, until the new way is found.
    std::optional<Stage> settled_;
    Endpoint settledPeer_;
    bool roomGone_ = false;  // host: the server no longer knows the room
    // Host: the watchers being punched towards, oldest first.
    struct WatcherWay {
        uint64_t matchId = 0;
        std::vector<Endpoint> candidates;
        uint64_t since = 0;
    };
    std::vector<WatcherWay> watcherWays_;
    uint64_t lastWatcherPunch_ = 0;

    uint64_t stageSince_ = 0;
    uint64_t lastSent_ = 0;  // the last request to the server
    uint64_t lastPunch_ = 0;
    uint64_t lastAnswer_ = 0;    // the server's last answer
    uint64_t requestSince_ = 0;  // the unanswered request's first sending
    uint32_t sent_ = 0;
};

// "direct", "local network" or "relay" for a connectable stage; "" otherwise.
std::string_view pathName(Rendezvous::Stage stage);

// The match server to use: `option` (HOST or HOST:PORT, from the command line) when given,
// else the environment's CORVANA_SERVER, else the build's setting (empty unless the build
// named one). Nothing when none is set; an error when the one set cannot be read.
std::optional<Address> chooseMatchServer(std::string_view option, std::string& error);

}  // namespace net
