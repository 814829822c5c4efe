// Two real programs, each in its own X server, playing one match over loopback: one hosts,
// the other joins; the host starts, the joiner's Escape ends the match on both, and both go
// back to their menus with the same points and, recording, the same journal, which replays.
// Then the joiner is killed in the middle of a match (and, once, started again to take its
// seat back), and once the two play through the relay over a slow link that loses datagrams.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/graphics/Surface.h"
#include "engine/replay/Journal.h"
#include "tests/e2e/E2eHarness.h"
#include "tests/e2e/E2eScreen.h"
#include "tests/netns/Netns.h"
#include "tests/support/Paths.h"

namespace {

using e2e::at;
using e2e::Game;
using e2e::overlap;
using e2e::Page;
using e2e::waitForScreen;
using e2e::XServer;

// `count` UDP ports on loopback that nothing uses now, chosen by the kernel. Runs side by side
// (other checkouts' tests included) then do not meet on one port, as they could with numbers
// made up here; all are held until all are chosen, so they differ from one another.
std::vector<int> freeUdpPorts(int count) {
    std::vector<int> sockets;
    std::vector<int> ports;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no free UDP port on 127.0.0.1";
        } else {
            ports.push_back(ntohs(address.sin_port));
        }
        if (fd >= 0) {
            sockets.push_back(fd);
        }
    }
    for (const int fd : sockets) {
        ::close(fd);
    }
    return ports;
}

// Waits for `text` in the program's output, calling `nudge` about every 700 ms meanwhile.
bool waitForOutput(Game& game, const std::string& text, int timeoutMs,
                   const std::function<void()>& nudge = nullptr) {
    const int64_t end = e2e::wallMs() + timeoutMs;
    int64_t lastNudge = 0;
    while (e2e::wallMs() < end) {
        if (game.output().find(text) != std::string::npos) {
            return true;
        }
        if (nudge && e2e::wallMs() - lastNudge > 700) {
            nudge();
            lastNudge = e2e::wallMs();
        }
        e2e::sleepMs(50);
    }
    return game.output().find(text) != std::string::npos;
}

std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "points L to R" of the last summary line, or "" when there is none.
std::string points(const std::string& output) {
    static const std::regex summary(R"(network session: .*(points \d+ to \d+))");
    std::string last;
    for (std::sregex_iterator it(output.begin(), output.end(), summary), end; it != end; ++it) {
        last = (*it)[1].str();
    }
    return last;
}

