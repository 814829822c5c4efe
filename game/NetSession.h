// A match with the other player on another machine. The host goes through its menu as
// usual and starts the match; the joining program shows the sky and sea until the host does.
// From "start!" until the end screen hands back to the menu every keyboard poll on both sides
// goes through the lockstep session and returns the same merged keys, and every frame's state
// is compared with the other side's. When the connection goes, or the two games go out of
// step, the match ends on the end screen as if Escape had been pressed and each program goes
// on alone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/EnetTransport.h"
#include "engine/net/Lockstep.h"
#include "engine/net/Messages.h"
#include "engine/net/Transport.h"
#include "engine/replay/Journal.h"
#include "platform/Platform.h"

class TForm1;

namespace netplay {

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
};

// The menu's settings as they travel in the host's greeting.
std::vector<uint8_t> encodeSettings(int32_t leftComputer, int32_t rightComputer, int32_t warDays,
                                    int32_t palmTrees);
struct Settings {
    int32_t leftComputer = 0;
    int32_t rightComputer = 0;
    int32_t warDays = 1;
    int32_t palmTrees = 1;
};
// Nothing for bytes that are not settings (wrong size, values out of range).
std::optional<Settings> decodeSettings(const std::vector<uint8_t>& bytes);

// What every network match starts from, on both sides and in its replay: the settings in the
// menu, the game's random numbers seeded, the frame count and the key history from zero, and
// nothing left of an earlier match. The menu starts the match after it.
void prepareMatch(TForm1& form, const Settings& settings, uint32_t seed);

class Session final {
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
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Wraps the machine's keyboard so that match polls go through the session, and hooks the
    // session into `form` (its menu, its frame end, the device's overlay).
    void attach(TForm1& form);

    // One keyboard poll: `local` is what this machine's keyboard says (false: the read
    // failed). Fills `state` with what the game sees; false when it has nothing to give.
    bool poll(const uint8_t local[256], bool ok, uint8_t state[256]);

    Phase phase() const { return phase_; }
    bool connected() const { return connected_; }
    // The last message for the player ("" when none), and the persistent status line.
    const std::string& notice() const { return notice_; }
    std::string statusLine() const;
    const net::Lockstep* lockstep() const { return lockstep_.get(); }
    // Matches played to their end or broken off.
    int matchesPlayed() const { return matches_; }
    const std::string& lastSummary() const { return lastSummary_; }
    // The joiner: the host's menu settings as last heard, while it waits for a match.
    const std::optional<Settings>& hostSettings() const { return hostSettings_; }

private:
    class Keys;
    class Pushback;

    uint64_t now() const;
    void service();
    bool menuFrame();
    bool matchStarting();
    void frameEnded();
    void drawOverlay();
    void beginMatch(uint32_t seed, bool asHost, const std::vector<uint8_t>& settings);
    void openJournal(uint32_t seed, const std::vector<uint8_t>& settings);
    // What poll() gives the game, before it goes into the journal.
    bool answer(const uint8_t local[256], bool ok, uint8_t state[256]);
    void breakOff(const std::string& message);
    void finishMatch();
    void say(const std::string& text);
    void waitForInput();
    void idleUntil(uint64_t deadline);
    void sendLobby();
    void drawHostSettings();
    void dropMalformed(const std::string& why);

    Setup setup_;
    platform::Platform& machine_;
    std::unique_ptr<Pushback> link_;
    Keys* keys_ = nullptr;  // owned by the machine's platform once attached
    TForm1* form_ = nullptr;
    bool pendingHello_ = false;
    Phase phase_ = Phase::Idle;
    bool connected_ = false;
    bool everConnected_ = false;
    std::unique_ptr<net::Lockstep> lockstep_;
    uint32_t frame_ = 0;
    bool escapeDown_ = false;  // the key the broken-off match is ended with
    std::string notice_;
    uint64_t noticeUntilMs_ = 0;
    std::optional<uint64_t> lastFrameMs_;
    std::vector<uint32_t> frameIntervals_;
    int matches_ = 0;
    std::string lastSummary_;
    uint8_t lastLocal_ = 0;
    std::vector<uint8_t> sentLobby_;  // the settings the joiner was last sent
    std::optional<Settings> hostSettings_;
    uint64_t lastServiceMs_ = 0;
    std::optional<uint64_t> lastPollTicks_;     // the clock's counter at the last match poll
    std::unique_ptr<journal::Writer> journal_;  // the match being recorded
};

}  // namespace netplay
