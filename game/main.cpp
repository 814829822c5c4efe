// The program's entry point: the command line, the real platform (or the headless one for
// --verify), the two forms and the message loop. The game itself runs inside the main form's
// first paint.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/media/KorFileManager.h"
#include "engine/net/EnetTransport.h"
#include "engine/net/LanSearch.h"
#include "engine/net/LanWire.h"
#include "engine/net/MatchCode.h"
#include "engine/net/Rendezvous.h"
#include "engine/replay/Journal.h"
#include "engine/replay/JournalKeyboard.h"
#include "game/BoundKeyboard.h"
#include "game/GamepadMapping.h"
#include "game/OptionsScreen.h"
#include "game/RememberedChoices.h"
#include "game/Replays.h"
#include "game/SettingsFile.h"
#include "game/Unit1.h"
#include "game/VolumeKeys.h"
#include "game/netplay/CatchUp.h"
#include "game/netplay/LanPicker.h"
#include "game/netplay/NetworkScreen.h"
#include "game/netplay/SeatFile.h"
#include "game/netplay/Session.h"
#include "game/netplay/WatchSession.h"
#include "platform/KeyCodes.h"
#include "platform/ScaledClock.h"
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
    "                  PORT (UDP, default 28461); found on the local network through port\n"
    "                  28463\n"
    "  --join HOST[:PORT]\n"
    "                  play the right side of the match HOST offers on PORT (default 28461)\n"
    "  --join          list the games offered on the local network, and join the one whose\n"
    "                  number is pressed\n"
    "  --join CODE     play the right side of the match the host's code (\"KXT-MRW\") names,\n"
    "                  found through the match server\n"
    "  --watch HOST[:PORT]\n"
    "                  watch the matches HOST plays on PORT, each from its start; Escape\n"
    "                  stops watching\n"
    "  --watch CODE    the same for the host whose code it is, found through the match server\n"
    "                  (any of the three with --record FILE: each match is written to FILE, the\n"
    "                  next ones to FILE.2, FILE.3, ...; --verify and --replay play them)\n"
    "  --server HOST[:PORT]\n"
    "                  the match server to use (default port 28462; else CORVANA_SERVER,\n"
    "                  else the build's own, if any); with one, a host shows a match code\n"
    "                  for the other player to join with\n"
    "  --force         with --record: replace the replays already there\n"
    "  --help          show this text\n"
    "  --version       show the program's version\n"
    "\n"
    "Without an option the game starts as usual. It remembers the menu's last choices, the\n"
    "volumes and the players' keys and controller buttons in\n"
    "$XDG_CONFIG_HOME/corvana/settings (~/.config/corvana/settings); --replay and --verify\n"
    "never read that file. A data pack that is missing, damaged or no file ends every mode\n"
    "with exit status 255.\n"
    "\n"
    "Keys beyond the two players' own: F1 in the menu leads to network play, F2 (or a\n"
    "controller's shoulder button) opens the options screen (the players' keys and buttons,\n"
    "the volumes); in a match P pauses and goes on (over the network, for both players),\n"
    "Escape ends it; on a computer side in the menu, right steps the level (normal, hard,\n"
    "easy); F9 and F10 turn the sound effects and the music down a quarter (after off, full\n"
    "again); Alt+Enter or F11 switches full screen.\n";

enum class Mode { Play, Record, Replay, Verify, Host, Join, Watch, Help, Version };