class E2eNetTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (e2e::findOnPath("Xvfb").empty()) {
            GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
        }
        ASSERT_FALSE(e2e::findOnPath("xdotool").empty()) << "xdotool is needed to press keys";
        ASSERT_FALSE(e2e::findOnPath("import").empty()) << "ImageMagick's import is needed";
        hostX_ = std::make_unique<XServer>();
        joinX_ = std::make_unique<XServer>();
        ASSERT_TRUE(hostX_->ok() && joinX_->ok()) << "no X servers could be started";
    }

    bool menuOnLine(const Page& shot, int line) const { return screens_.menuOnLine(line)(shot); }

    // For a failure message: the program's state and, in words, what its screen shows.
    std::string state(Game& game, const XServer& x) const {
        return game.state(x) + "\nthe screen shows " + screens_.describe(x.screenshot());
    }

    // The joining program before a match: the sky and sea layers (not the flat sky of the
    // exit question), neither title nor menu.
    bool joinerWaiting(const Page& shot) const {
        const Surface& logo = *screens_.logo;
        return at(shot, 0, 0) == screens_.skyColour && at(shot, 320, 420) != screens_.skyColour &&
               overlap(shot, logo, (640 - logo.width) / 2 + logo.hotspotX,
                       (480 - logo.height) / 2 + logo.hotspotY) < 0.5 &&
               !menuOnLine(shot, 0) && !menuOnLine(shot, 4);
    }

    // Both programs through their intros and connected; the host's menu on "start!", then
    // the match started. `joinPort` is where the joiner connects (the relay's, or the host's).
    // With `journals`, both record their matches there (host.cvr, join.cvr).
    void startMatch(int hostPort, int joinPort, const std::string& journals = "") {
        std::vector<std::string> hostArgs{"--host", std::to_string(hostPort)};
        std::vector<std::string> joinArgs{"--join", "127.0.0.1:" + std::to_string(joinPort)};
        if (!journals.empty()) {
            hostArgs.insert(hostArgs.end(), {"--record", journals + "/host.cvr"});
            joinArgs.insert(joinArgs.begin(), {"--record", journals + "/join.cvr"});
        }
        host_ = std::make_unique<Game>(*hostX_, "net-host", hostArgs);
        joiner_ = std::make_unique<Game>(*joinX_, "net-join", joinArgs);
        ASSERT_TRUE(host_->started() && joiner_->started());
        connectAndStart();
    }

    // Both programs started: through their intros and connected, then the host's "start!".
    void connectAndStart() {
        // Escape cuts each intro short; a spare one in the menu only asks and is answered.
        ASSERT_TRUE(waitForScreen(*hostX_, [this](const Page& shot) { return menuOnLine(shot, 0); },
                                  60000, {.nudge = [this] { hostX_->press("Escape"); }}))
            << "the host's menu did not appear; " << state(*host_, *hostX_);
        ASSERT_TRUE(waitForScreen(*joinX_, [this](const Page& shot) { return joinerWaiting(shot); },
                                  60000, {.nudge = [this] { joinX_->press("Escape"); }}))
            << "the joiner does not wait for the host; " << state(*joiner_, *joinX_);
        ASSERT_TRUE(waitForOutput(*host_, "the other player has joined", 20000))
            << state(*host_, *hostX_) << "\n--- joiner:\n"
            << state(*joiner_, *joinX_);
        ASSERT_TRUE(waitForOutput(*joiner_, "connected to the host", 20000))
            << state(*joiner_, *joinX_);
        for (int line = 1; line <= 4; ++line) {
            hostX_->press("Down");
            ASSERT_TRUE(waitForScreen(
                *hostX_, [this, line](const Page& shot) { return menuOnLine(shot, line); }, 10000))
                << "arrows not on line " << line;
        }
        hostX_->press("Return", 150);
        // The phase intro stands for two seconds on both; then the match is in play.
        e2e::sleepMs(4000);
        ASSERT_TRUE(host_->running() && joiner_->running());
        ASSERT_EQ(host_->output().find("network session:"), std::string::npos) << host_->output();
    }

    // The joiner, started without an option: through its intro to the menu, F1, the code
    // typed on the join line, and Return.
    void typeOnTheNetworkScreen(const std::string& code) {
        ASSERT_TRUE(waitForScreen(*joinX_, [this](const Page& shot) { return menuOnLine(shot, 0); },
                                  60000, {.nudge = [this] { joinX_->press("Escape"); }}))
            << "the joiner's menu did not appear; " << state(*joiner_, *joinX_);
        joinX_->press("F1");
        // The screen replaces the menu: its arrows are gone.
        ASSERT_TRUE(waitForScreen(
            *joinX_, [this](const Page& shot) { return !menuOnLine(shot, 0); }, 10000))
            << "F1 did not leave the menu; " << state(*joiner_, *joinX_);
        joinX_->press("Down");
        for (const char letter : code) {
            joinX_->press(letter == '-' ? std::string("minus")
                                        : std::string(1, static_cast<char>(std::tolower(letter))));
            // Up across a sample too: a doubled letter ("VSS") pressed again at once would
            // read as one key held.
            e2e::sleepMs(150);
        }
        joinX_->press("Return");
    }

    // The joiner's Escape ends the match on both; a key on each end screen leads back.
    void playToTheEnd() {
        joinX_->press("Escape");
        e2e::sleepMs(1500);
        // Only a program still in its match is nudged: in the menu, where "start!" is still
        // selected, the same key would start the next match.
        const auto nudgeBoth = [this] {
            if (host_->output().find("network session:") == std::string::npos) {
                hostX_->press("space", 100);
            }
            if (joiner_->output().find("network session:") == std::string::npos) {
                joinX_->press("space", 100);
            }
        };
        ASSERT_TRUE(waitForOutput(*host_, "network session:", 20000, nudgeBoth)) << host_->output();
        ASSERT_TRUE(waitForOutput(*joiner_, "network session:", 20000, nudgeBoth))
            << joiner_->output();
        const std::string hostPoints = points(host_->output());
        EXPECT_FALSE(hostPoints.empty()) << host_->output();
        EXPECT_EQ(hostPoints, points(joiner_->output()));
        for (Game* game : {host_.get(), joiner_.get()}) {
            EXPECT_EQ(game->output().find("out of step"), std::string::npos) << game->output();
            EXPECT_EQ(game->output().find("KorDX Error"), std::string::npos) << game->output();
        }
        EXPECT_TRUE(waitForScreen(
            *hostX_, [this](const Page& shot) { return menuOnLine(shot, 4); }, 10000))
            << "the host is not back in its menu; " << state(*host_, *hostX_);
        // The joiner waits for the next match: sky, and no menu of its own.
        EXPECT_TRUE(waitForScreen(
            *joinX_, [this](const Page& shot) { return joinerWaiting(shot); }, 10000))
            << state(*joiner_, *joinX_);
        EXPECT_TRUE(host_->running() && joiner_->running());
    }

    void blackout(int seconds, bool resumes, bool withStranger = false);
    void seatTakenBack(const std::vector<std::string>& hostArgs,
                       const std::function<std::vector<std::string>()>& joinArgs,
                       const std::string& hostNetns = "", const std::string& joinNetns = "");
    std::unique_ptr<netns::Process> startRelayedMatch(netns::Topology& net, const std::string& dir);

    e2e::GameScreens screens_;
    std::unique_ptr<XServer> hostX_;
    std::unique_ptr<XServer> joinX_;
    std::unique_ptr<Game> host_;
    std::unique_ptr<Game> joiner_;
};

