// The network fixture's steps: two programs started, brought into a match and played to its
// end, a seat taken back, a blackout ridden out or not, a match carried by the server's relay.
#include "tests/e2e/E2eNetFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>

#include "engine/graphics/Surface.h"
#include "tests/support/Paths.h"

namespace e2e {

namespace {

// "points L to R" of the last summary line, or "" when there is none.
std::string points(const std::string& output) {
    // The greedy `.*` before the group makes each match capture the last "points N to M" on its
    // line, and since `.` stops at a newline every match stays on one summary line; "network
    // session: 3 phases, points 12 to 9" gives "points 12 to 9".
    static const std::regex summary(R"(network session: .*(points \d+ to \d+))");
    std::string last;
    // Each summary line overwrites `last`, so a program that ended two matches reports the second;
    // with no summary line the loop never runs and "" is returned.
    for (std::sregex_iterator it(output.begin(), output.end(), summary), end; it != end; ++it) {
        last = (*it)[1].str();
    }
    return last;
}

// The match server of this build on `port` of loopback, for as long as the test runs.
std::unique_ptr<e2e::Child> startServer(int port) {
    // The server starts from the build tree with no changes to the test's environment, logging to
    // a file named by this test process's pid; the returned Child kills it when the pointer goes.
    return std::make_unique<e2e::Child>(
        std::vector<std::string>{testpaths::binaryDir() + "/corvana-server", "--bind", "127.0.0.1",
                                 "--port", std::to_string(port)},
        testpaths::binaryDir(), std::map<std::string, std::string>{},
        "/tmp/corvana-e2e-server-" + std::to_string(::getpid()) + ".log");
}

}  // namespace

// `count` UDP ports on loopback that nothing uses now, chosen by the kernel. Runs side by side
// (other checkouts' tests included) then do not meet on one port, as they could with numbers
// made up here; all are held until all are chosen, so they differ from one another.
std::vector<int> freeUdpPorts(int count) {
    std::vector<int> sockets;
    std::vector<int> ports;
    // Each socket binds port 0 (the value-initialised `sin_port`), so the kernel picks the port
    // and getsockname reads back which one it was.
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // Any failing step records a non-fatal failure and skips that port, so the result can be
        // shorter than `count`; callers check the size with ASSERT_EQ.
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            ADD_FAILURE() << "no free UDP port on 127.0.0.1";
        } else {
            ports.push_back(ntohs(address.sin_port));
        }
        // Every opened socket is kept open through the loop, so the kernel cannot give the same
        // port twice; they are all closed only afterwards, leaving the ports free for the programs
        // to bind.
        if (fd >= 0) {
            sockets.push_back(fd);
        }
    }
    for (const int fd : sockets) {
        ::close(fd);
    }
    return ports;
}

bool waitForOutput(Game& game, const std::string& text, int timeoutMs,
                   const std::function<void()>& nudge) {
    // The deadline is fixed once, so a slow nudge eats into the timeout rather than extending it.
    const int64_t end = e2e::wallMs() + timeoutMs;
    // Starting at 0 makes the first nudge come on the first pass whenever the clock already reads
    // over 700 ms; after that nudges come at most every 700 ms, with the output polled every 50
    // ms.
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
    // One last look after the deadline, so text written during the final sleep still counts.
    return game.output().find(text) != std::string::npos;
}

