// A match with the other player on another machine. The host goes through its menu as
// usual and starts the match; the joining program shows the sky and sea until the host does.
// From "start!" until the end screen hands back to the menu every keyboard poll on both sides
// goes through the lockstep session and returns the same merged keys, and every frame's state
// is compared with the other side's. When the connection goes, both hold the match for a
// minute while the joiner calls again (MatchPause); when the other program does not come
// back, or the two games go out of step, the match ends on the end screen as if Escape had
// been pressed and each program goes on alone.
//
// The session sees the game only through GameShell, and follows its frames as one of its
// observers; its pieces are the connection and lobby (Connection), the greeting (greet), the
// match's keyboard polls (LockstepPolls), the match journal (MatchJournal), the statistics
// line (MatchReport), what it draws (Screens) and the joiner's way back into a match after a
// restart (SeatReturn).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/Lockstep.h"
#include "engine/net/Rendezvous.h"
#include "engine/net/Transport.h"
#include "game/MatchSettings.h"
#include "game/ShellObserver.h"
#include "game/netplay/Connection.h"
#include "game/netplay/Greet.h"
#include "game/netplay/LockstepPolls.h"
#include "game/netplay/MatchJournal.h"
#include "game/netplay/MatchPause.h"
#include "game/netplay/MatchReport.h"
#include "game/netplay/MatchStream.h"
#include "game/netplay/SeatReturn.h"
#include "game/netplay/Watchers.h"
#include "platform/Platform.h"

class GameShell;

namespace netplay {

class CatchUp;
class LanAnnounce;
class LanPicker;
class MatchFinder;
class SessionKeyboard;

struct Setup {
    bool hosting = false;
    std::unique_ptr<net::Transport> transport;
    net::EnetTransport* enet = nullptr;  // the same transport when it is the real one
    uint16_t port = 0;                   // where a host listens, for its menu line
    std::string version;
    uint64_t packHash = 0;
    net::LockstepConfig config;
    uint32_t handshakeTimeoutMs = 5000;
    // The seed of each match the host starts.
    std::function<uint32_t()> newSeed;
    // Where the one-line summary of each match goes.
    std::function<void(const std::string&)> report;
    // When set, each match's journal is written here (the first match; then to this path
    // with ".2", ".3", ... added): the polls as the game saw them and every frame's state.
    std::string journalPath;
    bool replaceJournals = false;  // a replay already at a journal's path may be replaced
    // With a match server (and the real transport): the host registers a room and shows its
    // code; the joiner, whose transport is unconnected, finds the room under `code`.
    std::optional<net::Endpoint> matchServer;
    std::optional<net::MatchCode> code;
    net::RendezvousTiming rendezvousTiming;
    // The host answers probes from the local network on this port (0: it does not). The
    // joiner with `browse`, whose transport is unconnected, lists the games that answer its
    // probes to `lanTargets` and joins the one picked.
    uint16_t lanPort = 0;
    bool browse = false;
    std::vector<net::Endpoint> lanTargets;
    // A host's links to programs that watch its matches (the real transport's, usually);
    // none: nobody watches.
    net::WatcherLinks* watcherLinks = nullptr;
    // The joiner: where it keeps its seat while a match is played ("": nowhere), and the host
    // as it was given (the --join argument), which a kept seat must name to be taken again.
    // A joiner that finds its seat kept there asks the host for it back (Reseat) and plays
    // the match so far, fast (`catchUp`, not owned; may be null: at the usual pace).
    std::string seatFile;
    std::string joinedAs;
    CatchUp* catchUp = nullptr;
};

class Session final : public ShellObserver {
public:
    enum class Phase {
        Idle,    // menu (host) or waiting for the host (joiner)
        Match,   // in lockstep
        Ending,  // the session broke off; the match is being ended locally
        Alone,   // the joiner after its session ended: a local game from now on
    };

    // Time comes from the machine's clock, which also rests between tries while an input is
    // late.
    Session(Setup setup, platform::Platform& machine);
    // The shell the session is attached to must be gone first, or the session detached.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Wraps the machine's keyboard so that match polls go through the session, and follows
    // `shell`'s frames as its observer.
    void attach(GameShell& shell);
    // The reverse of attach(), so that the session can go while the shell stays. False, and
    // nothing changes, when the machine's keyboard has been wrapped again since.
    bool detach();