// The match server of this build on `port` of loopback, for as long as the test runs.
std::unique_ptr<e2e::Child> startServer(int port) {
    return std::make_unique<e2e::Child>(
        std::vector<std::string>{testpaths::binaryDir() + "/corvana-server", "--bind", "127.0.0.1",
                                 "--port", std::to_string(port)},
        testpaths::binaryDir(), std::map<std::string, std::string>{},
        "/tmp/corvana-e2e-server-" + std::to_string(::getpid()) + ".log");
}

// The code a host read out on its output ("match code ABC-DEF"), or "".
std::string codeIn(const std::string& output) {
    static const std::regex said(R"(match code ([A-Z]{3}-[A-Z]{3}))");
    std::smatch match;
    return std::regex_search(output, match, said) ? match[1].str() : std::string();
}

// One of the programs next to the game, with `args`: its exit code and what it said.
std::pair<int, std::string> runTool(const std::string& tool, const std::vector<std::string>& args,
                                    const std::string& log) {
    std::vector<std::string> argv{testpaths::binaryDir() + "/" + tool};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::Child program(argv, testpaths::binaryDir(),
                       {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}}, log);
    const std::optional<int> status = program.waitExit(120000);
    const std::vector<char> said = fileBytes(log);
    return {status.value_or(-1), std::string(said.begin(), said.end())};
}

// `bytes` read and written again with the last frame's state digest changed: a match that
// went differently at its end, in a journal without damage. Empty if it cannot be read.
std::vector<uint8_t> withLastFrameChanged(const std::vector<uint8_t>& bytes) {
    journal::Reader reader;
    std::string error;
    if (!reader.open(bytes, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    struct Step {
        journal::Reader::Item item;
        bool ok;
        uint64_t digest;
        journal::KeyState keys;
    };
    std::vector<Step> steps;
    for (auto item = reader.next();
         item == journal::Reader::Item::Poll || item == journal::Reader::Item::Frame;
         item = reader.next()) {
        steps.push_back({item, reader.pollOk(), reader.digest(), reader.keys()});
    }
    journal::Encoder encoder(reader.header());
    const auto last = std::find_if(steps.rbegin(), steps.rend(), [](const Step& step) {
        return step.item == journal::Reader::Item::Frame;
    });
    if (last == steps.rend()) {
        ADD_FAILURE() << "the journal holds no frame";
        return {};
    }
    last->digest ^= 1;
    for (const Step& step : steps) {
        if (step.item == journal::Reader::Item::Poll) {
            encoder.poll(step.ok, step.keys.data());
        } else {
            encoder.frame(step.digest);
        }
    }
    encoder.end();
    return encoder.bytes();
}

TEST_F(E2eNetTest, HostAndJoinerPlayAMatchToTheEndScreenWithTheSamePoints) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    const int port = ports[0];
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    startMatch(port, port, dir);
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();

    // Both recorded the same polls and states, and the host's journal replays.
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
    EXPECT_NE(sameSaid.find("the same: "), std::string::npos) << sameSaid;
    const auto [code, said] = runTool("corvana", {"--verify", dir + "/host.cvr"}, dir + "/verify");
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("all hashes match"), std::string::npos) << said;

    // A state changed in the last frame's record (the journal written again, its checks
    // whole): the replay and the comparison both find it.
    std::vector<char> recorded = fileBytes(dir + "/host.cvr");
    const std::vector<uint8_t> changed = withLastFrameChanged({recorded.begin(), recorded.end()});
    ASSERT_FALSE(changed.empty());
    std::ofstream(dir + "/changed.cvr", std::ios::binary)
        .write(reinterpret_cast<const char*>(changed.data()),
               static_cast<std::streamsize>(changed.size()));
    const auto [changedCode, changedSaid] =
        runTool("corvana", {"--verify", dir + "/changed.cvr"}, dir + "/verify-changed");
    EXPECT_EQ(changedCode, 1) << changedSaid;
    EXPECT_NE(changedSaid.find("replay diverges at frame"), std::string::npos) << changedSaid;
    const auto [diffCode, diffSaid] = runTool(
        "corvana-journal-diff", {dir + "/changed.cvr", dir + "/join.cvr"}, dir + "/diff-changed");
    EXPECT_EQ(diffCode, 1) << diffSaid;
    EXPECT_NE(diffSaid.find("they differ in frame"), std::string::npos) << diffSaid;
}

// The joiner killed in the middle of a match: the host holds the match for its return,
// and the host's Escape gives it up at once and brings back its menu.
TEST_F(E2eNetTest, AKilledJoinerIsWaitedForUntilTheHostsEscape) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    startMatch(ports[0], ports[0]);
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_EQ(::kill(joiner_->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitForOutput(*host_, "waiting for it to come back", 5000)) << host_->output();
    EXPECT_EQ(host_->output().find("network session:"), std::string::npos) << host_->output();
    hostX_->press("Escape", 150);
    const int64_t escapedAt = e2e::wallMs();
    const bool back = waitForScreen(
        *hostX_, [this](const Page& shot) { return menuOnLine(shot, 4); }, 5000, {.pauseMs = 0});
    const int64_t took = e2e::wallMs() - escapedAt;
    ASSERT_TRUE(back) << "the host is not back in its menu; " << state(*host_, *hostX_);
    EXPECT_LE(took, 5000);
    EXPECT_NE(host_->output().find("network session:"), std::string::npos) << host_->output();
    EXPECT_NE(host_->output().find("the match was ended while waiting for the other player"),
              std::string::npos)
        << host_->output();
    EXPECT_TRUE(host_->running());
}