std::vector<char> fileBytes(const std::string& path) {
    // A missing or unreadable file gives an empty vector, which is what the seat checks rely on to
    // mean "nothing kept".
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string codeIn(const std::string& output) {
    // A code is three capitals, a dash and three capitals; regex_search returns the first one in
    // the output, and a line without one gives "".
    static const std::regex said(R"(match code ([A-Z]{3}-[A-Z]{3}))");
    std::smatch match;
    return std::regex_search(output, match, said) ? match[1].str() : std::string();
}

std::pair<int, std::string> runTool(const std::string& tool, const std::vector<std::string>& args,
                                    const std::string& log) {
    // The tool comes from the build tree, with DISPLAY removed and SDL's dummy driver set, so it
    // opens no window.
    std::vector<std::string> argv{testpaths::binaryDir() + "/" + tool};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::Child program(argv, testpaths::binaryDir(),
                       {{"DISPLAY", ""}, {"SDL_VIDEODRIVER", "dummy"}}, log);
    // Two minutes at most; a tool still running gives status -1 and is killed when `program` goes
    // out of scope, after its log has been read.
    const std::optional<int> status = program.waitExit(120000);
    const std::vector<char> said = fileBytes(log);
    // The log is read only after the wait, so it holds everything the tool wrote up to its end.
    return {status.value_or(-1), std::string(said.begin(), said.end())};
}

void E2eNetTest::SetUp() {
    // No Xvfb skips the whole fixture, but a missing xdotool or import is a failure, since Xvfb
    // alone cannot drive or read the programs.
    if (e2e::findOnPath("Xvfb").empty()) {
        GTEST_SKIP() << "Xvfb is not installed; the real-window run needs an X server";
    }
    ASSERT_FALSE(e2e::findOnPath("xdotool").empty()) << "xdotool is needed to press keys";
    ASSERT_FALSE(e2e::findOnPath("import").empty()) << "ImageMagick's import is needed";
    // One X server per program, each on its own display, so key presses and screenshots never
    // reach the wrong game.
    hostX_ = std::make_unique<XServer>();
    joinX_ = std::make_unique<XServer>();
    ASSERT_TRUE(hostX_->ok() && joinX_->ok()) << "no X servers could be started";
}

// The joiner counts as waiting when its top-left pixel is sky and the point (320, 420) is not, the
// centred logo matches under half, and neither the first nor the last menu line has the arrows.
bool E2eNetTest::joinerWaiting(const Page& shot) const {
    const Surface& logo = *screens_.logo;
    return at(shot, 0, 0) == screens_.skyColour && at(shot, 320, 420) != screens_.skyColour &&
           overlap(shot, logo, (640 - logo.width) / 2 + logo.hotspotX,
                   (480 - logo.height) / 2 + logo.hotspotY) < 0.5 &&
           !menuOnLine(shot, 0) && !menuOnLine(shot, 4);
}

void E2eNetTest::startMatch(int hostPort, int joinPort, const std::string& journals) {
    // The joiner is pointed at `joinPort`, which may be a relay in front of the host's `hostPort`
    // rather than the host itself.
    std::vector<std::string> hostArgs{"--host", std::to_string(hostPort)};
    std::vector<std::string> joinArgs{"--join", "127.0.0.1:" + std::to_string(joinPort)};
    // Journals are written only when a folder is given.
    if (!journals.empty()) {
        hostArgs.insert(hostArgs.end(), {"--record", journals + "/host.cvr"});
        joinArgs.insert(joinArgs.begin(), {"--record", journals + "/join.cvr"});
    }
    host_ = std::make_unique<Game>(*hostX_, "net-host", hostArgs);
    joiner_ = std::make_unique<Game>(*joinX_, "net-join", joinArgs);
    ASSERT_TRUE(host_->started() && joiner_->started());
    connectAndStart();
}

// The order matters: the host must be in its menu and the joiner waiting before the host picks
// "start!", and both programs must report the connection before Return is pressed.
void E2eNetTest::connectAndStart() {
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
    // No summary yet means the match did not end at once.
    ASSERT_EQ(host_->output().find("network session:"), std::string::npos) << host_->output();
}

void E2eNetTest::typeOnTheNetworkScreen(const std::string& code) {
    // Nudging with Escape cuts the intro short until the menu's first line shows its arrows.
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
        // xdotool takes keysym names: '-' is sent as "minus" and each capital as its lower-case
        // letter, so "KXT-MRW" becomes k, x, t, minus, m, r, w.
        joinX_->press(letter == '-' ? std::string("minus")
                                    : std::string(1, static_cast<char>(std::tolower(letter))));
        // Up across a sample too: a doubled letter ("VSS") pressed again at once would
        // read as one key held.
        e2e::sleepMs(150);
    }
    joinX_->press("Return");
}

