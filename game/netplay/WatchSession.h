// A program that watches another's matches: it connects to the host as a watcher, is sent
// each match's seed and settings and every merged poll so far, plays them as the players'
// programs did, and checks every frame's state against the host's. Behind the players it
// catches up without sound, drawing now and then (CatchUp); level with them it plays each
// poll once kLivePolls more have arrived, a buffer of about a third of a second that absorbs
// the host's jitter. Its own keys do nothing but Escape, which leaves. Between matches it
// shows the waiting screen, as a joiner does.
//
// It sees the game only through GameShell and follows its frames as a ShellObserver, as the
// players' session does.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/MatchCode.h"
#include "engine/net/Messages.h"
#include "engine/net/Rendezvous.h"
#include "engine/net/Transport.h"
#include "game/MatchSettings.h"
#include "game/ShellObserver.h"
#include "game/netplay/MatchJournal.h"
#include "platform/Platform.h"

class GameShell;

namespace netplay {

class CatchUp;
class MatchFinder;
class SessionKeyboard;

struct WatchSetup {
    // Connected as a watcher; or, with a match server and a code, the real one unconnected:
    // the host is found through the server first.
    std::unique_ptr<net::Transport> transport;
    net::EnetTransport* enet = nullptr;  // the same transport when it is the real one
    std::string version;
    uint64_t packHash = 0;
    // Where the lines for the program's output go.
    std::function<void(const std::string&)> report;
    // As Setup's: each match watched is written here (then ".2", ".3", ...).
    std::string journalPath;
    bool replaceJournals = false;
    // A poll that waits this long for the host ends the watching.
    uint32_t silenceLimitMs = 10000;
    // Runs the game fast while behind (not owned; may be null: never fast).
    CatchUp* catchUp = nullptr;
    std::optional<net::Endpoint> matchServer;
    std::optional<net::MatchCode> code;
    net::RendezvousTiming rendezvousTiming;
    // Between matches Escape stops watching and the game's own menu comes back (the network
    // screen's watching); unset, it asks whether to exit, as the program's only way out.
    bool escapeLeaves = false;
};

class WatchSession final : public ShellObserver {
public:
    enum class Phase {
        Idle,    // waiting for the host's next match
        Match,   // playing the host's polls
        Ending,  // the watching broke off; the match is being ended locally
        Alone,   // no host any more: a local game from now on
    };

    // Polls played once this many more have arrived, while level with the players.
    static constexpr std::size_t kLivePolls = 8;
    // Behind by more than this, the game runs fast until level again.
    static constexpr std::size_t kBehindPolls = 40;
    // What the watcher keeps of matches not yet played, at most.
    static constexpr std::size_t kMaxBufferedPolls = std::size_t{1} << 22;
    // A receipt goes to the host after this many of its messages.
    static constexpr uint32_t kReceiptEvery = 16;

    WatchSession(WatchSetup setup, platform::Platform& machine);
    ~WatchSession() override;
    WatchSession(const WatchSession&) = delete;
    WatchSession& operator=(const WatchSession&) = delete;

    // Wraps the machine's keyboard so that match polls come from the host, and follows
    // `shell`'s frames as its observer.
    void attach(GameShell& shell);
    // The reverse of attach(), so that the watching can go while the shell stays. False, and
    // nothing changes, when the machine's keyboard has been wrapped again since.
    bool detach();
    bool poll(const uint8_t local[256], bool ok, uint8_t state[256]);

    Phase phase() const { return phase_; }
    bool connected() const { return connected_; }
    bool catchingUp() const { return catchingUp_; }
    const std::string& notice() const { return notice_; }
    // Matches watched to their end or broken off, and frames checked against the host's.
    int matchesWatched() const { return matches_; }
    uint64_t framesChecked() const { return framesChecked_; }
    // How the last match watched went, in frames and frames checked ("" before the first).
    const std::string& lastSummary() const { return lastSummary_; }
    // The frame this program first went out of step with the players, if it did.
    std::optional<uint32_t> outOfStepFrame() const { return outOfStepFrame_; }

    bool menuFrame() override;
    void drawOverlay() override;
    void frameEnded() override;
    void idleUntil(uint64_t deadline) override;

private:
    // One match as it comes from the host.
    struct Incoming {
        net::Hello start;
        MatchSettings settings;
        std::vector<uint8_t> left;
        std::vector<uint8_t> right;
        std::vector<uint64_t> hashes;
        bool ended = false;
    };

    uint64_t now() const;
    void service();
    // False when the host sent what a host never sends; the watching is over.
    bool take(const net::Message& message);
    std::size_t buffered() const;
    bool answer(const uint8_t local[256], bool ok, uint8_t state[256]);
    // Waits for the next poll; false when the watching broke off meanwhile.
    bool waitForPoll();
    void compareHashes();
    void breakOff(const std::string& message);
    void lose(const std::string& message);
    void finishMatch();
    void setCatchingUp(bool fast);
    void say(const std::string& text);
    void log(const std::string& text);

    WatchSetup setup_;
    platform::Platform& machine_;
    SessionKeyboard* keys_ = nullptr;  // owned by the machine's platform once attached
    GameShell* shell_ = nullptr;
    Phase phase_ = Phase::Idle;
    bool connected_ = false;
    bool everConnected_ = false;
    std::deque<Incoming> incoming_;  // the front is the match being played
    uint32_t received_ = 0;          // the host's messages taken in
    uint32_t receipted_ = 0;
    uint64_t lastHeardMs_ = 0;
    std::size_t nextPoll_ = 0;
    uint32_t frame_ = 0;
    std::deque<uint64_t> ownHashes_;  // frames nextCompare_, ... not yet compared
    uint32_t nextCompare_ = 0;
    uint64_t framesChecked_ = 0;
    std::optional<uint32_t> outOfStepFrame_;
    bool catchingUp_ = false;
    uint64_t catchUpFromMs_ = 0;
    uint32_t catchUpFromFrame_ = 0;
    uint64_t lastServiceMs_ = 0;
    bool escapeDown_ = false;
    bool escapeWasUp_ = false;  // this program's Escape has been up since the match began
    std::string notice_;
    std::optional<uint64_t> noticeUntilMs_;
    int matches_ = 0;
    std::string lastSummary_;
    std::unique_ptr<MatchJournal> journal_;
    std::unique_ptr<MatchFinder> finder_;  // with a match server and a code
    std::string finderError_;
};

}  // namespace netplay
