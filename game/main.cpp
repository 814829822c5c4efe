// The program's entry point: the command line, the real platform (or the headless one for
// --verify), the two forms and the message loop. The game itself runs inside the main form's
// first paint.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/media/KorFileManager.h"
#include "engine/net/EnetTransport.h"
#include "engine/replay/Journal.h"
#include "engine/replay/JournalKeyboard.h"
#include "game/GamepadMapping.h"
#include "game/Replays.h"
#include "game/Unit1.h"
#include "game/netplay/Session.h"
#include "platform/KeyCodes.h"
#include "platform/headless/HeadlessPlatform.h"
#include "platform/sdl/HeadlessMachine.h"
#include "platform/sdl/SdlPlatform.h"

#ifndef CORVANA_VERSION
#define CORVANA_VERSION "unknown"
#endif

namespace {

constexpr const char* kUsage =
    "Usage: corvana [OPTION]\n"
    "Corvana!, a war game for two players on one keyboard.\n"
    "\n"
    "  --record FILE   play, and write the whole run to FILE as a replay; FILE appears once\n"
    "                  the game has started, and must be new: a replay there is replaced only\n"
    "                  with --force, any other file never\n"
    "  --replay FILE   show the run recorded in FILE in a window (hold Tab: four times the "
    "speed);\n"
    "                  exit as --verify, or as the game when its window is closed or a signal\n"
    "                  stops it\n"
    "  --verify FILE   play FILE's run without window or sound as fast as possible and compare\n"
    "                  every frame; exit 0 when all match, 1 when they differ, 2 when FILE is\n"
    "                  not a usable replay, 3 when all match up to where a signal or a closed\n"
    "                  window stopped the recorded run\n"
    "  --host [PORT]   play the left side against a player on another machine, who joins on\n"
    "                  PORT (UDP, default 28461)\n"
    "  --join HOST[:PORT]\n"
    "                  play the right side of the match HOST offers on PORT (default 28461)\n"
    "                  (either with --record FILE: each match is written to FILE, the\n"
    "                  next ones to FILE.2, FILE.3, ...; --verify and --replay play them)\n"
    "  --force         with --record: replace the replays already there\n"
    "  --help          show this text\n"
    "  --version       show the program's version\n"
    "\n"
    "Without an option the game starts as usual and writes no file. A data pack that is\n"
    "missing, damaged or no file ends every mode with exit status 255.\n";

enum class Mode { Play, Record, Replay, Verify, Host, Join, Help, Version };

struct Options {
    Mode mode = Mode::Play;
    std::string file;
    net::Address address;  // --host: the port; --join: the host and port
    std::string journal;   // --host or --join with --record: where the matches go
    bool force = false;    // --record may replace a replay
};

// false (after printing the usage to stderr) for anything but one known option, or a network
// option with --record.
bool parse(int argc, char** argv, Options& options) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // "--force" beside --record, anywhere, lets the recording replace a replay.
    const auto force = std::find(args.begin(), args.end(), "--force");
    if (force != args.end() && std::count(args.begin(), args.end(), "--record") == 1 &&
        std::count(args.begin(), args.end(), "--force") == 1) {
        options.force = true;
        args.erase(force);
    }
    // "--record FILE" beside --host or --join, before or after it, records the matches.
    const bool network = !args.empty() && (args[0] == "--host" || args[0] == "--join");
    if (args.size() >= 3 && (network || args[0] == "--record")) {
        const std::size_t at = network ? args.size() - 2 : 0;
        if (args[at] == "--record" && !args[at + 1].empty() &&
            (args[at == 0 ? 2 : 0] == "--host" || args[at == 0 ? 2 : 0] == "--join")) {
            options.journal = args[at + 1];
            args.erase(args.begin() + static_cast<std::ptrdiff_t>(at),
                       args.begin() + static_cast<std::ptrdiff_t>(at + 2));
        }
    }
    if (args.empty()) {
        return true;
    }
    const std::string& option = args[0];
    if (args.size() == 1 && option == "--help") {
        options.mode = Mode::Help;
        return true;
    }
    if (args.size() == 1 && option == "--version") {
        options.mode = Mode::Version;
        return true;
    }
    if (args.size() == 2 &&
        (option == "--record" || option == "--replay" || option == "--verify") &&
        !args[1].empty()) {
        options.mode = option == "--record"   ? Mode::Record
                       : option == "--replay" ? Mode::Replay
                                              : Mode::Verify;
        options.file = args[1];
        return true;
    }
    if (option == "--host" && args.size() <= 2) {
        options.mode = Mode::Host;
        if (args.size() == 1) {
            return true;
        }
        std::string error;
        if (const std::optional<uint16_t> port = net::parsePort(args[1], error)) {
            options.address.port = *port;
            return true;
        }
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
    } else if (option == "--join" && args.size() == 2) {
        options.mode = Mode::Join;
        std::string error;
        if (const std::optional<net::Address> address = net::parseAddress(args[1], error)) {
            options.address = *address;
            return true;
        }
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
    }
    if (option != "--help" && option != "--version" && option != "--record" &&
        option != "--replay" && option != "--verify" && option != "--host" && option != "--join") {
        std::fprintf(stderr, "corvana: unknown option '%s'\n", option.c_str());
    } else {
        std::fprintf(stderr, "corvana: wrong use of '%s'\n", option.c_str());
    }
    std::fputs(kUsage, stderr);
    return false;
}

