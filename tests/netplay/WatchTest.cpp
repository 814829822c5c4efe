// Watching a network match: the host keeps each match as it is played and sends it to its
// watchers from the start, within a window of receipts; a watcher plays what it is sent,
// checks every frame against the host's states and writes the same journal as the host.
// The host plays against an answering other program on the headless platform; what it sends
// its watchers is then played by a watcher on a fresh form of the same process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/media/KorInput.h"
#include "engine/net/KeySamples.h"
#include "engine/net/Messages.h"
#include "engine/net/WatcherLinks.h"
#include "game/GameController.h"
#include "game/MMenu.h"
#include "game/netplay/NetworkScreen.h"
#include "game/netplay/Session.h"
#include "game/netplay/WatchSession.h"
#include "game/netplay/Watchers.h"
#include "platform/KeyCodes.h"
#include "tests/game/ShellFixture.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t kPack = 0x1234567890ABCDEFULL;
constexpr const char* kVersion = "1.0.0";

net::Message decoded(const std::vector<uint8_t>& bytes) {
    const net::Decoded d = net::decode(bytes);
    EXPECT_TRUE(d.message.has_value()) << d.error;
    return d.message.value_or(net::Message{});
}

// The other player's program, as the host sees it: waiting, agreeing, holding no key and
// playing the same states.
class AnsweringPeer final : public net::Transport {
public:
    void send(std::span<const uint8_t> bytes) override {
        const net::Message message = decoded({bytes.begin(), bytes.end()});
        if (const auto* hello = std::get_if<net::Hello>(&message)) {
            net::Hello mine;
            mine.version = kVersion;
            mine.packHash = kPack;
            reply(mine);
            match = hello->seed;
        } else if (const auto* inputs = std::get_if<net::Inputs>(&message)) {
            const uint32_t end = inputs->firstPoll + static_cast<uint32_t>(inputs->samples.size());
            if (end > answeredTo) {
                reply(net::Inputs{answeredTo, std::vector<uint8_t>(end - answeredTo, 0),
                                  inputs->match});
                answeredTo = end;
            }
        } else if (const auto* state = std::get_if<net::StateHash>(&message)) {
            reply(*state);
        } else if (const auto* ping = std::get_if<net::Ping>(&message)) {
            reply(net::Pong{ping->stamp});
        }
    }
    void sendUnordered(std::span<const uint8_t> bytes) override { send(bytes); }
    void flush() override {}
    std::optional<net::TransportEvent> receive() override {
        if (inbox.empty()) {
            return std::nullopt;
        }
        net::TransportEvent event = std::move(inbox.front());
        inbox.pop_front();
        return event;
    }
    void connect() {
        inbox.push_back({net::TransportEvent::Kind::Connected, {}});
        reply(net::Presence{net::kProtocolVersion, kVersion, kPack, true});
    }
    void reply(const net::Message& message) {
        inbox.push_back({net::TransportEvent::Kind::Packet, net::encode(message)});
    }

    uint32_t match = 0;
    uint32_t answeredTo = 0;
    std::deque<net::TransportEvent> inbox;
};

// The host's watchers, as the host sees them: what each was sent, and what they say.
class FakeWatcherLinks final : public net::WatcherLinks {
public:
    void sendToWatcher(uint32_t watcher, std::span<const uint8_t> bytes) override {
        if (!dropped.contains(watcher)) {
            sent[watcher].emplace_back(bytes.begin(), bytes.end());
        }
    }
    void flushWatchers() override {}
    std::optional<net::WatcherEvent> receiveFromWatcher() override {
        if (inbox.empty()) {
            return std::nullopt;
        }
        net::WatcherEvent event = std::move(inbox.front());
        inbox.pop_front();
        return event;
    }
    void dropWatcher(uint32_t watcher) override { dropped.insert(watcher); }

    void connect(uint32_t watcher, uint64_t pack = kPack) {
        inbox.push_back({net::WatcherEvent::Kind::Connected, watcher, {}});
        say(watcher, net::Presence{net::kProtocolVersion, kVersion, pack, true});
    }
    void say(uint32_t watcher, const net::Message& message) {
        inbox.push_back({net::WatcherEvent::Kind::Packet, watcher, net::encode(message)});
    }
    // Receipts everything the watcher was sent so far.
    void receipt(uint32_t watcher) {
        say(watcher, net::WatchAck{static_cast<uint32_t>(sent[watcher].size())});
    }