void E2eNetTest::playToTheEnd() {
    // Escape on the joiner ends the match for both; the pause lets the end screens come up before
    // any space is sent.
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
    // The same nudge serves both waits, so whichever program is still on its end screen keeps
    // being pressed while the other is awaited.
    ASSERT_TRUE(waitForOutput(*host_, "network session:", 20000, nudgeBoth)) << host_->output();
    ASSERT_TRUE(waitForOutput(*joiner_, "network session:", 20000, nudgeBoth)) << joiner_->output();
    // Both programs must report the same final points, and a host without any summary fails even
    // if the joiner also has none.
    const std::string hostPoints = points(host_->output());
    EXPECT_FALSE(hostPoints.empty()) << host_->output();
    EXPECT_EQ(hostPoints, points(joiner_->output()));
    for (Game* game : {host_.get(), joiner_.get()}) {
        EXPECT_EQ(game->output().find("out of step"), std::string::npos) << game->output();
        EXPECT_EQ(game->output().find("KorDX Error"), std::string::npos) << game->output();
    }
    // The host returns to its menu with the arrows still on "start!".
    EXPECT_TRUE(waitForScreen(
        *hostX_, [this](const Page& shot) { return menuOnLine(shot, 4); }, 10000))
        << "the host is not back in its menu; " << state(*host_, *hostX_);
    // The joiner waits for the next match: sky, and no menu of its own.
    EXPECT_TRUE(waitForScreen(
        *joinX_, [this](const Page& shot) { return joinerWaiting(shot); }, 10000))
        << state(*joiner_, *joinX_);
    EXPECT_TRUE(host_->running() && joiner_->running());
}

// Two distinct ports: the first is kept for the host's --host, the second is the match server's,
// which serverAt_ passes to every program.
void E2eNetTest::startLoopbackServer() {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    hostPort_ = ports[0];
    server_ = startServer(ports[1]);
    ASSERT_TRUE(server_->started());
    serverAt_ = "127.0.0.1:" + std::to_string(ports[1]);
}

// Each failing step records a failure and returns "", so callers need only ASSERT_FALSE on the
// code.
std::string E2eNetTest::startHostWithACode(const std::string& name,
                                           const std::vector<std::string>& more) {
    std::vector<std::string> args{"--host", std::to_string(hostPort_), "--server", serverAt_};
    args.insert(args.end(), more.begin(), more.end());
    host_ = std::make_unique<Game>(*hostX_, name, args);
    if (!host_->started()) {
        ADD_FAILURE() << "the host did not start";
        return "";
    }
    if (!waitForOutput(*host_, "match code ", 20000)) {
        ADD_FAILURE() << host_->output();
        return "";
    }
    std::string code = codeIn(host_->output());
    if (code.empty()) {
        ADD_FAILURE() << host_->output();
    }
    return code;
}