struct Options {
    Mode mode = Mode::Play;
    std::string file;
    net::Address address;                // --host: the port; --join: the host and port
    std::string journal;                 // --host or --join with --record: where the matches go
    bool force = false;                  // --record may replace a replay
    std::string server;                  // --server: the match server
    std::optional<net::MatchCode> code;  // --join CODE
    bool browse = false;                 // --join alone: a game on the local network
    std::string target;                  // --join HOST[:PORT] or CODE, as given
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
    // "--server HOST[:PORT]", anywhere, names the match server (for --host, --join, or the
    // network screen).
    const auto server = std::find(args.begin(), args.end(), "--server");
    if (server != args.end() && server + 1 != args.end() && !server[1].empty() &&
        std::count(args.begin(), args.end(), "--server") == 1) {
        options.server = server[1];
        args.erase(server, server + 2);
    }
    // "--record FILE" beside --host or --join, before or after it, records the matches.
    const auto isNetwork = [](const std::string& arg) {
        return arg == "--host" || arg == "--join" || arg == "--watch";
    };
    const bool network = !args.empty() && isNetwork(args[0]);
    if (args.size() >= 3 && (network || args[0] == "--record")) {
        const std::size_t at = network ? args.size() - 2 : 0;
        if (args[at] == "--record" && !args[at + 1].empty() && isNetwork(args[at == 0 ? 2 : 0])) {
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
    } else if (option == "--join" && args.size() == 1) {
        options.mode = Mode::Join;
        options.browse = true;
        return true;
    } else if ((option == "--join" || option == "--watch") && args.size() == 2) {
        options.mode = option == "--join" ? Mode::Join : Mode::Watch;
        options.target = args[1];
        options.code = net::parseCode(args[1]);
        if (options.code) {
            return true;
        }
        std::string error;
        if (const std::optional<net::Address> address = net::parseAddress(args[1], error)) {
            options.address = *address;
            return true;
        }
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
    }
    if (option != "--help" && option != "--version" && option != "--record" &&
        option != "--replay" && option != "--verify" && !isNetwork(option)) {
        std::fprintf(stderr, "corvana: unknown option '%s'\n", option.c_str());
    } else {
        std::fprintf(stderr, "corvana: wrong use of '%s'\n", option.c_str());
    }
    std::fputs(kUsage, stderr);
    return false;
}

// The window's own keyboard during a replay: its keys never reach the game; Tab held speeds
// the replay up.
class ViewerKeys final : public platform::Keyboard {
public:
    ViewerKeys(std::unique_ptr<platform::Keyboard> inner, platform::ScaledClock& clock)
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
    platform::ScaledClock& clock_;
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
        auto clock = std::make_unique<platform::ScaledClock>(std::move(machine.clock));
        platform::ScaledClock& fast = *clock;
        machine.clock = std::move(clock);
        auto viewer = std::make_unique<ViewerKeys>(std::move(machine.keyboard), fast);
        outcome = replays::play(machine, bytes, digest, std::move(viewer));
    }
    const bool verified = outcome.code == 0 || outcome.code == journal::kStoppedRun;
    std::fprintf(verified ? stdout : stderr, "%s\n", outcome.line.c_str());
    return outcome.code;
}

void printLine(const std::string& line) {
    std::printf("corvana: %s\n", line.c_str());
    std::fflush(stdout);
}

std::optional<net::Endpoint> matchServer(const Options& options, std::string& error);

// The watching `options` ask for (--watch) on `machine`, whose clock, display and sound
// `catchUp` is installed over, not yet attached; null, and the reason, when it cannot be had.
std::unique_ptr<netplay::WatchSession> makeWatch(const Options& options, uint64_t digest,
                                                 platform::Platform& machine,
                                                 netplay::CatchUp& catchUp, std::string& error,
                                                 bool escapeLeaves = false) {
    const std::optional<net::Endpoint> server = matchServer(options, error);
    std::unique_ptr<net::EnetTransport> transport =
        !error.empty() ? nullptr
        : options.code ? net::EnetTransport::unconnected(error)
                       : net::EnetTransport::join(options.address, error, true);
    if (transport == nullptr) {
        return nullptr;
    }
    netplay::WatchSetup setup;
    setup.enet = transport.get();
    setup.transport = std::move(transport);
    setup.version = CORVANA_VERSION;
    setup.packHash = digest;
    setup.journalPath = options.journal;
    setup.replaceJournals = options.force;
    setup.report = printLine;
    setup.catchUp = &catchUp;
    setup.escapeLeaves = escapeLeaves;
    if (options.code) {
        setup.matchServer = server;
        setup.code = options.code;
    }
    return std::make_unique<netplay::WatchSession>(std::move(setup), machine);
}

// Watching another program's matches: the game as usual, its keys from the host, and its
// clock, display and sound behind the catching up.
int watchNetwork(const Options& options) {
    uint64_t digest = 0;
    if (!packDigest(digest)) {
        return kNoPack;
    }
    netplay::CatchUp catchUp;  // outlives the machine, whose pieces refer to it
    platform::Platform machine = platform::makeSdlPlatform(gamepadMapping());
    catchUp.install(machine);
    std::string error;
    std::unique_ptr<netplay::WatchSession> session =
        makeWatch(options, digest, machine, catchUp, error);
    if (session == nullptr) {
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        return 1;
    }
    return replays::run(machine, [&session](TForm1& form) { session->attach(form); });
}

