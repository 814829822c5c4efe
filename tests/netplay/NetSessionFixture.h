// The network session on the headless platform against a scripted other program: one that
// answers the greeting, sends its own input for every poll and the same state for every frame
// (as an identical game would), or that differs, falls silent, drops the connection or sends
// garbage, and one that comes back after a while to take its seat again.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/media/KorInput.h"
#include "engine/net/KeySamples.h"
#include "engine/net/Messages.h"
#include "game/EndScreen.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/MatchSettings.h"
#include "game/netplay/ClockMs.h"
#include "game/netplay/Session.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace sessiontest {

// The other program, as far as the session can tell.
class ScriptedPeer final : public net::Transport {
public:
    void send(std::span<const uint8_t> bytes) override {
        if (gone) {
            return;
        }
        const net::Decoded decoded = net::decode(bytes);
        ASSERT_TRUE(decoded.message.has_value()) << decoded.error;
        const net::Message& message = *decoded.message;
        if (takingMatch) {
            // A joiner started again: the host's record of the match, up to its seat.
            if (const auto* seatGiven = std::get_if<net::Seat>(&message)) {
                takingMatch = false;
                seatsGiven.push_back(seatGiven->secret);
                return;
            }
            if (!std::holds_alternative<net::Refusal>(message)) {
                matchGot.push_back(message);
                return;
            }
            takingMatch = false;  // turned away: read as any refusal below
        }
        if (const auto* hello = std::get_if<net::Hello>(&message)) {
            if (hello->fromHost) {
                hostHello = *hello;
                reply(answer);  // as the joining program does, even when it refuses
            } else {
                joinerHellos.push_back(*hello);
                greeted = false;
            }
        } else if (greeted || (catchingUpUntilMs && clock() < *catchingUpUntilMs &&
                               (std::holds_alternative<net::Inputs>(message) ||
                                std::holds_alternative<net::StateHash>(message)))) {
            // A host that has greeted is out of its match: nothing more of it is answered.
            // A program still playing the match so far answers probes and plays no poll yet.
        } else if (const auto* inputs = std::get_if<net::Inputs>(&message)) {
            ++inputMessages;
            for (uint8_t theirs : inputs->samples) {
                samplesSeen |= theirs;
            }
            // Each poll is answered once: the session sends its latest samples again.
            const uint32_t end = inputs->firstPoll + static_cast<uint32_t>(inputs->samples.size());
            if (!silent && (inputs->match != answeredMatch || end > answeredTo)) {
                const uint32_t from = inputs->match != answeredMatch
                                          ? inputs->firstPoll
                                          : std::max(inputs->firstPoll, answeredTo);
                reply(net::Inputs{from, std::vector<uint8_t>(end - from, sample), inputs->match});
                answeredMatch = inputs->match;
                answeredTo = end;
                greetAfterKeyOnEndScreen(*inputs, from);
            }
        } else if (const auto* seatGiven = std::get_if<net::Seat>(&message)) {
            seat = seatGiven->secret;
        } else if (const auto* rejoin = std::get_if<net::Rejoin>(&message)) {
            rejoins.push_back(*rejoin);
            if (answer.fromHost && refuseRejoin) {
                // A host whose old connection still holds the seat: it refuses this call and
                // lets it go a while later.
                reply(*refuseRejoin);
                refuseRejoin.reset();
                redialsAtRefusal = redials;
                letGoAtMs = clock() + letGoMs;
            } else if (answer.fromHost) {
                if (rejoin->fromStart) {
                    // A host holding the match: what was played so far, then the seat.
                    for (const net::Message& part : matchSoFar) {
                        reply(part);
                    }
                }
                reply(net::Seat{seat});  // the host gives the seat back
            }
        } else if (const auto* state = std::get_if<net::StateHash>(&message)) {
            ++frames;
            hashes.push_back(state->hash);
            states[state->frame] = state->hash;
            if (!silent) {
                const bool differ = differAtFrame && state->frame == *differAtFrame;
                reply(net::StateHash{state->frame, state->hash ^ (differ ? 1u : 0u)});
            }
            if (dropAtFrame && state->frame == *dropAtFrame && !gone) {
                dropAtFrame.reset();
                drop();
                if (awayMs) {
                    backAtMs = clock() + *awayMs;
                }
            }
        } else if (const auto* lobby = std::get_if<net::Lobby>(&message)) {
            lobbies.push_back(*lobby);
        } else if (const auto* presence = std::get_if<net::Presence>(&message)) {
            presences.push_back(*presence);
        } else if (const auto* refusal = std::get_if<net::Refusal>(&message)) {
            refusals.push_back(*refusal);
            if (refusal->reason == net::RefusalReason::NotYourSeat && retryAfterMs) {
                // Turned away with the wrong secret: back later with the right one.
                gone = true;
                comeBackAs.reset();
                backAtMs = clock() + *retryAfterMs;
            }
        } else if (const auto* ping = std::get_if<net::Ping>(&message)) {
            if (!silent) {
                reply(net::Pong{ping->stamp});
            }
        }
    }
    // What goes outside the order is answered as anything else, and counted by kind.
    void sendUnordered(std::span<const uint8_t> bytes) override {
        const net::Decoded decoded = net::decode(bytes);
        ASSERT_TRUE(decoded.message.has_value()) << decoded.error;
        ++unordered[decoded.message->index()];
        send(bytes);
    }
    void flush() override {}
    std::optional<net::TransportEvent> receive() override {
        if (gone && backAtMs && clock() >= *backAtMs) {
            comeBack();
        }
        if (letGoAtMs && clock() >= *letGoAtMs) {
            letGoAtMs.reset();
            redialsAtLetGo = redials;
            drop();
            backAtMs = clock() + letGoMs;
        }
        if (inbox.empty()) {
            return std::nullopt;
        }
        net::TransportEvent event = std::move(inbox.front());
        inbox.pop_front();
        return event;
    }