    // One keyboard poll: `local` is what this machine's keyboard says (false: the read
    // failed). Fills `state` with what the game sees; false when it has nothing to give.
    bool poll(const uint8_t local[256], bool ok, uint8_t state[256]);

    Phase phase() const { return phase_; }
    bool connected() const { return connection_.connected(); }
    // The last message for the player ("" when none), and the persistent status line.
    const std::string& notice() const { return notice_; }
    std::string statusLine() const;
    const net::Lockstep* lockstep() const { return lockstep_.get(); }
    // The host's watchers that are being sent its matches.
    std::size_t watching() const { return watchers_ != nullptr ? watchers_->watching() : 0; }
    // Matches played to their end or broken off.
    int matchesPlayed() const { return matches_; }
    const std::string& lastSummary() const { return lastSummary_; }
    // The match code ("" without a match server), and the way the connection goes ("direct",
    // "local network", "relay"; "" while unknown).
    std::string matchCode() const;
    std::string path() const;
    // The joiner: the host's menu settings as last heard, while it waits for a match.
    const std::optional<MatchSettings>& hostSettings() const { return connection_.hostSettings(); }

    // ShellObserver: the joiner's waiting screen and its start, the host's start, the
    // status lines, each frame's state, and the connection looked after while frames wait.
    bool menuFrame() override;
    bool startChosen() override;
    void drawOverlay() override;
    void frameEnded() override;
    void idleUntil(uint64_t deadline) override;

private:
    uint64_t now() const;
    void service();
    // The host in a match: its room with the match server is kept, and its way to a player
    // who comes back by the code opened.
    void keepRoom();
    net::Hello greeting() const;
    // How a wait rests until something arrives: on the real transport's socket; none on a
    // simulated link, whose waits sleep on the clock.
    RestOnTraffic restOnTraffic() const;
    void beginMatch(uint32_t seed, bool asHost, const MatchSettings& settings);
    // What poll() gives the game, before it goes into the journal.
    bool answer(const uint8_t local[256], bool ok, uint8_t state[256]);
    void breakOff(const std::string& message);
    void finishMatch();
    // The joiner started again: asks for its seat while the waiting screen shows; false when
    // there is nothing (more) to ask.
    bool reseatFrame();
    void takeSeatAgain();
    void say(const std::string& text);
    // A line for the program's output only: the screen says the same otherwise.
    void log(const std::string& text);

    Setup setup_;
    platform::Platform& machine_;
    Connection connection_;
    SessionKeyboard* keys_ = nullptr;  // owned by the machine's platform once attached
    GameShell* shell_ = nullptr;
    Phase phase_ = Phase::Idle;
    std::unique_ptr<net::Lockstep> lockstep_;
    std::unique_ptr<LockstepPolls> polls_;  // with the lockstep, during a match
    uint32_t frame_ = 0;
    bool escapeDown_ = false;  // the key the broken-off match is ended with
    std::string notice_;
    std::optional<uint64_t> noticeUntilMs_;  // none: not shown yet
    bool waitingScreen_ = false;             // the joiner is past its intro
    bool quitTold_ = false;                  // the other program knows this one closes
    bool leftChosen_ = false;                // the host's menu has its left player set
    std::vector<std::string> addresses_;     // where the host can be reached
    MatchReport report_;
    int matches_ = 0;
    std::string lastSummary_;
    uint64_t lastServiceMs_ = 0;
    std::unique_ptr<MatchJournal> journal_;  // the match being recorded
    std::unique_ptr<MatchFinder> finder_;    // with a match server
    std::unique_ptr<LanAnnounce> announce_;  // the host, found on the local network
    std::unique_ptr<LanPicker> picker_;      // the joiner, until a game is picked
    std::string picked_;                     // the way to a game picked from the list
    std::unique_ptr<Watchers> watchers_;     // a host's watchers, when it takes any
    bool streaming_ = false;                 // polls and frames go to the watchers
    std::optional<net::SeatSecret> seat_;    // the joiner's seat in the match being played
    std::unique_ptr<MatchPause> pause_;      // with the lockstep, during a match
    // The host: the match being played, for a joiner started again, fed where the journal
    // and the watchers are.
    MatchStream record_;
    bool recordable_ = false;  // every poll of this match could be kept
    // The joiner: its seat kept on disk, and after a restart the seat asked for and the match
    // so far played.
    SeatReturn seatReturn_;
};

}  // namespace netplay
