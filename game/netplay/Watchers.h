// The host's side of watching: the programs that watch its matches, and what of the match
// they are sent. Each match is kept as it is played (its greeting, every merged poll as the
// two samples and every frame's state) for as long as a watcher still reads it; a watcher is
// sent it from the start, as fast as it takes it in but never more than kWindowMessages
// ahead of its receipts, then live. Nothing a watcher does reaches the player's link or the
// lockstep: a watcher that stalls only stops being sent to, one that goes is forgotten.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/Messages.h"
#include "engine/net/WatcherLinks.h"
#include "game/MatchSettings.h"

namespace netplay {

class Watchers final {
public:
    using Say = std::function<void(const std::string&)>;
    using Clock = std::function<uint64_t()>;  // milliseconds

    // Messages in flight to one watcher, unreceipted, at most.
    static constexpr uint32_t kWindowMessages = 256;
    // A watcher that has not said who it is this long after connecting is dropped.
    static constexpr uint32_t kIntroductionMs = 5000;

    // `links` (not owned) must outlive this. `own` is this host's protocol, version and pack,
    // which a watcher's are checked against. Lines for the host's output go to `log`.
    Watchers(net::WatcherLinks& links, net::Presence own, Clock now, Say log);

    // Takes what the watchers sent: introductions, receipts, departures.
    void service();
    // A match begins: from now on every poll and frame belong to it.
    void matchStarted(uint32_t seed, const MatchSettings& settings);
    // One poll of the match as the game got it (a merged key state).
    void poll(const uint8_t state[256]);
    // One frame's state hash.
    void frame(uint64_t hash);
    // The match is over (the menu is back): watchers are sent its end after its last frame.
    void matchEnded();
    // Sends each watcher what it has not been sent yet, as far as its window allows.
    void send();

    // Watchers that have introduced themselves and are being sent matches.
    std::size_t watching() const;

private:
    struct Record {
        net::Hello start;
        std::vector<uint8_t> left;
        std::vector<uint8_t> right;
        std::vector<uint64_t> hashes;
        bool ended = false;
    };
    struct Watcher {
        uint32_t id = 0;
        uint64_t connectedMs = 0;
        bool introduced = false;
        std::shared_ptr<const Record> record;  // the match it is being sent, if any
        bool startSent = false;
        std::size_t pollsSent = 0;
        std::size_t hashesSent = 0;
        uint32_t sent = 0;      // messages sent since it connected
        uint32_t received = 0;  // of those, what it has receipted
    };

    void handle(const net::WatcherEvent& event);
    void introduce(Watcher& watcher, const net::Presence& theirs);
    void drop(uint32_t id, const std::string& why);
    // False when there was nothing to send (or no room in its window).
    bool sendNext(Watcher& watcher);
    void sendMessage(Watcher& watcher, const net::Message& message);

    net::WatcherLinks& links_;
    net::Presence own_;
    Clock now_;
    Say log_;
    std::vector<Watcher> watchers_;
    std::shared_ptr<Record> current_;   // the match being played, if any
    std::weak_ptr<const Record> last_;  // the one before, while a watcher still reads it
};

}  // namespace netplay