    std::map<uint32_t, std::vector<std::vector<uint8_t>>> sent;
    std::set<uint32_t> dropped;
    std::deque<net::WatcherEvent> inbox;
};

// The host as a watcher sees it: a connection, then the stream the host sent.
class StreamHost final : public net::Transport {
public:
    void send(std::span<const uint8_t> bytes) override {
        said.push_back(decoded({bytes.begin(), bytes.end()}));
    }
    void sendUnordered(std::span<const uint8_t> bytes) override { send(bytes); }
    void flush() override {}
    std::optional<net::TransportEvent> receive() override {
        if (inbox.empty()) {
            return std::nullopt;
        }
        net::TransportEvent event = std::move(inbox.front());
        inbox.pop_front();
        return event;
    }
    void deliver(const std::vector<std::vector<uint8_t>>& stream) {
        for (const std::vector<uint8_t>& bytes : stream) {
            inbox.push_back({net::TransportEvent::Kind::Packet, bytes});
        }
    }
    std::vector<net::Message> said;
    std::deque<net::TransportEvent> inbox;
};

// A watcher's stream as what it says, whatever the runs it came in: the greeting, the polls,
// the states, and whether it ended.
struct Flat {
    std::vector<net::Hello> starts;
    std::vector<uint8_t> left;
    std::vector<uint8_t> right;
    std::vector<uint64_t> hashes;
    int ends = 0;
    bool operator==(const Flat&) const = default;
};

Flat flatten(const std::vector<std::vector<uint8_t>>& stream) {
    Flat flat;
    for (const std::vector<uint8_t>& bytes : stream) {
        const net::Message message = decoded(bytes);
        if (const auto* hello = std::get_if<net::Hello>(&message)) {
            flat.starts.push_back(*hello);
        } else if (const auto* polls = std::get_if<net::PollRun>(&message)) {
            EXPECT_EQ(polls->firstPoll, flat.left.size());
            flat.left.insert(flat.left.end(), polls->left.begin(), polls->left.end());
            flat.right.insert(flat.right.end(), polls->right.begin(), polls->right.end());
        } else if (const auto* hashes = std::get_if<net::HashRun>(&message)) {
            EXPECT_EQ(hashes->firstFrame, flat.hashes.size());
            flat.hashes.insert(flat.hashes.end(), hashes->hashes.begin(), hashes->hashes.end());
        } else if (std::holds_alternative<net::Goodbye>(message)) {
            ++flat.ends;
        }
    }
    return flat;
}