void E2eNetTest::seatTakenBack(const std::vector<std::string>& hostArgs,
                               const std::function<std::vector<std::string>()>& joinArgs,
                               const std::string& hostNetns, const std::string& joinNetns) {
    // The network-namespace constructor is chosen only when a namespace is named; an empty `home`
    // gives the game a fresh settings folder of its own.
    const auto game = [](const XServer& x, const std::string& name,
                         const std::vector<std::string>& args, const std::string& netns,
                         const std::string& home) {
        return netns.empty() ? std::make_unique<Game>(x, name, args, home)
                             : std::make_unique<Game>(x, name, args, Game::InNetns{netns, home});
    };
    e2e::TempFolder folder;
    const std::string& dir = folder.path();
    // Both joiners share this settings folder, so the second finds the seat the first kept under
    // "state" (XDG_STATE_HOME).
    e2e::TempFolder joinerHome;  // settings and kept state, the same for both joiners
    const std::string seat = joinerHome.path() + "/state/corvana/seat";
    std::vector<std::string> hostLine = hostArgs;
    hostLine.insert(hostLine.end(), {"--record", dir + "/host.cvr"});
    host_ = game(*hostX_, "net-host", hostLine, hostNetns, "");
    ASSERT_TRUE(host_->started());
    // The joiner's arguments are asked for only after the host has started, so a caller can wait
    // for the host's match code there.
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
    // Three seconds into play, the first joiner must have written its seat file; SIGKILL then
    // gives it no chance to clear the file.
    e2e::sleepMs(3000);
    ASSERT_FALSE(fileBytes(seat).empty()) << joiner_->output();
    ASSERT_EQ(::kill(joiner_->pid(), SIGKILL), 0);
    ASSERT_TRUE(waitForOutput(*host_, "waiting for it to come back", 5000)) << host_->output();

    // Escape through the new program's intro, and no further: in the match it is a key.
    joiner_ = game(*joinX_, "net-join-again", joinLine("/join.cvr"), joinNetns, joinerHome.path());
    ASSERT_TRUE(joiner_->started());
    // Escape is sent only until the seat is reported taken; once the new program is in the match,
    // Escape would stop playing.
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
    // After the match the seat file must be empty or gone.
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

void E2eNetTest::blackout(int seconds, bool resumes, bool withStranger) {
    const std::vector<int> ports = freeUdpPorts(2);
    ASSERT_EQ(ports.size(), 2U);
    const int port = ports[0];
    const int relayPort = ports[1];
    // The relay listens on `relayPort` and forwards to the host's `port`; the joiner connects
    // through it, so only the link passes the relay.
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
    // SIGUSR1 starts the blackout; `lightAt` is only the time the link is expected back, measured
    // from this test's clock.
    ASSERT_EQ(::kill(relay.pid(), SIGUSR1), 0);
    const int64_t darkAt = e2e::wallMs();
    const int64_t lightAt = darkAt + int64_t{seconds} * 1000;
    // Without a resume both programs must give the 60-second message within the blackout plus 10 s
    // (80 s for 70 s), then the host returns to its menu and the joiner is pressed with space
    // until its menu shows.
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
    // The stranger must be refused before the link comes back, and the host must report it within
    // two seconds of that.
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
    // Only blackouts over four seconds are expected to be noticed: a 1-second one takes the else
    // branch and just waits 2 s before play resumes.
    if (seconds * 1000 > 4000) {
        // Long enough to be noticed: both wait, and both see the other come back.
        for (Game* game : {host_.get(), joiner_.get()}) {
            EXPECT_TRUE(waitForOutput(*game, "the other player is back", seconds * 1000 + 10000))
                << game->output();
            std::printf("back %lld ms after the link came back\n",
                        static_cast<long long>(e2e::wallMs() - lightAt));
        }
        // On any failure both outputs are printed and the match is not played out, since its end
        // would fail for the same reason.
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
    // The match must still be on after the blackout, not ended by it.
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
    // The host's summary must count exactly one interruption, and only when the blackout was long
    // enough to be noticed.
    if (seconds * 1000 > 4000) {
        EXPECT_NE(host_->output().find("1 interruption ("), std::string::npos) << host_->output();
    }
}

std::unique_ptr<netns::Process> E2eNetTest::startRelayedMatch(netns::Topology& net,
                                                              const std::string& dir) {
    // The server runs in the "srv" namespace, the host in "a1" and the joiner in "c1", so their
    // traffic crosses the topology's links.
    auto server = std::make_unique<netns::Process>(
        net.ns("srv"),
        std::vector<std::string>{CORVANA_BIN_DIR "/corvana-server", "--stats-every", "0"});
    // EXPECT rather than ASSERT, as this function returns a value; the server is handed back
    // either way so the caller keeps it running.
    EXPECT_NE(server->waitFor("corvana-server", 3000), "") << server->transcript();
    host_ = std::make_unique<Game>(*hostX_, "relay-host",
                                   std::vector<std::string>{"--host", "--server", "203.0.113.1",
                                                            "--record", dir + "/host.cvr"},
                                   Game::InNetns{net.ns("a1")});
    EXPECT_TRUE(host_->started());
    EXPECT_TRUE(waitForOutput(*host_, "match code ", 30000)) << host_->output();
    const std::string code = codeIn(host_->output());
    // Without a code no joiner is started and the server is returned at once; the caller sees the
    // recorded failure.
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

}  // namespace e2e