    // A joining program says at once whether it is past its intro.
    void connect(bool inIntro = false) {
        inbox.push_back({net::TransportEvent::Kind::Connected, {}});
        if (!answer.fromHost) {
            present(!inIntro);
        }
    }
    void present(bool waiting) {
        reply(net::Presence{answer.protocol, answer.version, answer.packHash, waiting});
    }
    void reply(const net::Message& message) {
        inbox.push_back({net::TransportEvent::Kind::Packet, net::encode(message)});
    }
    bool redial() override {
        ++redials;
        return true;
    }
    // The connection drops: what was on its way is lost, and nothing more arrives from here
    // until the peer comes back (at `backAtMs` on `clock`, when set).
    void drop() {
        gone = true;
        inbox.clear();
        inbox.push_back({net::TransportEvent::Kind::Lost, {}});
    }
    // A new connection from the same program: a joiner asks for its seat with `comeBackAs`
    // (the secret it was given, unless the test sets another); a host waits for the joiner's
    // request. Every poll the session sends again is answered again.
    void comeBack() {
        gone = false;
        backAtMs.reset();
        answeredTo = 0;
        inbox.push_back({net::TransportEvent::Kind::Connected, {}});
        if (speakAfterMs) {
            // Connected, and nothing said: the next connection speaks.
            gone = true;
            backAtMs = clock() + *speakAfterMs;
            speakAfterMs.reset();
            return;
        }
        if (!answer.fromHost) {
            const net::Rejoin asking =
                comeBackAs.value_or(net::Rejoin{answeredMatch, seat, comeBackRestarted});
            takingMatch = asking.fromStart;
            if (asking.fromStart) {
                // A program started again has none of the old one's states.
                states.clear();
                if (catchUpMs) {
                    catchingUpUntilMs = clock() + *catchUpMs;
                }
            }
            reply(asking);
        }
    }
    // A host playing the same polls leaves its end screen in the frame that reads the
    // joiner's key, waits there until every key is up, and plays that frame's last poll;
    // then it greets for the next match at once. Its greeting follows its inputs up to that
    // poll, which the joiner has yet to play.
    void greetAfterKeyOnEndScreen(const net::Inputs& inputs, uint32_t answeredFrom) {
        if (!nextGreeting) {
            return;
        }
        for (uint32_t poll = answeredFrom; poll < answeredTo && !lastPoll; ++poll) {
            const uint8_t theirs = inputs.samples[poll - inputs.firstPoll];
            if (!keyPoll) {
                keyPoll = (theirs & net::kActionOther) != 0 ? std::optional(poll) : std::nullopt;
            } else if (theirs == 0 && sample == 0) {
                lastPoll = poll + 1;
            }
        }
        if (lastPoll && answeredTo > *lastPoll) {
            reply(*nextGreeting);
            nextGreeting.reset();
            keyPoll.reset();
            lastPoll.reset();
            greeted = true;
        }
    }