std::vector<uint8_t> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WatchTest : public ShellFixture {
protected:
    WatchTest()
        : folder_(fs::temp_directory_path() / ("corvana-watch-test-" + std::to_string(getpid()))) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    ~WatchTest() override { fs::remove_all(folder_); }
    void TearDown() override {
        form_.reset();
        screen_.reset();
        host_.reset();
        watcher_.reset();
    }

    void startHost() {
        auto peer = std::make_unique<AnsweringPeer>();
        peer_ = peer.get();
        netplay::Setup setup;
        setup.hosting = true;
        setup.transport = std::move(peer);
        setup.version = kVersion;
        setup.packHash = kPack;
        setup.newSeed = [] { return 777u; };
        setup.journalPath = (folder_ / "host.journal").string();
        setup.watcherLinks = &links_;
        setup.report = [this](const std::string& line) { reports_.push_back(line); };
        host_ = std::make_unique<netplay::Session>(std::move(setup), parts_.platform);
        loadWithoutIntro();
        host_->attach(form());
    }
    // The watching of what `stream` holds, on a fresh game.
    std::unique_ptr<netplay::WatchSession> streamWatcher(
        const std::vector<std::vector<uint8_t>>& stream) {
        form_.reset();
        host_.reset();
        form_ = std::make_unique<TForm1>(parts_.platform);
        auto host = std::make_unique<StreamHost>();
        stream_ = host.get();
        stream_->inbox.push_back({net::TransportEvent::Kind::Connected, {}});
        stream_->deliver(stream);
        netplay::WatchSetup setup;
        setup.transport = std::move(host);
        setup.version = kVersion;
        setup.packHash = kPack;
        setup.journalPath = (folder_ / "watcher.journal").string();
        setup.report = [this](const std::string& line) { reports_.push_back(line); };
        setup.escapeLeaves = true;
        return std::make_unique<netplay::WatchSession>(std::move(setup), parts_.platform);
    }
    // A fresh game in the same process, watching what `stream` holds.
    void startWatcher(const std::vector<std::vector<uint8_t>>& stream) {
        watcher_ = streamWatcher(stream);
        loadWithoutIntro();
        watcher_->attach(form());
    }

    // A frame whose own poll finds `codes` newly down.
    void keyFrame(const std::vector<uint8_t>& codes) {
        keys().queue({codes, {}});
        frame();
    }
    bool inMenu() {
        for (KorBase* node = dx()->children.head; node != nullptr; node = node->nextLink) {
            if (node == form().menu.get()) {
                return true;
            }
        }
        return false;
    }
    // The host plays a short match to its end screen and back to the menu; a watcher that is
    // there from the start is 1, one that comes `lateAt` frames in is 2.
    void playHostMatch(int lateAt) {
        startHost();
        peer_->connect();
        links_.connect(1);
        frame();
        for (int i = 0; i < 4; ++i) {
            frameWith({DIK_DOWN});
        }
        frameWith({DIK_RETURN});
        ASSERT_EQ(host_->phase(), netplay::Session::Phase::Match);
        for (int i = 0; i < 120; ++i) {
            if (i == lateAt) {
                links_.connect(2);
            }
            if (i % 20 == 0) {
                links_.receipt(1);
                links_.receipt(2);
            }
            frame();
        }
        // Keys the game's own polls read: a watcher's game polls exactly as often.
        keyFrame({DIK_ESCAPE});
        for (int i = 0; i < 30; ++i) {
            frame();
        }
        keyFrame({DIK_SPACE});
        for (int i = 0; i < 100 && !inMenu(); ++i) {
            frame();
        }
        ASSERT_TRUE(inMenu());
        ASSERT_EQ(host_->matchesPlayed(), 1);
        // Back in the menu, the rest goes out as the watchers receipt it.
        for (int i = 0; i < 20; ++i) {
            links_.receipt(1);
            links_.receipt(2);
            frame();
        }
        EXPECT_EQ(host_->watching(), lateAt >= 0 ? 2u : 1u);
    }
    // Frames until the watcher has watched `matches` and is back in its menu, at most 2000.
    bool watchUntil(int matches) {
        for (int i = 0; i < 2000; ++i) {
            frame();
            if (watcher_->matchesWatched() >= matches && inMenu()) {
                return true;
            }
        }
        return false;
    }

    fs::path folder_;
    FakeWatcherLinks links_;
    AnsweringPeer* peer_ = nullptr;
    StreamHost* stream_ = nullptr;
    std::unique_ptr<netplay::Session> host_;
    std::unique_ptr<netplay::WatchSession> watcher_;
    std::unique_ptr<netplay::NetworkScreen> screen_;
    std::vector<std::string> reports_;
};

TEST_F(WatchTest, WatchersFromTheStartAndFromMidMatchAreSentTheWholeMatch) {
    playHostMatch(60);
    const Flat early = flatten(links_.sent[1]);
    ASSERT_EQ(early.starts.size(), 1u);
    EXPECT_EQ(early.starts[0].seed, 777u);
    EXPECT_GT(early.left.size(), 150u);
    EXPECT_GE(early.left.size(), early.hashes.size());
    EXPECT_EQ(early.ends, 1);
    EXPECT_EQ(decoded(links_.sent[1].back()),
              net::Message(net::Goodbye{net::GoodbyeReason::MatchOver}));
    // The one that came late was sent the same, from the greeting on, in longer runs.
    EXPECT_EQ(flatten(links_.sent[2]), early);
    EXPECT_LT(links_.sent[2].size(), links_.sent[1].size());
}