// The match server's endpoint when one is set (--server, CORVANA_SERVER or the build's) and
// found; nothing when none is set. One that is set but cannot be used is said on stderr:
// a code to join cannot do without it, a host then offers its port alone.
std::optional<net::Endpoint> matchServer(const Options& options, std::string& error) {
    const std::optional<net::Address> address = net::chooseMatchServer(options.server, error);
    if (!address && error.empty()) {
        if (options.code) {
            error =
                "a match code is found through a match server: give --server HOST[:PORT] or "
                "set CORVANA_SERVER";
        }
        return std::nullopt;
    }
    std::optional<net::Endpoint> endpoint =
        address ? net::resolve(*address, error) : std::optional<net::Endpoint>();
    if (!endpoint) {
        error = "the match server: " + error;
        if (!options.code) {
            std::fprintf(stderr, "corvana: %s; playing without it\n", error.c_str());
            error.clear();
        }
    }
    return endpoint;
}

// The network session `options` ask for (--host or --join) on `machine`, not yet attached;
// null, and the reason, when it cannot be had.
std::unique_ptr<netplay::Session> makeSession(const Options& options, uint64_t digest,
                                              platform::Platform& machine, std::string& error,
                                              netplay::CatchUp* catchUp = nullptr) {
    const std::optional<net::Endpoint> server = matchServer(options, error);
    if (!error.empty()) {
        return nullptr;
    }
    std::unique_ptr<net::EnetTransport> transport =
        options.mode == Mode::Host       ? net::EnetTransport::host(options.address.port, error)
        : options.code || options.browse ? net::EnetTransport::unconnected(error)
                                         : net::EnetTransport::join(options.address, error);
    if (transport == nullptr) {
        return nullptr;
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
    setup.lanPort = net::lan::kDiscoveryPort;
    setup.browse = options.browse;
    if (options.browse) {
        setup.lanTargets = net::LanSearch::defaultTargets();
    }
    if (options.mode == Mode::Host || options.code) {
        setup.matchServer = server;
        setup.code = options.code;
    }
    setup.report = printLine;
    setup.watcherLinks = setup.hosting ? setup.enet : nullptr;
    if (options.mode == Mode::Join && !options.target.empty()) {
        // A joiner that goes down in the middle of a match takes its seat again when it is
        // started again the same way, from the command line or the network screen (which
        // types codes in lower case).
        setup.seatFile = netplay::seatfile::defaultPath();
        setup.joinedAs = options.code ? net::formatCode(*options.code) : options.target;
        setup.catchUp = catchUp;
    }
    return std::make_unique<netplay::Session>(std::move(setup), machine);
}

uint64_t wallMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// `target` (a code, "HOST" or "HOST:PORT" typed or picked on the network screen) in
// `options`; false, and why, when it is neither a code nor an address.
bool aimAt(const std::string& target, Options& options, std::string& error) {
    options.target = target;
    options.code = net::parseCode(target);
    if (options.code) {
        return true;
    }
    const std::optional<net::Address> address = net::parseAddress(target, error);
    if (address) {
        options.address = *address;
    }
    return address.has_value();
}

// The game with F1's network screen; with `session` (one from the command line) the screen
// shows how it stands, else it starts one as the player asks, with `base`'s match server.
// `catchUp`, installed over the machine, lets a joiner taking its seat again and a watcher
// run fast while behind.
int playWithNetworkScreen(platform::Platform& machine, const Options& base,
                          std::optional<uint64_t> digest, netplay::Session* session,
                          netplay::CatchUp& catchUp,
                          const std::function<void(TForm1&)>& alsoAttach = {}) {
    // The game has checked its pack as it opened; its digest is what the other side compares.
    const auto packHash = [digest](uint64_t& hash, std::string& error) {
        if (digest) {
            hash = *digest;
            return true;
        }
        if (!packDigest(hash)) {
            error = "the data pack cannot be read";
            return false;
        }
        return true;
    };
    const auto start = [&machine, &base, &catchUp, packHash](
                           const netplay::NetworkScreen::Request& request, std::string& error) {
        uint64_t hash = 0;
        Options options;
        options.server = base.server;
        options.mode = request.hosting ? Mode::Host : Mode::Join;
        if (!packHash(hash, error) ||
            (!request.hosting && !aimAt(request.target, options, error))) {
            return std::unique_ptr<netplay::Session>();
        }
        return makeSession(options, hash, machine, error, &catchUp);
    };
    const auto watch = [&machine, &base, &catchUp, packHash](const std::string& target,
                                                             std::string& error) {
        uint64_t hash = 0;
        Options options;
        options.server = base.server;
        options.mode = Mode::Watch;
        if (!packHash(hash, error) || !aimAt(target, options, error)) {
            return std::unique_ptr<netplay::WatchSession>();
        }
        return makeWatch(options, hash, machine, catchUp, error, true);
    };
    const auto search = [] {
        std::string error;
        return netplay::LanPicker::open(net::LanSearch::defaultTargets(), error);
    };
    netplay::NetworkScreen screen(start, watch, search, wallMs, session);
    return replays::run(machine, [&screen, session, &alsoAttach](TForm1& form) {
        if (session != nullptr) {
            session->attach(form);
        }
        screen.attach(form);
        if (alsoAttach) {
            alsoAttach(form);
        }
    });
}

// A match over the network: the game as usual, with the session between it and the keyboard.
int playNetwork(const Options& options) {
    uint64_t digest = 0;
    if (!packDigest(digest)) {
        return kNoPack;
    }
    netplay::CatchUp catchUp;  // outlives the machine, whose pieces refer to it
    platform::Platform machine = platform::makeSdlPlatform(gamepadMapping());
    catchUp.install(machine);
    std::string error;
    std::unique_ptr<netplay::Session> session =
        makeSession(options, digest, machine, error, &catchUp);
    if (session == nullptr) {
        std::fprintf(stderr, "corvana: %s\n", error.c_str());
        return 1;
    }
    return playWithNetworkScreen(machine, options, digest, session.get(), catchUp);
}

// The player's settings file, read for a run the player plays; a damaged file is reported
// and what it still holds is used.
settingsfile::Loaded loadSettings(const std::string& path) {
    settingsfile::Loaded loaded = settingsfile::load(path);
    if (!loaded.message.empty()) {
        std::fprintf(stderr, "corvana: %s\n", loaded.message.c_str());
    }
    return loaded;
}

// A run the player plays, recorded to `journalPath` unless it is empty: the menu starts from
// the settings file's choices and writes them back.
int playWithSettings(const Options& base, const std::string& journalPath, bool replace) {
    uint64_t digest = 0;
    if (!journalPath.empty() && !packDigest(digest)) {
        return kNoPack;
    }
    const std::string path = settingsfile::defaultPath();
    settingsfile::Loaded loaded = loadSettings(path);
    const MatchSettings menuStart = loaded.prefs.match;
    const KeyBindings keys = loaded.prefs.keys;
    const PadBindings pads = loaded.prefs.pads;
    std::unique_ptr<RememberedChoices> choices;
    std::unique_ptr<VolumeKeys> volumes;
    std::unique_ptr<OptionsScreen> options;
    auto remember = [&](TForm1& form) {
        choices = std::make_unique<RememberedChoices>(form, std::move(loaded.prefs), path,
                                                      loaded.writable);
        form.addObserver(*choices);
        volumes = std::make_unique<VolumeKeys>(form, *choices);
        form.addObserver(*volumes);
        options = std::make_unique<OptionsScreen>(form, *choices, keys);
        form.addObserver(*options);
    };
    netplay::CatchUp catchUp;  // outlives the machine, whose pieces refer to it
    platform::Platform machine = platform::makeSdlPlatform(gamepadMapping(keys, pads));
    // Below the recording: the game and the journal see the design's key codes.
    if (!keys.isDesigns()) {
        machine.keyboard = std::make_unique<BoundKeyboard>(std::move(machine.keyboard), keys);
    }
    if (journalPath.empty()) {
        catchUp.install(machine);
        return playWithNetworkScreen(machine, base, std::nullopt, nullptr, catchUp, remember);
    }
    return replays::record(machine, journalPath, static_cast<uint32_t>(std::time(nullptr)), digest,
                           CORVANA_VERSION, replace, menuStart, remember);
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
        case Mode::Record:
            return playWithSettings(options, options.file, options.force);
        case Mode::Host:
        case Mode::Join:
            return playNetwork(options);
        case Mode::Watch:
            return watchNetwork(options);
        case Mode::Play:
            break;
    }
    return playWithSettings(options, "", false);
}