// The joiner killed in the middle of a match and started again the same way: with the seat
// it kept on disk it takes its place back, plays the match so far fast, and the two play on
// to the end screen with the same points and the same journal, which replays. The host runs
// with `hostArgs`; `joinArgs` (asked for once the host runs) say where the joiner finds it.
// Each runs in the network namespace named (none: on loopback).
void E2eNetTest::seatTakenBack(const std::vector<std::string>& hostArgs,
                               const std::function<std::vector<std::string>()>& joinArgs,
                               const std::string& hostNetns, const std::string& joinNetns) {
    const auto game = [](const XServer& x, const std::string& name,
                         const std::vector<std::string>& args, const std::string& netns,
                         const std::string& home) {
        return netns.empty() ? std::make_unique<Game>(x, name, args, home)
                             : std::make_unique<Game>(x, name, args, Game::InNetns{netns, home});
    };
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    e2e::TempFolder joinerHome;  // settings and kept state, the same for both joiners
    const std::string seat = joinerHome.path() + "/state/corvana/seat";
    std::vector<std::string> hostLine = hostArgs;
    hostLine.insert(hostLine.end(), {"--record", dir + "/host.cvr"});
    host_ = game(*hostX_, "net-host", hostLine, hostNetns, "");
    ASSERT_TRUE(host_->started());
    const std::vector<std::string> where = joinArgs();
    ASSERT_FALSE(where.empty());
    const auto joinLine = [&](const std::string& journal) {
        std::vector<std::string> line{"--record", dir + journal};
        line.insert(line.end(), where.begin(), where.end());
        return line;
    };
    joiner_ = game(*joinX_, "net-join", joinLine("/lost.cvr"), joinNetns, joinerHome.path());
    ASSERT_TRUE(joiner_->started());
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(3000);
    ASSERT_FALSE(fileBytes(seat).empty()) << joiner_->output();
    ASSERT_EQ(::kill(joiner_->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitForOutput(*host_, "waiting for it to come back", 5000)) << host_->output();

    // Escape through the new program's intro, and no further: in the match it is a key.
    joiner_ = game(*joinX_, "net-join-again", joinLine("/join.cvr"), joinNetns, joinerHome.path());
    ASSERT_TRUE(joiner_->started());
    ASSERT_TRUE(waitForOutput(*joiner_, "the seat is taken again", 40000,
                              [this] {
                                  if (joiner_->output().find("the seat is taken again") ==
                                      std::string::npos) {
                                      joinX_->press("Escape");
                                  }
                              }))
        << joiner_->output() << "\n--- host:\n"
        << host_->output();
    ASSERT_TRUE(waitForOutput(*joiner_, "caught up with the match", 30000))
        << joiner_->output() << "\n--- host:\n"
        << host_->output();
    EXPECT_NE(host_->output().find("the other player is back"), std::string::npos)
        << host_->output();
    std::printf("joiner started again: %s\n", joiner_->output().c_str());  // how fast it caught up
    e2e::sleepMs(2000);
    playToTheEnd();
    EXPECT_TRUE(fileBytes(seat).empty());  // the match is over: nothing to come back to

    // The new joiner wrote the whole match, the same as the host's, and it replays.
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
    EXPECT_NE(sameSaid.find("the same: "), std::string::npos) << sameSaid;
    for (const char* journal : {"/host.cvr", "/join.cvr"}) {
        const auto [code, said] = runTool("corvana", {"--verify", dir + journal}, dir + "/verify");
        EXPECT_EQ(code, 0) << journal << ": " << said;
        EXPECT_NE(said.find("all hashes match"), std::string::npos) << said;
    }
}

TEST_F(E2eNetTest, AKilledJoinerStartedAgainTakesItsSeatBack) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    seatTakenBack({"--host", std::to_string(ports[0])}, [&] {
        return std::vector<std::string>{"--join", "127.0.0.1:" + std::to_string(ports[0])};
    });
}

// The host killed and started again on the same port: the joiner's call reaches a host that
// no longer has the match, which tells it so, and the joiner ends the match at once rather
// than wait out the minute.
TEST_F(E2eNetTest, AHostStartedAgainIsToldApartAndTheJoinerEndsAtOnce) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    startMatch(ports[0], ports[0]);
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_EQ(::kill(host_->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitForOutput(*joiner_, "waiting for it to come back", 5000)) << joiner_->output();
    host_ = std::make_unique<Game>(*hostX_, "net-host-again",
                                   std::vector<std::string>{"--host", std::to_string(ports[0])});
    ASSERT_TRUE(host_->started());
    EXPECT_TRUE(waitForOutput(*joiner_, "the host is not playing that match any more", 30000))
        << joiner_->output();
    EXPECT_TRUE(waitForOutput(*joiner_, "network session:", 10000, [this] {
        joinX_->press("space", 100);
    })) << joiner_->output();
    EXPECT_TRUE(joiner_->running());
}