TEST_F(WatchTest, AWatcherCatchesUpChecksEveryFrameAndWritesTheHostsJournal) {
    playHostMatch(60);
    const std::vector<std::vector<uint8_t>> stream = links_.sent[1];
    startWatcher(stream);
    ASSERT_TRUE(watchUntil(1)) << watcher_->notice();
    EXPECT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Idle);
    EXPECT_FALSE(watcher_->outOfStepFrame().has_value());
    std::size_t hostFrames = 0;
    for (const std::vector<uint8_t>& bytes : stream) {
        const net::Message message = decoded(bytes);
        if (const auto* run = std::get_if<net::HashRun>(&message)) {
            hostFrames += run->hashes.size();
        }
    }
    EXPECT_GT(hostFrames, 150u);
    EXPECT_EQ(watcher_->framesChecked(), hostFrames);
    const std::vector<uint8_t> hostJournal = fileBytes(folder_ / "host.journal");
    ASSERT_FALSE(hostJournal.empty());
    EXPECT_EQ(fileBytes(folder_ / "watcher.journal"), hostJournal);
    // It said who it is, then receipted what it took in.
    ASSERT_FALSE(stream_->said.empty());
    EXPECT_TRUE(std::holds_alternative<net::Presence>(stream_->said.front()));
    ASSERT_TRUE(std::holds_alternative<net::WatchAck>(stream_->said.back()));
    EXPECT_GT(std::get<net::WatchAck>(stream_->said.back()).received, stream.size() - 16);
}

// The same watching, started from the network screen with Tab: the screen then says how the
// match went, and Escape between matches gives the player the menu back.
TEST_F(WatchTest, AWatchingFromTheNetworkScreenSaysTheMatchWasCheckedInStep) {
    playHostMatch(-1);
    const std::vector<std::vector<uint8_t>> stream = links_.sent[1];
    std::unique_ptr<netplay::WatchSession> made = streamWatcher(stream);
    screen_ = std::make_unique<netplay::NetworkScreen>(
        [](const netplay::NetworkScreen::Request& /*request*/, std::string& /*error*/) {
            return std::unique_ptr<netplay::Session>();
        },
        [&made](const std::string& /*target*/, std::string& /*error*/) { return std::move(made); },
        netplay::NetworkScreen::Search(), [] { return uint64_t{0}; });
    netplay::NetworkScreen& screen = *screen_;
    loadWithoutIntro();
    screen.attach(form());
    frame();
    frameWith({DIK_F1});
    frameWith({DIK_DOWN});
    frameWith({DIK_H});
    frameWith({DIK_TAB});
    ASSERT_NE(screen.watching(), nullptr);
    bool watched = false;
    for (int i = 0; i < 2000 && !watched; ++i) {
        frame();
        watched = screen.watching()->matchesWatched() == 1 && inMenu();
    }
    ASSERT_TRUE(watched) << screen.watching()->notice();
    const std::string summary = screen.watching()->lastSummary();
    EXPECT_GT(screen.watching()->framesChecked(), 150U);
    EXPECT_TRUE(summary.ends_with(", " + std::to_string(screen.watching()->framesChecked()) +
                                  " checked in step with the players"))
        << summary;
    EXPECT_EQ(reports_.back(), summary);
    frameWith({DIK_F1});
    EXPECT_EQ(screen.lines(), (std::vector<std::string>{"watching h", "connected", summary}));
    frameWith({DIK_ESCAPE});
    frameWith({DIK_ESCAPE});
    frame();
    EXPECT_TRUE(inMenu());
    EXPECT_FALSE(form().quitChosen());
    frameWith({DIK_F1});
    EXPECT_EQ(screen.watching(), nullptr);
    EXPECT_EQ(screen.lines(), (std::vector<std::string>{"> host a match", "  join: h", summary,
                                                        "you have stopped watching"}));
}

TEST_F(WatchTest, AWatcherThatGoesOutOfStepSaysSoAndEndsTheMatch) {
    playHostMatch(-1);
    std::vector<std::vector<uint8_t>> stream = links_.sent[1];
    // One state of the host's, some way in, differs from what the watcher plays.
    constexpr uint32_t kChanged = 64;
    for (std::vector<uint8_t>& bytes : stream) {
        const net::Message message = decoded(bytes);
        const auto* run = std::get_if<net::HashRun>(&message);
        if (run != nullptr && run->firstFrame <= kChanged &&
            kChanged - run->firstFrame < run->hashes.size()) {
            net::HashRun changed = *run;
            changed.hashes[kChanged - run->firstFrame] ^= 1;
            bytes = net::encode(changed);
        }
    }
    startWatcher(stream);
    ASSERT_TRUE(watchUntil(1));
    ASSERT_TRUE(watcher_->outOfStepFrame().has_value());
    EXPECT_EQ(*watcher_->outOfStepFrame(), kChanged);
    EXPECT_NE(watcher_->notice().find("out of step"), std::string::npos);
    EXPECT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Alone);
}