    net::Hello answer;  // the joiner's greeting
    std::optional<net::Hello> hostHello;
    std::vector<net::Hello> joinerHellos;    // the joiner's answers to greetings
    std::optional<net::Hello> nextGreeting;  // the host's, once the joiner leaves its end screen
    std::optional<uint32_t> keyPoll;         // the joiner's key on the end screen, once seen
    std::optional<uint32_t> lastPoll;        // the host's last of the match, once known
    bool greeted = false;                    // the host has greeted; the joiner has not answered
    uint8_t sample = 0;                      // the other player's keys at every poll
    std::optional<uint32_t> differAtFrame;
    std::optional<uint32_t> dropAtFrame;
    bool silent = false;  // alive but never answers again
    bool gone = false;
    int inputMessages = 0;
    uint8_t samplesSeen = 0;  // every bit the session's inputs carried
    uint32_t answeredMatch = 0;
    uint32_t answeredTo = 0;
    int frames = 0;
    std::vector<uint64_t> hashes;  // every frame's state as the session sent it
    std::vector<net::Lobby> lobbies;
    std::vector<net::Presence> presences;
    std::vector<net::Refusal> refusals;
    std::map<std::size_t, int> unordered;  // by the message's index in net::Message
    std::deque<net::TransportEvent> inbox;
    net::SeatSecret seat{};  // as the host handed it out
    std::optional<net::Rejoin> comeBackAs;
    std::vector<net::Rejoin> rejoins;
    bool comeBackRestarted = false;     // the joiner comes back as a program started again
    std::optional<uint64_t> catchUpMs;  // ... and takes this long to play the match so far
    std::optional<uint64_t> catchingUpUntilMs;
    bool takingMatch = false;            // ... and reads the host's record until the seat
    std::vector<net::Message> matchGot;  // that record
    std::vector<net::SeatSecret> seatsGiven;
    std::vector<net::Message> matchSoFar;  // a host's record, sent to a joiner started again
    std::map<uint32_t, uint64_t> states;   // each frame's state, sent once or again
    std::optional<uint64_t> backAtMs;
    std::optional<uint64_t> awayMs;        // after dropAtFrame, back this much later
    std::optional<uint64_t> retryAfterMs;  // after a refused seat, back this much later
    std::optional<uint64_t> speakAfterMs;  // the first return says nothing, the next this later
    std::function<uint64_t()> clock;
    int redials = 0;
    // The host refuses the next call for its seat with this, lets that call go `letGoMs`
    // later and takes the call after that; the redials counted at each step.
    std::optional<net::Refusal> refuseRejoin;
    uint64_t letGoMs = 1500;
    std::optional<uint64_t> letGoAtMs;
    int redialsAtRefusal = -1;
    int redialsAtLetGo = -1;
};

constexpr uint64_t kPack = 0x1234567890ABCDEFULL;
constexpr const char* kVersion = "1.0.0";