// The link between the two goes dark for `seconds` in the middle of a match (the relay's
// blackout): both hold the match, the joiner calls again, and once the link is back the match
// plays on to its end, both journals the same and whole; a program that joins the waiting
// host meanwhile is turned away. Past the countdown the match ends on both and both are back
// in their menus.
void E2eNetTest::blackout(int seconds, bool resumes, bool withStranger) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const int port = ports[0];
    const int relayPort = ports[1];
    e2e::Child relay({testpaths::binaryDir() + "/tools/relay/corvana-relay", "--listen",
                      std::to_string(relayPort), "--to", "127.0.0.1:" + std::to_string(port),
                      "--blackout", std::to_string(seconds), "--seconds", "600"},
                     testpaths::binaryDir(), {}, "/tmp/corvana-e2e-relay-blackout.log");
    ASSERT_TRUE(relay.started());
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    startMatch(port, relayPort, dir);
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_EQ(::kill(relay.pid(), SIGUSR1), 0);
    const int64_t darkAt = e2e::wallMs();
    const int64_t lightAt = darkAt + int64_t{seconds} * 1000;
    if (!resumes) {
        for (Game* game : {host_.get(), joiner_.get()}) {
            EXPECT_TRUE(
                waitForOutput(*game, "did not come back within 60 seconds", seconds * 1000 + 10000))
                << game->output();
        }
        EXPECT_TRUE(waitForScreen(
            *hostX_, [this](const Page& shot) { return menuOnLine(shot, 4); }, 15000))
            << "the host is not back in its menu; " << state(*host_, *hostX_);
        EXPECT_TRUE(waitForScreen(*joinX_, [this](const Page& shot) { return menuOnLine(shot, 0); },
                                  15000, {.nudge = [this] { joinX_->press("space"); }}))
            << "the joiner is not back in its menu; " << state(*joiner_, *joinX_);
        EXPECT_TRUE(host_->running() && joiner_->running());
        return;
    }
    std::unique_ptr<XServer> strangerX;
    std::unique_ptr<Game> stranger;
    if (withStranger) {
        // A third program joins the waiting host directly, without the seat's secret.
        ASSERT_TRUE(waitForOutput(*host_, "waiting for it to come back", 5000)) << host_->output();
        strangerX = std::make_unique<XServer>();
        ASSERT_TRUE(strangerX->ok());
        stranger = std::make_unique<Game>(
            *strangerX, "net-stranger",
            std::vector<std::string>{"--join", "127.0.0.1:" + std::to_string(port)});
        ASSERT_TRUE(stranger->started());
        EXPECT_TRUE(waitForOutput(*stranger, "this match waits for its own player to come back",
                                  seconds * 1000))
            << stranger->output();
        EXPECT_TRUE(waitForOutput(*host_, "was turned away", 2000)) << host_->output();
        std::printf("stranger turned away %lld ms before the link came back\n",
                    static_cast<long long>(lightAt - e2e::wallMs()));
    }
    if (seconds * 1000 > 4000) {
        // Long enough to be noticed: both wait, and both see the other come back.
        for (Game* game : {host_.get(), joiner_.get()}) {
            EXPECT_TRUE(waitForOutput(*game, "the other player is back", seconds * 1000 + 10000))
                << game->output();
            std::printf("back %lld ms after the link came back\n",
                        static_cast<long long>(e2e::wallMs() - lightAt));
        }
        if (HasFailure()) {
            std::printf("host:\n%s\njoiner:\n%s\n", host_->output().c_str(),
                        joiner_->output().c_str());
            return;
        }
        const int64_t backAfter = e2e::wallMs() - lightAt;
        std::printf("back %lld ms after the link came back\n", static_cast<long long>(backAfter));
    } else {
        e2e::sleepMs(seconds * 1000 + 1000);
    }
    ASSERT_EQ(host_->output().find("network session:"), std::string::npos) << host_->output();
    e2e::sleepMs(2000);
    playToTheEnd();
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
    for (const char* name : {"/host.cvr", "/join.cvr"}) {
        const auto [code, said] = runTool("corvana", {"--verify", dir + name}, dir + "/verify");
        EXPECT_EQ(code, 0) << said;
    }
    if (seconds * 1000 > 4000) {
        EXPECT_NE(host_->output().find("1 interruption ("), std::string::npos) << host_->output();
    }
}

TEST_F(E2eNetTest, AOneSecondBlackoutIsRiddenOut) {
    blackout(1, true);
}

TEST_F(E2eNetTest, AfterATenSecondBlackoutTheMatchGoesOn) {
    blackout(10, true);
}

bool longTests() {
    const char* set = std::getenv("CORVANA_LONG_TESTS");
    return set != nullptr && std::string(set) == "1";
}

TEST_F(E2eNetTest, AfterAFiftySecondBlackoutTheMatchGoesOn) {
    if (!longTests()) {
        GTEST_SKIP() << "a minute of real time: CORVANA_LONG_TESTS=1 runs it";
    }
    blackout(50, true);
}