TEST_F(WatchTest, EscapeIsTheWatchersOnlyKeyAndLeaves) {
    playHostMatch(-1);
    std::vector<std::vector<uint8_t>> stream = links_.sent[1];
    stream.pop_back();  // the match has not ended: the watcher is live
    startWatcher(stream);
    for (int i = 0; i < 400 && watcher_->phase() != netplay::WatchSession::Phase::Match; ++i) {
        frame();
    }
    ASSERT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Match);
    // Its own keys do nothing to the match...
    frameWith({DIK_DOWN, DIK_LEFT, DIK_RETURN});
    EXPECT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Match);
    // ...but Escape ends the watching, and the game goes back to a menu of its own.
    frameWith({DIK_ESCAPE});
    EXPECT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Ending);
    ASSERT_TRUE(watchUntil(1));
    EXPECT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Alone);
}

TEST_F(WatchTest, AWatcherThatStallsOrGoesChangesNothingForThePlayers) {
    startHost();
    peer_->connect();
    links_.connect(1);  // never receipts anything
    links_.connect(2);  // goes mid-match
    frame();
    for (int i = 0; i < 4; ++i) {
        frameWith({DIK_DOWN});
    }
    frameWith({DIK_RETURN});
    ASSERT_EQ(host_->phase(), netplay::Session::Phase::Match);
    for (int i = 0; i < 400; ++i) {
        if (i == 100) {
            links_.inbox.push_back({net::WatcherEvent::Kind::Lost, 2, {}});
        }
        frame();
        ASSERT_EQ(host_->phase(), netplay::Session::Phase::Match) << i;
    }
    EXPECT_EQ(host_->watching(), 1u);
    EXPECT_EQ(links_.sent[1].size(), netplay::Watchers::kWindowMessages);
    EXPECT_EQ(host_->lockstep()->stats().stalls, 0u);
    EXPECT_GE(host_->lockstep()->stats().frames, 400u);
}

// A host that goes, or sends what a host never would, ends the watching: the match ends
// where it is, and the watcher's own menu comes back.
TEST_F(WatchTest, AHostThatGoesOrMisbehavesEndsTheWatching) {
    playHostMatch(-1);
    const std::vector<std::vector<uint8_t>> played = links_.sent[1];
    const struct {
        const char* what;
        std::optional<net::TransportEvent> last;
        const char* says;
    } cases[] = {
        {"lost", net::TransportEvent{net::TransportEvent::Kind::Lost, {}},
         "the connection to the host was lost"},
        {"garbage", net::TransportEvent{net::TransportEvent::Kind::Packet, {0xEE}},
         "cannot be read"},
        {"polls out of order",
         net::TransportEvent{net::TransportEvent::Kind::Packet,
                             net::encode(net::PollRun{999999, {0}, {0}})},
         "out of their order"},
        {"keys",
         net::TransportEvent{net::TransportEvent::Kind::Packet,
                             net::encode(net::Inputs{0, {1}, 777})},
         "never sends to a watcher"},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<uint8_t>> stream(played.begin(), played.begin() + 20);
        startWatcher(stream);
        for (int i = 0; i < 50 && watcher_->phase() != netplay::WatchSession::Phase::Match; ++i) {
            frame();
        }
        ASSERT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Match) << c.what;
        stream_->inbox.push_back(*c.last);
        ASSERT_TRUE(watchUntil(1)) << c.what;
        EXPECT_EQ(watcher_->phase(), netplay::WatchSession::Phase::Alone) << c.what;
        EXPECT_NE(watcher_->notice().find(c.says), std::string::npos)
            << c.what << ": " << watcher_->notice();
        EXPECT_FALSE(watcher_->outOfStepFrame().has_value()) << c.what;
        watcher_.reset();
    }
}