// A clock that runs `factor` times as fast as the machine's while the replay's viewer holds
// Tab; the game's pacing reads it, so frames come four times as often.
class FastForwardClock final : public platform::Clock {
public:
    explicit FastForwardClock(std::unique_ptr<platform::Clock> inner) : inner_(std::move(inner)) {
        baseInner_ = inner_->counter();
        baseOwn_ = baseInner_;
    }
    uint64_t counter() override { return baseOwn_ + (inner_->counter() - baseInner_) * factor_; }
    uint64_t frequency() override { return inner_->frequency(); }
    void sleepMs(int32_t ms) override {
        if (ms > 0) {
            const uint64_t ticks = static_cast<uint64_t>(ms) * inner_->frequency() / 1000;
            inner_->sleepUntil(inner_->counter() + ticks / factor_);
        }
    }
    void sleepUntil(uint64_t deadline) override {
        const uint64_t now = counter();
        if (deadline > now) {
            inner_->sleepUntil(inner_->counter() + (deadline - now + factor_ - 1) / factor_);
        }
    }
    void setFactor(uint64_t factor) {
        if (factor != factor_) {
            baseOwn_ = counter();
            baseInner_ = inner_->counter();
            factor_ = factor;
        }
    }

private:
    std::unique_ptr<platform::Clock> inner_;
    uint64_t baseInner_ = 0;
    uint64_t baseOwn_ = 0;
    uint64_t factor_ = 1;
};

// The window's own keyboard during a replay: its keys never reach the game; Tab held speeds
// the replay up.
class ViewerKeys final : public platform::Keyboard {
public:
    ViewerKeys(std::unique_ptr<platform::Keyboard> inner, FastForwardClock& clock)
        : inner_(std::move(inner)), clock_(clock) {}
    bool read(uint8_t state[256]) override {
        const bool ok = inner_->read(state);
        if (ok) {
            clock_.setFactor((state[DIK_TAB] & 0x80) != 0 ? 4 : 1);
        }
        return ok;
    }

private:
    std::unique_ptr<platform::Keyboard> inner_;
    FastForwardClock& clock_;
};

// What the program returns when its data pack is missing, damaged or no file, with or
// without an option: the fatal path's code, which the game itself ends with.
constexpr int kNoPack = 255;

// The data pack's digest, once the pack has been checked as the game checks it when it
// opens; false (after one line on stderr naming the cause) when it cannot be used.
bool packDigest(uint64_t& digest) {
    std::vector<PackEntry> directory;
    std::string error = readPackDirectory(replays::kPackPath, directory);
    if (error.empty() && journal::digestFile(replays::kPackPath, digest, error)) {
        return true;
    }
    std::fprintf(stderr, "corvana: %s\n", error.c_str());
    return false;
}

int replayOrVerify(const Options& options) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!replays::loadJournal(options.file, bytes, error)) {
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        return 2;
    }
    uint64_t digest = 0;
    if (!packDigest(digest)) {
        return kNoPack;
    }
    replays::Outcome outcome;
    if (options.mode == Mode::Verify) {
        platform::HeadlessPlatform parts = platform::makeHeadlessMachine();
        parts.clock->recordSleeps = false;
        outcome = replays::play(parts.platform, bytes, digest);
    } else {
        platform::Platform machine = platform::makeSdlPlatform(gamepadMapping());
        auto clock = std::make_unique<FastForwardClock>(std::move(machine.clock));
        FastForwardClock& fast = *clock;
        machine.clock = std::move(clock);
        auto viewer = std::make_unique<ViewerKeys>(std::move(machine.keyboard), fast);
        outcome = replays::play(machine, bytes, digest, std::move(viewer));
    }
    const bool verified = outcome.code == 0 || outcome.code == journal::kStoppedRun;
    std::fprintf(verified ? stdout : stderr, "%s\n", outcome.line.c_str());
    return outcome.code;
}

// A match over the network: the game as usual, with the session between it and the keyboard.
int playNetwork(const Options& options) {
    uint64_t digest = 0;
    if (!packDigest(digest)) {
        return kNoPack;
    }
    std::string error;
    std::unique_ptr<net::EnetTransport> transport =
        options.mode == Mode::Host ? net::EnetTransport::host(options.address.port, error)
                                   : net::EnetTransport::join(options.address, error);
    if (transport == nullptr) {
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        return 1;
    }
    netplay::Setup setup;
    setup.hosting = options.mode == Mode::Host;
    setup.enet = transport.get();
    setup.port = transport->hosting() ? transport->port() : options.address.port;
    setup.transport = std::move(transport);
    setup.version = CORVANA_VERSION;
    setup.packHash = digest;
    setup.newSeed = [] { return static_cast<uint32_t>(std::time(nullptr)); };
    setup.journalPath = options.journal;
    setup.replaceJournals = options.force;
    setup.report = [](const std::string& line) {
        std::printf("corvana: %s\n", line.c_str());
        std::fflush(stdout);
    };
    platform::Platform machine = platform::makeSdlPlatform(gamepadMapping());
    netplay::Session session(std::move(setup), machine);
    return replays::run(machine, [&session](TForm1& form) { session.attach(form); });
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        return 2;
    }
    switch (options.mode) {
        case Mode::Help:
            std::fputs(kUsage, stdout);
            return 0;
        case Mode::Version:
            std::printf("Corvana! %s\n", CORVANA_VERSION);
            return 0;
        case Mode::Replay:
        case Mode::Verify:
            return replayOrVerify(options);
        case Mode::Record: {
            uint64_t digest = 0;
            if (!packDigest(digest)) {
                return kNoPack;
            }
            platform::Platform machine = platform::makeSdlPlatform(gamepadMapping());
            return replays::record(machine, options.file, static_cast<uint32_t>(std::time(nullptr)),
                                   digest, CORVANA_VERSION, options.force);
        }
        case Mode::Host:
        case Mode::Join:
            return playNetwork(options);
        case Mode::Play:
            break;
    }
    platform::Platform machine = platform::makeSdlPlatform(gamepadMapping());
    return replays::run(machine);
}