// Forty seconds of real time, most of them the same as the ten-second blackout's, so it runs
// with the long ones; the session's tests hold the rules it rests on.
TEST_F(E2eNetTest, AStrangerIsTurnedAwayDuringABlackout) {
    if (!longTests()) {
        GTEST_SKIP() << "forty seconds of real time: CORVANA_LONG_TESTS=1 runs it";
    }
    blackout(10, true, true);
}

TEST_F(E2eNetTest, ASeventySecondBlackoutEndsTheMatchOnBoth) {
    if (!longTests()) {
        GTEST_SKIP() << "a minute and a half of real time: CORVANA_LONG_TESTS=1 runs it";
    }
    blackout(70, false);
}

TEST_F(E2eNetTest, ThroughASlowLossyRelayTheMatchStillAgrees) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const int port = ports[0];
    const int relayPort = ports[1];
    e2e::Child relay({testpaths::binaryDir() + "/tools/relay/corvana-relay", "--listen",
                      std::to_string(relayPort), "--to", "127.0.0.1:" + std::to_string(port),
                      "--delay", "50", "--loss", "2", "--seconds", "300"},
                     testpaths::binaryDir(), {}, "/tmp/corvana-e2e-relay.log");
    ASSERT_TRUE(relay.started());
    e2e::TempFolder folder;
    startMatch(port, relayPort, folder.path());
    if (HasFatalFailure()) {
        return;
    }
    e2e::sleepMs(3000);
    playToTheEnd();
    std::printf("host:   %s\njoiner: %s\n", host_->output().c_str(), joiner_->output().c_str());
    const auto [code, said] =
        runTool("corvana-journal-diff", {folder.path() + "/host.cvr", folder.path() + "/join.cvr"},
                folder.path() + "/diff");
    EXPECT_EQ(code, 0) << said;
}

}  // namespace

namespace {

TEST_F(E2eNetTest, AJoinerFindsTheHostByItsCodeAndTheMatchSaysHowItWentThere) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const std::unique_ptr<e2e::Child> server = startServer(ports[1]);
    ASSERT_TRUE(server->started());
    const std::string serverAt = "127.0.0.1:" + std::to_string(ports[1]);
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    host_ = std::make_unique<Game>(
        *hostX_, "code-host",
        std::vector<std::string>{"--host", std::to_string(ports[0]), "--server", serverAt,
                                 "--record", dir + "/host.cvr"});
    ASSERT_TRUE(host_->started());
    ASSERT_TRUE(waitForOutput(*host_, "match code ", 20000)) << host_->output();
    const std::string code = codeIn(host_->output());
    ASSERT_FALSE(code.empty()) << host_->output();
    // Given as the player would type it: lower case.
    std::string typed = code;
    std::transform(typed.begin(), typed.end(), typed.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    joiner_ =
        std::make_unique<Game>(*joinX_, "code-join",
                               std::vector<std::string>{"--record", dir + "/join.cvr", "--join",
                                                        typed, "--server", serverAt});
    ASSERT_TRUE(joiner_->started());
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();
    // Both on one machine: the joiner reaches the host at the address the server saw, or at
    // the one the host gave as its own on the local network.
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(std::regex_search(game->output(), std::regex("network session: .*, connection "
                                                                 "(direct|local network)")))
            << game->output();
    }
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
}

// A watcher by the code as well, mid-match: it takes nobody's place, and checks the match
// in step with the players to its end.
TEST_F(E2eNetTest, AWatcherByTheCodeComesBesideTheJoinerAndChecksTheMatch) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const std::unique_ptr<e2e::Child> server = startServer(ports[1]);
    ASSERT_TRUE(server->started());
    const std::string serverAt = "127.0.0.1:" + std::to_string(ports[1]);
    host_ = std::make_unique<Game>(
        *hostX_, "codewatch-host",
        std::vector<std::string>{"--host", std::to_string(ports[0]), "--server", serverAt});
    ASSERT_TRUE(host_->started());
    ASSERT_TRUE(waitForOutput(*host_, "match code ", 20000)) << host_->output();
    const std::string code = codeIn(host_->output());
    ASSERT_FALSE(code.empty()) << host_->output();
    joiner_ = std::make_unique<Game>(
        *joinX_, "codewatch-join", std::vector<std::string>{"--join", code, "--server", serverAt});
    ASSERT_TRUE(joiner_->started());
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    XServer watchX;
    ASSERT_TRUE(watchX.ok()) << "no X server could be started";
    Game watcher(watchX, "codewatch-watch", {"--watch", code, "--server", serverAt});
    ASSERT_TRUE(watcher.started());
    // Escape through its intro, and no further: in the match Escape stops watching.
    ASSERT_TRUE(waitForOutput(watcher, "watching a match", 60000, [&] {
        if (watcher.output().find("watching a match") == std::string::npos) {
            watchX.press("Escape");
        }
    })) << watcher.output();
    ASSERT_TRUE(waitForOutput(watcher, "caught up with the players", 30000)) << watcher.output();
    EXPECT_NE(host_->output().find("a watcher has joined"), std::string::npos) << host_->output();
    playToTheEnd();
    ASSERT_TRUE(waitForOutput(watcher, "watched a match:", 20000)) << watcher.output();
    EXPECT_NE(watcher.output().find("checked in step with the players"), std::string::npos)
        << watcher.output();
    EXPECT_EQ(watcher.output().find("out of step"), std::string::npos) << watcher.output();
    EXPECT_TRUE(watcher.running());
}