// What a host takes from a watcher before it trusts it, and what it keeps for one.
class WatchersTest : public ::testing::Test {
protected:
    WatchersTest()
        : watchers_(
              links_, net::Presence{net::kProtocolVersion, kVersion, kPack, false},
              [this] { return now_; }, [this](const std::string& line) { log_.push_back(line); }) {}

    void playPolls(int n) {
        const net::KeyState keys = net::mergeSamples(net::kActionFire, net::kActionUp);
        for (int i = 0; i < n; ++i) {
            watchers_.poll(keys.data());
            watchers_.frame(static_cast<uint64_t>(i));
        }
    }

    FakeWatcherLinks links_;
    uint64_t now_ = 0;
    std::vector<std::string> log_;
    netplay::Watchers watchers_;
};

TEST_F(WatchersTest, OnlyAWatcherThatIntroducesItselfAndSaysNoMoreIsSentTheMatch) {
    links_.connect(1);                                                    // a good one
    links_.connect(2, kPack + 1);                                         // another data pack
    links_.inbox.push_back({net::WatcherEvent::Kind::Connected, 3, {}});  // says nothing
    links_.connect(4);                                                    // then sends keys
    links_.say(4, net::Inputs{0, {net::kActionFire}, 777});
    links_.connect(5);  // receipts what it was never sent
    links_.say(5, net::WatchAck{1000});
    links_.inbox.push_back({net::WatcherEvent::Kind::Connected, 6, {}});
    links_.inbox.push_back({net::WatcherEvent::Kind::Packet, 6, {0xEE, 1}});  // garbage
    watchers_.service();
    now_ = netplay::Watchers::kIntroductionMs + 1;
    watchers_.service();
    EXPECT_EQ(watchers_.watching(), 1u);
    for (const uint32_t id : {2u, 3u, 4u, 5u, 6u}) {
        EXPECT_TRUE(links_.dropped.contains(id)) << id;
    }
    EXPECT_FALSE(links_.dropped.contains(1));
    ASSERT_EQ(links_.sent[2].size(), 1u);  // the refusal, and nothing of the match
    EXPECT_TRUE(std::holds_alternative<net::Refusal>(decoded(links_.sent[2][0])));

    watchers_.matchStarted(777, MatchSettings{});
    playPolls(10);
    watchers_.send();
    for (const uint32_t id : {2u, 3u, 4u, 5u, 6u}) {
        EXPECT_LE(links_.sent[id].size(), 1u) << id;
    }
    ASSERT_EQ(links_.sent[1].size(), 3u);  // greeting, states, polls
    EXPECT_TRUE(std::holds_alternative<net::Hello>(decoded(links_.sent[1][0])));
    const auto states = std::get<net::HashRun>(decoded(links_.sent[1][1]));
    EXPECT_EQ(states.hashes.size(), 10u);
    const auto polls = std::get<net::PollRun>(decoded(links_.sent[1][2]));
    EXPECT_EQ(polls.left, std::vector<uint8_t>(10, net::kActionFire));
    EXPECT_EQ(polls.right, std::vector<uint8_t>(10, net::kActionUp));
}

TEST_F(WatchersTest, AStalledWatcherIsSentNoMoreThanItsWindowAndOneTwoMatchesBehindIsDropped) {
    links_.connect(1);
    watchers_.service();
    watchers_.matchStarted(1, MatchSettings{});
    playPolls(100000);
    watchers_.send();
    EXPECT_EQ(links_.sent[1].size(), netplay::Watchers::kWindowMessages);
    // Receipts open the window again, as far as they go.
    links_.receipt(1);
    watchers_.service();
    watchers_.send();
    EXPECT_EQ(links_.sent[1].size(), 2 * netplay::Watchers::kWindowMessages);

    watchers_.matchEnded();
    watchers_.matchStarted(2, MatchSettings{});
    EXPECT_EQ(watchers_.watching(), 1u);  // one match behind is allowed
    watchers_.matchEnded();
    watchers_.matchStarted(3, MatchSettings{});
    EXPECT_EQ(watchers_.watching(), 0u);
    EXPECT_TRUE(links_.dropped.contains(1));
}

}  // namespace
