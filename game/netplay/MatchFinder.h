// Finding the other program through a match server, for a session on a real socket. The host
// registers a room and reads its code out; the joiner asks for the code's room and connects
// its socket where the rendezvous found the host (turning to the relay when a way that
// punches let through does not carry the connection after all). A host whose player has left
// registers a new room, as it listens again on its port without a server; while its match
// holds the player's seat it keeps the room, whose code brings the player back. A watcher
// finds the host as a joiner does, for a watcher's pairing, and connects as a watcher.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/net/EnetTransport.h"
#include "engine/net/Rendezvous.h"

namespace netplay {

class MatchFinder final {
public:
    using Clock = std::function<uint64_t()>;  // milliseconds, never going back
    using Say = std::function<void(const std::string&)>;

    // `transport` (not owned) must outlive this. A joiner's transport is unconnected; `code`
    // is the room to join (none: this is the host), to watch with `watching`. Lines for the
    // player go to `say`, those the screen shows otherwise only to `log`.
    MatchFinder(net::EnetTransport& transport, const net::Endpoint& server,
                std::optional<net::MatchCode> code, Clock clock, Say say, Say log,
                net::RendezvousTiming timing = {}, bool watching = false);
    ~MatchFinder();
    MatchFinder(const MatchFinder&) = delete;
    MatchFinder& operator=(const MatchFinder&) = delete;

    // Looks after the rendezvous; `connected` is whether the match's connection stands (for
    // the host: or its match holds the seat for the player who left). False when the
    // joiner's search has failed (the reason said): its session is over.
    bool poll(bool connected);
    // The joiner taking its seat again: for `ms` from now a refusal is not the end (the
    // server may still hear the program that went down), the room is asked for again.
    void keepTrying(uint64_t ms);

    // The room's code ("ABC-DEF"); "" while the host has none, or after its search failed.
    std::string code() const;
    // "direct", "local network" or "relay" once the way is known; "" before.
    std::string path() const;
    // The host's room could not be had: it offers its port alone.
    bool failed() const { return failed_; }

private:
    void open();

    net::EnetTransport& transport_;
    net::Endpoint server_;
    std::optional<net::MatchCode> code_;
    Clock clock_;
    Say say_;
    Say log_;
    net::RendezvousTiming timing_;
    bool watching_;
    std::unique_ptr<net::Rendezvous> rendezvous_;
    bool failed_ = false;
    bool codeTold_ = false;
    bool wasConnected_ = false;
    std::optional<uint64_t> connectingSince_;  // the joiner's connect() to the way found
    uint64_t tryUntil_ = 0;                    // see keepTrying()
    std::optional<uint64_t> retryAt_;          // the joiner's search is opened again then
};

}  // namespace netplay