// The joiner found by the code, killed mid-match and started again with the same code: the
// host's room is still there, the server pairs the new program in place of the old one, and
// it takes its seat back through it.
TEST_F(E2eNetTest, AKilledJoinerStartedAgainWithTheCodeTakesItsSeatBack) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const std::unique_ptr<e2e::Child> server = startServer(ports[1]);
    ASSERT_TRUE(server->started());
    const std::string serverAt = "127.0.0.1:" + std::to_string(ports[1]);
    seatTakenBack({"--host", std::to_string(ports[0]), "--server", serverAt}, [&] {
        EXPECT_TRUE(waitForOutput(*host_, "match code ", 20000)) << host_->output();
        const std::string code = codeIn(host_->output());
        return code.empty() ? std::vector<std::string>{}
                            : std::vector<std::string>{"--join", code, "--server", serverAt};
    });
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_NE(joiner_->output().find("the host was found, connection"), std::string::npos)
        << joiner_->output();
}

// The server's port with nothing behind it: the joiner says so within five seconds and
// plays on alone; a code without any server is refused at once.
TEST_F(E2eNetTest, AMatchServerThatDoesNotAnswerIsToldWithinFiveSeconds) {
    const std::vector<int> ports = freeUdpPorts(1);
    ASSERT_EQ(ports.size(), 1U);
    joiner_ =
        std::make_unique<Game>(*joinX_, "code-nobody",
                               std::vector<std::string>{"--join", "KXT-MRW", "--server",
                                                        "127.0.0.1:" + std::to_string(ports[0])});
    ASSERT_TRUE(joiner_->started());
    const int64_t start = e2e::wallMs();
    ASSERT_TRUE(waitForOutput(*joiner_, "does not answer", 10000)) << joiner_->output();
    EXPECT_LE(e2e::wallMs() - start, 5000) << joiner_->output();
    EXPECT_TRUE(joiner_->running());

    e2e::TempFolder folder;
    const auto [code, said] = runTool("corvana", {"--join", "KXT-MRW"}, folder.path() + "/out");
    EXPECT_EQ(code, 1) << said;
    EXPECT_NE(said.find("match server"), std::string::npos) << said;
}

}  // namespace

namespace {

// The joiner started without an option: F1 in its menu, the code typed on the network screen
// and Return; then the match as from the command line.
TEST_F(E2eNetTest, ACodeTypedOnTheNetworkScreenJoinsTheMatch) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const std::unique_ptr<e2e::Child> server = startServer(ports[1]);
    ASSERT_TRUE(server->started());
    const std::string serverAt = "127.0.0.1:" + std::to_string(ports[1]);
    host_ = std::make_unique<Game>(
        *hostX_, "screen-host",
        std::vector<std::string>{"--host", std::to_string(ports[0]), "--server", serverAt});
    joiner_ = std::make_unique<Game>(*joinX_, "screen-join",
                                     std::vector<std::string>{"--server", serverAt});
    ASSERT_TRUE(host_->started() && joiner_->started());
    ASSERT_TRUE(waitForOutput(*host_, "match code ", 20000)) << host_->output();
    const std::string code = codeIn(host_->output());
    ASSERT_FALSE(code.empty()) << host_->output();
    typeOnTheNetworkScreen(code);
    if (HasFatalFailure()) {
        return;
    }
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();
    EXPECT_TRUE(std::regex_search(joiner_->output(), std::regex("network session: .*, connection "
                                                                "(direct|local network)")))
        << joiner_->output();
}

}  // namespace

namespace {

// The namespaces of tests/netns, or why the test is skipped.
std::unique_ptr<netns::Topology> homes(std::string& skip) {
    skip = netns::Topology::missing();
    if (!skip.empty()) {
        return nullptr;
    }
    auto net = std::make_unique<netns::Topology>();
    skip = net->refused();
    return skip.empty() ? std::move(net) : nullptr;
}

// Each program in a home of its own behind a router, each in its own X server: the code read
// off the host's output and typed on the joiner's network screen, then a match to the end.
TEST_F(E2eNetTest, BehindTwoRoutersACodeTypedOnTheScreenJoinsDirectly) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    netns::Process server(net.ns("srv"), {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    ASSERT_NE(server.waitFor("corvana-server", 3000), "") << server.transcript();
    host_ = std::make_unique<Game>(*hostX_, "ns-host",
                                   std::vector<std::string>{"--host", "--server", "203.0.113.1"},
                                   Game::InNetns{net.ns("a1")});
    joiner_ = std::make_unique<Game>(*joinX_, "ns-join",
                                     std::vector<std::string>{"--server", "203.0.113.1"},
                                     Game::InNetns{net.ns("b1")});
    ASSERT_TRUE(host_->started() && joiner_->started());
    ASSERT_TRUE(waitForOutput(*host_, "match code ", 30000)) << host_->output();
    const std::string code = codeIn(host_->output());
    ASSERT_FALSE(code.empty()) << host_->output();
    typeOnTheNetworkScreen(code);
    if (HasFatalFailure()) {
        return;
    }
    connectAndStart();
    if (HasFatalFailure()) {
        return;
    }
    playToTheEnd();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_NE(game->output().find(", connection direct"), std::string::npos) << game->output();
    }
}

}  // namespace