class NetSessionTest : public ShellFixture {
protected:
    void start(bool hosting) {
        auto peer = std::make_unique<ScriptedPeer>();
        peer_ = peer.get();
        peer_->answer.fromHost = !hosting;
        peer_->answer.version = kVersion;
        peer_->answer.packHash = kPack;
        netplay::Setup setup;
        setup.hosting = hosting;
        setup.transport = std::move(peer);
        setup.port = 28461;
        setup.version = kVersion;
        setup.packHash = kPack;
        // Each match its own seed, as the program's clock gives: the first is 4242.
        setup.newSeed = [this] { return 4242u + seedsGiven_++; };
        setup.report = [this](const std::string& line) { reports_.push_back(line); };
        if (configure_) {
            configure_(setup);
        }
        peer_->clock = [this] { return netplay::clockMs(*parts_.clock); };
        session_ = std::make_unique<netplay::Session>(std::move(setup), parts_.platform);
        loadWithoutIntro();
        session_->attach(form());
    }
    void TearDown() override {
        form_.reset();  // the form reads the keyboard the session wraps until it goes
        session_.reset();
    }
    // A new program in place of the last one, in the same process: a fresh main form with no
    // session and no keys down; start() gives it its session.
    void freshProgram() {
        form_.reset();
        session_.reset();
        form_ = std::make_unique<TForm1>(parts_.platform);
        keys().releaseAll();
    }

    bool linked(KorBase* object) {
        for (KorBase* node = dx()->children.head; node != nullptr; node = node->nextLink) {
            if (node == object) {
                return true;
            }
        }
        return false;
    }
    bool inMenu() { return linked(form().menu.get()); }
    void chooseStart() {
        for (int i = 0; i < 4; ++i) {
            frameWith({DIK_DOWN});
        }
        frameWith({DIK_RETURN});
    }
    // The first match a host plays with a new program (the first one when none ran before),
    // 200 frames of it: the states its player reported, by frame. `beforeStart` runs just
    // before "start!", where a test readies the player's drop.
    std::map<uint32_t, uint64_t> hostsFirstMatch(const std::function<void()>& beforeStart = {}) {
        if (session_) {
            freshProgram();
            seedsGiven_ = 0;  // the same match again
        }
        start(true);
        peer_->connect();
        frame();
        if (beforeStart) {
            beforeStart();
        }
        chooseStart();
        for (int i = 0; i < 200; ++i) {
            frame();
            if (session_->phase() != netplay::Session::Phase::Match) {
                ADD_FAILURE() << "out of the match at frame " << i << ": " << session_->notice();
                break;
            }
        }
        return peer_->states;
    }
    // Every state of `resumed` equals that frame's state in `whole`.
    static void expectSameStates(const std::map<uint32_t, uint64_t>& whole,
                                 const std::map<uint32_t, uint64_t>& resumed) {
        for (const auto& [frameNumber, hash] : resumed) {
            ASSERT_TRUE(whole.count(frameNumber)) << frameNumber;
            EXPECT_EQ(whole.at(frameNumber), hash) << "frame " << frameNumber;
        }
    }
    // Escape in a match, the end screen, a key: back in the menu.
    void endWithEscape() {
        frameWith({DIK_ESCAPE});
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        frameWith({DIK_SPACE});
        ASSERT_GE(framesUntilMenu(50), 0);
    }
    // Frames until the menu is back, at most `limit`; the frames it took.
    int framesUntilMenu(int limit) {
        for (int n = 1; n <= limit; ++n) {
            frame();
            if (inMenu()) {
                return n;
            }
        }
        return -1;
    }
    // The host's greeting at "start!", from a program like this one.
    static net::Hello hostStarts(uint32_t seed, const std::vector<uint8_t>& settings) {
        net::Hello host;
        host.fromHost = true;
        host.version = kVersion;
        host.packHash = kPack;
        host.seed = seed;
        host.settings = settings;
        return host;
    }
    // Settings as a host sends them: the right side is always the other player, a human.
    static MatchSettings settings(bool leftComputer, int32_t warDays, int32_t palmTrees) {
        MatchSettings s;
        s.leftComputer = leftComputer;
        s.rightComputer = false;
        s.warDays = warDays;
        s.palmTrees = palmTrees;
        return s;
    }
    bool reported(const std::string& part) const {
        for (const std::string& line : reports_) {
            if (line.find(part) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    ScriptedPeer* peer_ = nullptr;
    std::unique_ptr<netplay::Session> session_;
    std::vector<std::string> reports_;
    uint32_t seedsGiven_ = 0;
    std::function<void(netplay::Setup&)> configure_;  // more of the setup, for some tests
};
}  // namespace sessiontest