namespace {

// The joiner behind a router that changes its port for every destination: no punch gets
// through, the match goes through the server's relay. The server runs in "srv" as long as
// the result; both programs record their journals in `dir`.
std::unique_ptr<netns::Process> E2eNetTest::startRelayedMatch(netns::Topology& net,
                                                              const std::string& dir) {
    auto server = std::make_unique<netns::Process>(
        net.ns("srv"),
        std::vector<std::string>{CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    EXPECT_NE(server->waitFor("corvana-server", 3000), "") << server->transcript();
    host_ = std::make_unique<Game>(*hostX_, "relay-host",
                                   std::vector<std::string>{"--host", "--server", "203.0.113.1",
                                                            "--record", dir + "/host.cvr"},
                                   Game::InNetns{net.ns("a1")});
    EXPECT_TRUE(host_->started());
    EXPECT_TRUE(waitForOutput(*host_, "match code ", 30000)) << host_->output();
    const std::string code = codeIn(host_->output());
    if (code.empty()) {
        ADD_FAILURE() << host_->output();
        return server;
    }
    joiner_ =
        std::make_unique<Game>(*joinX_, "relay-join",
                               std::vector<std::string>{"--record", dir + "/join.cvr", "--join",
                                                        code, "--server", "203.0.113.1"},
                               Game::InNetns{net.ns("c1")});
    EXPECT_TRUE(joiner_->started());
    connectAndStart();
    return server;
}

// Played to the end through the relay, both record the same journal.
TEST_F(E2eNetTest, BehindASymmetricRouterTheRelayCarriesTheMatchAndTheJournalsAgree) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::unique_ptr<netns::Process> server = startRelayedMatch(net, dir);
    if (HasFailure()) {
        return;
    }
    playToTheEnd();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_NE(game->output().find(", connection relay"), std::string::npos) << game->output();
    }
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
}

// The joiner behind the symmetric router killed in a relayed match and started again with
// the code: once its old side of the relay is quiet the server pairs it again, its new relay
// carries the rest of the match, and it takes its seat back.
TEST_F(E2eNetTest, BehindASymmetricRouterAKilledJoinerTakesItsSeatBackThroughTheRelay) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    netns::Process server(net.ns("srv"), {CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    ASSERT_NE(server.waitFor("corvana-server", 3000), "") << server.transcript();
    seatTakenBack(
        {"--host", "--server", "203.0.113.1"},
        [&] {
            EXPECT_TRUE(waitForOutput(*host_, "match code ", 30000)) << host_->output();
            const std::string code = codeIn(host_->output());
            return code.empty()
                       ? std::vector<std::string>{}
                       : std::vector<std::string>{"--join", code, "--server", "203.0.113.1"};
        },
        net.ns("a1"), net.ns("c1"));
    if (HasFatalFailure()) {
        return;
    }
    EXPECT_NE(joiner_->output().find("the host was found, connection relay"), std::string::npos)
        << joiner_->output();
    EXPECT_NE(server.waitFor("player ", 5000).find("no longer heard"), std::string::npos)
        << server.transcript();
}

// The joiner's home goes dark for a few seconds in a relayed match: both hold it, the joiner
// calls the server's relay again from the same socket, and the match plays on to its end with
// the same journal on both.
TEST_F(E2eNetTest, ABlackoutOfARelayedMatchIsRiddenOutThroughTheRelay) {
    std::string skip;
    const std::unique_ptr<netns::Topology> homesMade = homes(skip);
    if (homesMade == nullptr) {
        GTEST_SKIP() << "no network namespaces: " << skip;
    }
    netns::Topology& net = *homesMade;
    ASSERT_TRUE(net.ok()) << net.error();
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    const std::unique_ptr<netns::Process> server = startRelayedMatch(net, dir);
    if (HasFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    ASSERT_TRUE(net.cut("rc", true)) << net.error();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(waitForOutput(*game, "waiting for it to come back", 10000)) << game->output();
    }
    e2e::sleepMs(1000);
    ASSERT_TRUE(net.cut("rc", false)) << net.error();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_TRUE(waitForOutput(*game, "the other player is back", 15000)) << game->output();
    }
    if (HasFailure()) {
        return;
    }
    e2e::sleepMs(2000);
    playToTheEnd();
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_NE(game->output().find(", connection relay"), std::string::npos) << game->output();
        EXPECT_NE(game->output().find("1 interruption ("), std::string::npos) << game->output();
    }
    const auto [sameCode, sameSaid] =
        runTool("corvana-journal-diff", {dir + "/host.cvr", dir + "/join.cvr"}, dir + "/diff");
    EXPECT_EQ(sameCode, 0) << sameSaid;
}

}  // namespace
