/*
 * Runs a two-program network match on the game's single-machine loop. Session replaces the
 * machine's keyboard so every key poll passes through it, and hooks the main form's menu frame,
 * match start and frame end. Between matches, service() reads the connection and the host sends
 * its menu settings as Lobby messages. A match begins with a Hello handshake and then a Lockstep
 * that merges both sides' keys at each poll, while each frame end sends a state hash. When the
 * lockstep ends or the peer falls silent, the Ending phase feeds Escape presses until the menu is
 * back; finishMatch then reports a summary and picks the next phase.
 */
#include "game/NetSession.h"

#include <algorithm>
#include <deque>
#include <utility>
#include <variant>

#include "engine/core/KorDX.h"
#include "engine/core/Random.h"
#include "engine/graphics/KorFont.h"
#include "engine/graphics/SpriteFont.h"
#include "engine/graphics/Surface.h"
#include "engine/media/KorInput.h"
#include "engine/net/Greeting.h"
#include "engine/net/KeySamples.h"
#include "game/EndScreen.h"
#include "game/MMenu.h"
#include "game/StateHash.h"
#include "game/Unit1.h"
#include "platform/KeyCodes.h"

namespace netplay {

namespace {

// How long a notice from say() stays on screen.
constexpr uint32_t kNoticeMs = 8000;
// The "waiting for the other player" line is redrawn at most this often.
constexpr uint32_t kWaitingRedrawMs = 100;
// The interval for pumping the window while waiting, and for servicing the connection at polls
// while Idle.
constexpr uint32_t kWindowPumpMs = 10;
// Events handled per menu frame: more wait for the next frame.
constexpr int kEventsPerFrame = 256;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kStatusY = 420;
constexpr int32_t kNoticeY = 450;
constexpr int32_t kWaitingY = 240;
constexpr int32_t kLateY = 450;
constexpr int32_t kSettingsY = 300;
constexpr int32_t kSettingsStep = 25;
// The war-day limit of this file's settings encoding and decoding.
constexpr int32_t kMaxWarDays = 1000;
// A loop waiting for a key polls every millisecond; over the network each poll is a message
// each way, so match polls are spaced at least this far apart (a frame is 38 ms).
constexpr uint64_t kPollSpacingMs = 15;

// Takes a copy, so nth_element reorders only that. The index is fraction * (n - 1), truncated:
// with 100 values, 0.5 gives index 49 and 0.99 gives 98. An empty list gives 0.
uint32_t percentile(std::vector<uint32_t> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at),
                     values.end());
    return values[at];
}

}  // namespace

// Flags become 0 or 1, war days are clamped to 1..kMaxWarDays into two bytes low first, and palm
// trees are clamped to 1..MMenu::maxPalmTrees; for example, 0 war days encode as 1.
std::vector<uint8_t> encodeSettings(int32_t leftComputer, int32_t rightComputer, int32_t warDays,
                                    int32_t palmTrees) {
    const auto days = static_cast<uint32_t>(std::clamp(warDays, 1, kMaxWarDays));
    return {static_cast<uint8_t>(leftComputer != 0), static_cast<uint8_t>(rightComputer != 0),
            static_cast<uint8_t>(days & 0xFF), static_cast<uint8_t>(days >> 8),
            static_cast<uint8_t>(std::clamp(palmTrees, 1, MMenu::maxPalmTrees))};
}

std::optional<Settings> decodeSettings(const std::vector<uint8_t>& bytes) {
    // The size is checked before any index is read.
    if (bytes.size() != 5 || bytes[0] > 1 || bytes[1] > 1) {
        return std::nullopt;
    }
    Settings settings;
    settings.leftComputer = bytes[0];
    settings.rightComputer = bytes[1];
    // For example, 0xE8 then 0x03 give 1000, the largest accepted; 0xE9 then 0x03 give 1001, which
    // is refused below.
    settings.warDays = bytes[2] | (bytes[3] << 8);
    settings.palmTrees = bytes[4];
    if (settings.warDays < 1 || settings.warDays > kMaxWarDays || settings.palmTrees < 1 ||
        settings.palmTrees > MMenu::maxPalmTrees) {
        return std::nullopt;
    }
    return settings;
}

// The connection as the session reads it: an event taken out to look at can be put back
// for the greeting, and while a greeting is under way what is left of the previous match
// (inputs, states, probes) is passed over.
class Session::Pushback final : public net::Transport {
public:
    explicit Pushback(net::Transport& inner) : inner_(inner) {}
    void send(std::span<const uint8_t> bytes) override { inner_.send(bytes); }
    void sendUnordered(std::span<const uint8_t> bytes) override { inner_.sendUnordered(bytes); }
    void flush() override { inner_.flush(); }
    std::optional<net::TransportEvent> receive() override {
        // Events put back come out first, in the order they were put back.
        if (!front_.empty()) {
            net::TransportEvent event = std::move(front_.front());
            front_.pop_front();
            return event;
        }
        while (std::optional<net::TransportEvent> event = inner_.receive()) {
            // With skipStale off every event passes, and so does any connection event. With it on,
            // packets that decode to Inputs, StateHash, Ping or Pong are dropped and reading goes
            // on. A packet that fails to decode passes, so that service can report it.
            if (!skipStale || event->kind != net::TransportEvent::Kind::Packet) {
                return event;
            }
            const net::Decoded decoded = net::decode(event->bytes);
            const bool stale =
                decoded.message && (std::holds_alternative<net::Inputs>(*decoded.message) ||
                                    std::holds_alternative<net::StateHash>(*decoded.message) ||
                                    std::holds_alternative<net::Ping>(*decoded.message) ||
                                    std::holds_alternative<net::Pong>(*decoded.message));
            if (!stale) {
                return event;
            }
        }
        return std::nullopt;
    }
    void putBack(net::TransportEvent event) { front_.push_back(std::move(event)); }

    // True outside a match: beginMatch turns it off and finishMatch turns it back on.
    bool skipStale = true;

private:
    net::Transport& inner_;
    std::deque<net::TransportEvent> front_;
};

// The keyboard the game reads: the machine's own, through the session.
class Session::Keys final : public platform::Keyboard {
public:
    Keys(std::unique_ptr<platform::Keyboard> inner, Session& session)
        : inner_(std::move(inner)), session_(session) {}
    // The raw keys and whether the machine's read worked go to Session::poll, which fills `state`
    // and gives the result.
    bool read(uint8_t state[256]) override {
        uint8_t local[256] = {};
        const bool ok = inner_->read(local);
        return session_.poll(local, ok, state);
    }
    // Leaves this object without a keyboard of its own.
    std::unique_ptr<platform::Keyboard> release() { return std::move(inner_); }
    // Keeps the window's events flowing while the game waits.
    void pump() {
        // The keys read and the result are thrown away.
        uint8_t ignored[256];
        inner_->read(ignored);
    }

private:
    std::unique_ptr<platform::Keyboard> inner_;
    Session& session_;
};

// All reading and sending goes through link_, which wraps the setup's transport.
Session::Session(Setup setup, platform::Platform& machine)
    : setup_(std::move(setup)),
      machine_(machine),
      link_(std::make_unique<Pushback>(*setup_.transport)) {}

// The goodbye goes out only mid-match. The keyboard is handed back only when the machine still
// holds this session's Keys.
Session::~Session() {
    if (journal_ != nullptr) {
        journal_->abandon();  // the program ends in the middle of a match
    }
    if (lockstep_ != nullptr && phase_ == Phase::Match) {
        lockstep_->leave(net::GoodbyeReason::Quit);
    }
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
    // The machine gets its own keyboard back.
    if (keys_ != nullptr && machine_.keyboard.get() == keys_) {
        machine_.keyboard = keys_->release();
    }
}

// Puts Keys in front of the machine's keyboard and sets the form's hooks. The hooks hold `this`,
// so they depend on the session staying alive.
void Session::attach(TForm1& form) {
    form_ = &form;
    auto keys = std::make_unique<Keys>(std::move(machine_.keyboard), *this);
    keys_ = keys.get();
    machine_.keyboard = std::move(keys);
    form.menuFrame = [this] { return menuFrame(); };
    form.matchStarting = [this] { return matchStarting(); };
    form.frameEnded = [this] { frameEnded(); };
}

// Splits the ticks into whole seconds and a remainder so ticks * 1000 cannot overflow, and a
// frequency of 0 is taken as 1. For example, at 1000000 ticks per second, 2500000 ticks give 2 *
// 1000 + 500000 * 1000 / 1000000 = 2500 ms.
uint64_t Session::now() const {
    platform::Clock& clock = *machine_.clock;
    const uint64_t frequency = std::max<uint64_t>(clock.frequency(), 1);
    const uint64_t ticks = clock.counter();
    return ticks / frequency * 1000 + ticks % frequency * 1000 / frequency;
}

// A new notice replaces the one showing and restarts its time.
void Session::say(const std::string& text) {
    notice_ = text;
    noticeUntilMs_ = now() + kNoticeMs;
    if (setup_.report) {
        setup_.report(text);
    }
}

// The host always has a line. A joiner has none once Alone or while connected.
std::string Session::statusLine() const {
    if (setup_.hosting) {
        return connected_ ? "the other player is connected"
                          : "waiting for the other player on port " + std::to_string(setup_.port);
    }
    if (phase_ == Phase::Alone) {
        return "";
    }
    return connected_ ? "" : "connecting to the host";
}

void Session::service() {
    // Alone means a joiner whose connection is over: nothing more is read.
    if (phase_ == Phase::Alone) {
        return;
    }
    // Stops after kEventsPerFrame events, when none are left, or once a Hello is pending, since
    // that Hello was put back for the handshake in menuFrame.
    for (int handled = 0; handled < kEventsPerFrame && !pendingHello_; ++handled) {
        std::optional<net::TransportEvent> event = link_->receive();
        if (!event) {
            break;
        }
        switch (event->kind) {
            case net::TransportEvent::Kind::Connected:
                connected_ = true;
                // Clearing the last sent lobby makes the host send its settings to the new peer.
                sentLobby_.clear();
                everConnected_ = true;
                say(setup_.hosting ? "the other player has joined" : "connected to the host");
                continue;
            case net::TransportEvent::Kind::Lost:
                // A host keeps listening after a loss. A joiner goes Alone and reads no further.
                if (setup_.hosting) {
                    if (connected_) {
                        say("the other player has left");
                    }
                    connected_ = false;
                } else {
                    say(everConnected_ ? "the connection to the host was lost"
                                       : "the host could not be reached");
                    connected_ = false;
                    phase_ = Phase::Alone;
                    return;
                }
                continue;
            case net::TransportEvent::Kind::Packet:
                break;
        }
        net::Decoded decoded = net::decode(event->bytes);
        if (!decoded.message) {
            dropMalformed("the other program sent a message that cannot be read: " + decoded.error);
            // A joiner is Alone after dropMalformed, so it stops at once; a host reads on.
            if (!setup_.hosting) {
                return;
            }
            continue;
        }
        if (const auto* lobby = std::get_if<net::Lobby>(&*decoded.message)) {
            std::optional<Settings> settings = decodeSettings(lobby->settings);
            // Only a joiner takes a Lobby; one that reaches the host, or whose settings fail to
            // decode, counts as malformed.
            if (setup_.hosting || !settings) {
                dropMalformed("the other program sent settings that cannot be read");
                if (!setup_.hosting) {
                    return;
                }
                continue;
            }
            hostSettings_ = settings;
        } else if (std::holds_alternative<net::Hello>(*decoded.message) && !setup_.hosting) {
            link_->putBack(std::move(*event));
            pendingHello_ = true;
        } else if (const auto* refusal = std::get_if<net::Refusal>(&*decoded.message)) {
            say(refusal->text);
        }
        // Anything else is left over from the match that just ended.
    }
    if (setup_.enet != nullptr) {
        for (const std::string& line : setup_.enet->takeNotices()) {
            say(line);
        }
        // The ENet state can only clear connected_, never set it.
        connected_ = connected_ && setup_.enet->connected();
    }
    // Tells the menu to show "remote" on the right player's line.
    form_->rightRemote = setup_.hosting && connected_;
    sendLobby();
}

// Needs hostSettings_ to hold a value; menuFrame checks that. The right player is shown as "you".
void Session::drawHostSettings() {
    Surface* page = form_->device->backBuffer.get();
    const Settings& s = *hostSettings_;
    const std::string lines[] = {
        std::string("left player: ") + (s.leftComputer != 0 ? "computer" : "human") +
            ", right player: you",
        "war days: " + std::to_string(s.warDays) + ", palm trees: " + std::to_string(s.palmTrees),
    };
    int32_t y = kSettingsY;
    for (const std::string& line : lines) {
        form_->textFont->drawText(page, 320, y, line, kWhite, TA_CENTER);
        y += kSettingsStep;
    }
}

// A host stays Idle and can take another player; a joiner goes Alone.
void Session::dropMalformed(const std::string& why) {
    say(why);
    connected_ = false;
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
    if (!setup_.hosting) {
        phase_ = Phase::Alone;
    }
}

// Only a connected, Idle host with a menu sends. The right player goes out as human, and a Lobby
// is sent only when the encoding differs from the last one sent, so each change of war days sends
// one.
void Session::sendLobby() {
    if (!setup_.hosting || !connected_ || phase_ != Phase::Idle || form_->menu == nullptr) {
        return;
    }
    const MMenu& menu = *form_->menu;
    std::vector<uint8_t> settings =
        encodeSettings(menu.leftComputer, 0, menu.warDays, menu.palmTrees);
    if (settings == sentLobby_) {
        return;
    }
    const std::vector<uint8_t> bytes = net::encode(net::Lobby{settings});
    link_->send(bytes);
    link_->flush();
    sentLobby_ = std::move(settings);
}

// True when the session has handled this menu frame itself, as a joiner waiting or starting a
// match. False leaves the frame to the menu: on the host, or in any phase but Idle.
bool Session::menuFrame() {
    KorDX* device = form_->device.get();
    // Installed on the first menu frame, when the overlay is still empty.
    if (!device->overlay) {
        device->overlay = [this] { drawOverlay(); };
        device->frameTimer.idle = [this](uint64_t deadline) { idleUntil(deadline); };
    }
    service();
    if (setup_.hosting || phase_ != Phase::Idle) {
        return false;
    }
    if (pendingHello_) {
        pendingHello_ = false;
        link_->skipStale = true;
        net::Hello mine;
        mine.fromHost = false;
        mine.version = setup_.version;
        mine.packHash = setup_.packHash;
        // Blocks, sleeping 1 ms between steps and checking for a stop, until the handshake is no
        // longer Pending.
        net::Handshake handshake(
            *link_, mine, [this] { return now(); }, setup_.handshakeTimeoutMs);
        net::Handshake::Status status = handshake.advance();
        while (status == net::Handshake::Status::Pending) {
            device->checkStop();
            machine_.clock->sleepMs(1);
            status = handshake.advance();
        }
        if (status == net::Handshake::Status::Agreed) {
            const std::optional<Settings> settings = decodeSettings(handshake.theirs().settings);
            if (!settings) {
                say("the host sent settings that cannot be read");
                connected_ = false;
                phase_ = Phase::Alone;
                if (setup_.enet != nullptr) {
                    setup_.enet->disconnect();
                }
                return false;
            }
            // The joiner plays the host's settings and seed, as the right side (asHost false).
            prepareMatch(*form_, *settings, handshake.theirs().seed);
            beginMatch(handshake.theirs().seed, false, handshake.theirs().settings);
            form_->menu->startMatch();
            return true;
        }
        // On failure the phase stays Idle and the joiner keeps waiting.
        say(handshake.message());
    }
    // The joining side before a match: sky and sea, and what it waits for.
    const std::string waiting =
        connected_ ? "waiting for the host to start" : "connecting to the host";
    // Measured, then drawn left-aligned at half its width left of 320, so it is centred.
    const int32_t width = form_->spriteFont->textWidth(waiting);
    form_->spriteFont->drawText(device->backBuffer.get(), 320 - width / 2, kWaitingY, waiting,
                                TA_LEFT);
    if (connected_ && hostSettings_) {
        drawHostSettings();
    }
    if (device->input->keyHit(DIK_ESCAPE) && form_->confirmExit()) {
        form_->quitRequested = true;
    }
    return true;
}

// True lets the start go ahead, false cancels it. A connected host starts through a blocking
// handshake.
bool Session::matchStarting() {
    service();
    if (!setup_.hosting || !connected_) {
        return true;  // a local match
    }
    MMenu& menu = *form_->menu;
    // Set before encoding, so the Hello carries a human right player.
    menu.rightComputer = 0;  // the right side is the other player's
    // Without a newSeed function the seed is 0.
    const uint32_t seed = setup_.newSeed ? setup_.newSeed() : 0;
    net::Hello mine;
    mine.fromHost = true;
    mine.version = setup_.version;
    mine.packHash = setup_.packHash;
    mine.seed = seed;
    mine.settings =
        encodeSettings(menu.leftComputer, menu.rightComputer, menu.warDays, menu.palmTrees);
    link_->skipStale = true;
    net::Handshake handshake(
        *link_, mine, [this] { return now(); }, setup_.handshakeTimeoutMs);
    net::Handshake::Status status = handshake.advance();
    while (status == net::Handshake::Status::Pending) {
        form_->device->checkStop();
        machine_.clock->sleepMs(1);
        status = handshake.advance();
    }
    if (status != net::Handshake::Status::Agreed) {
        say(handshake.message());
        // While ENet still reports a connection, the host stays connected and can start again.
        if (setup_.enet != nullptr && !setup_.enet->connected()) {
            connected_ = false;
            form_->rightRemote = false;
        }
        return false;
    }
    // The host plays the settings as they travel (out-of-range values clamped), as the joiner does.
    prepareMatch(*form_, *decodeSettings(mine.settings), seed);
    beginMatch(seed, true, mine.settings);
    return true;
}

// Writes the settings into the menu's fields, seeds the game's random numbers and clears the end
// screen, frame count and key history, so both programs begin from the same state.
void prepareMatch(TForm1& form, const Settings& settings, uint32_t seed) {
    MMenu& menu = *form.menu;
    menu.leftComputer = settings.leftComputer;
    menu.rightComputer = settings.rightComputer;
    menu.warDays = settings.warDays;
    menu.palmTrees = settings.palmTrees;
    KorDX* device = form.device.get();
    gameRandom().seed(seed);
    // What an earlier local match left behind is not part of this one.
    // (A match starts from the menu, so the end screen is no longer in the root list.)
    form.endScreen.reset();
    // The game times some of its steps by the frame count, which each program has run up on
    // its own until now; both count the match's frames from zero.
    device->frameCount = 0;
    // Both sides start from the same key history.
    std::fill(std::begin(device->input->keys), std::end(device->input->keys), 0);
    std::fill(std::begin(device->input->previousKeys), std::end(device->input->previousKeys), 0);
}

void Session::beginMatch(uint32_t seed, bool asHost, const std::vector<uint8_t>& settings) {
    KorDX* device = form_->device.get();
    // From here the packets are this match's and must pass.
    link_->skipStale = false;
    net::LockstepConfig config = setup_.config;
    config.match = seed;
    // The lockstep polls once per frame period.
    config.pollMs = static_cast<uint32_t>(device->frameTimer.period);
    // The host plays the left side, the joiner the right.
    lockstep_ = std::make_unique<net::Lockstep>(
        asHost ? net::kLeft : net::kRight, *link_, [this] { return now(); }, config);
    frame_ = 0;
    lastPollTicks_.reset();
    frameIntervals_.clear();
    lastFrameMs_.reset();
    escapeDown_ = false;
    notice_.clear();
    phase_ = Phase::Match;
    if (!setup_.journalPath.empty()) {
        openJournal(seed, settings);
    }
}

// The first match writes to the path as given; later ones add ".2", ".3" and so on, since matches_
// counts finished matches. If the file cannot be opened, the match runs unrecorded.
void Session::openJournal(uint32_t seed, const std::vector<uint8_t>& settings) {
    journal::Header header;
    header.format = journal::kMatchFormatVersion;
    header.programVersion = setup_.version;
    header.packDigest = setup_.packHash;
    header.seed = seed;
    header.matchSettings = settings;
    const std::string path = matches_ == 0
                                 ? setup_.journalPath
                                 : setup_.journalPath + "." + std::to_string(matches_ + 1);
    auto writer = std::make_unique<journal::Writer>();
    std::string error;
    if (!writer->open(path, header, error, setup_.replaceJournals)) {
        say("this match is not recorded: " + error);
        return;
    }
    // Later write failures are shown as notices.
    writer->setFailureReport([this](const std::string& line) { say(line); });
    journal_ = std::move(writer);
}

// Every keyboard read passes here, so the journal holds every poll and what it gave.
bool Session::poll(const uint8_t local[256], bool ok, uint8_t state[256]) {
    const bool given = answer(local, ok, state);
    // The journal is open from the match's start to the menu's return: every poll between.
    if (journal_ != nullptr) {
        journal_->poll(given, state);
    }
    return given;
}

bool Session::answer(const uint8_t local[256], bool ok, uint8_t state[256]) {
    if (phase_ == Phase::Match) {
        net::KeyState keys{};
        // After a failed local read, the keys last sampled are submitted again.
        if (ok) {
            std::copy(local, local + 256, keys.begin());
            lastLocal_ = net::sampleKeys(keys);
        }
        // Submits once per poll. From the second poll on, it first idles until kPollSpacingMs
        // after the last submit while pumping the lockstep; with a 1 MHz clock that is 15000 ticks
        // later.
        if (!lockstep_->submitted()) {
            if (lastPollTicks_) {
                const uint64_t ticksPerMs =
                    std::max<uint64_t>(machine_.clock->frequency() / 1000, 1);
                idleUntil(*lastPollTicks_ + kPollSpacingMs * ticksPerMs);
            }
            lastPollTicks_ = machine_.clock->counter();
            lockstep_->submit(lastLocal_);
        }
        // If this breaks off, the phase is Ending and the poll falls through to the Ending
        // branches below.
        waitForInput();
        if (phase_ == Phase::Match) {
            std::copy(lockstep_->merged().begin(), lockstep_->merged().end(), state);
            return true;
        }
    }
    if (phase_ == Phase::Ending && form_->inMenu()) {
        std::fill(state, state + 256, 0);  // the menu is back: nothing held into it
        return true;
    }
    if (phase_ == Phase::Ending) {
        // Escape, let go and pressed again: it ends the phase intro, the match and the end
        // screen wherever the game is, and nothing local interferes until the menu is back.
        escapeDown_ = !escapeDown_;
        std::fill(state, state + 256, 0);
        state[DIK_ESCAPE] = escapeDown_ ? 0x80 : 0;
        return true;
    }
    if (phase_ == Phase::Idle) {
        // Between matches (and in the intro) the connection is looked after at every poll as
        // well, so that a player can join while the other program still shows its intro.
        const uint64_t t = now();
        // While Idle, service runs at most every kWindowPumpMs; an Alone session passes the keys
        // straight through.
        if (t - lastServiceMs_ >= kWindowPumpMs) {
            lastServiceMs_ = t;
            service();
        }
    }
    // After a failed read, `state` is left as it was and false is returned.
    if (ok) {
        std::copy(local, local + 256, state);
    }
    return ok;
}

// Loops until the lockstep is Ready or Ended, or until the backstop of silenceLimitMs + 2000 ms
// runs out. It pumps the window and checks for a stop every kWindowPumpMs, and sleeps 1 ms per
// turn.
void Session::waitForInput() {
    KorDX* device = form_->device.get();
    // Starting at 0 lets the first waiting line be drawn at once.
    uint64_t lastDraw = 0;
    uint64_t lastPump = now();
    const uint64_t start = lastPump;
    // The lockstep gives up on a silent peer after its own limit; this is only a backstop.
    const uint64_t limit = start + setup_.config.silenceLimitMs + 2000;
    for (;;) {
        const net::Lockstep::Status status = lockstep_->advance();
        if (status == net::Lockstep::Status::Ready) {
            return;
        }
        if (status == net::Lockstep::Status::Ended) {
            breakOff(lockstep_->endMessage());
            return;
        }
        const uint64_t t = now();
        if (t > limit) {
            lockstep_->leave(net::GoodbyeReason::Error);
            breakOff("no input from the other player");
            return;
        }
        if (t - lastPump >= kWindowPumpMs) {
            lastPump = t;
            keys_->pump();
            device->checkStop();
        }
        if (lockstep_->showWaiting() && t - lastDraw >= kWaitingRedrawMs) {
            lastDraw = t;
            form_->textFont->drawText(device->backBuffer.get(), 320, kLateY,
                                      "waiting for the other player", kWhite, TA_CENTER);
            // Presents the page so the waiting line shows while the game is held up.
            device->frame();
        }
        machine_.clock->sleepMs(1);
    }
}

// The deadline is in clock ticks, not milliseconds. It sleeps in slices of one millisecond's worth
// of ticks, pumping the lockstep between slices during a match.
void Session::idleUntil(uint64_t deadline) {
    platform::Clock& clock = *machine_.clock;
    const uint64_t slice = std::max<uint64_t>(clock.frequency() / 1000, 1);
    for (uint64_t t = clock.counter(); t < deadline; t = clock.counter()) {
        if (phase_ == Phase::Match) {
            lockstep_->pump();
        }
        clock.sleepUntil(std::min(deadline, t + slice));
    }
}

// Enters Ending, which feeds Escape presses through answer until the menu is back.
void Session::breakOff(const std::string& message) {
    say(message);
    phase_ = Phase::Ending;
    escapeDown_ = false;
    // Whatever ended it, this connection has no more matches in it; a host listens again.
    if (setup_.enet != nullptr) {
        setup_.enet->disconnect();
    }
    connected_ = false;
    form_->rightRemote = false;
}

void Session::frameEnded() {
    if (phase_ == Phase::Match) {
        const uint64_t t = now();
        if (lastFrameMs_) {
            frameIntervals_.push_back(
                static_cast<uint32_t>(std::min<uint64_t>(t - *lastFrameMs_, UINT32_MAX)));
        }
        lastFrameMs_ = t;
        const uint64_t hash = matchStateHash(*form_);
        if (journal_ != nullptr) {
            journal_->frame(hash);
        }
        // Frames are numbered from 0 per match, since beginMatch resets frame_.
        lockstep_->submitHash(frame_++, hash);
        lockstep_->pump();
        if (lockstep_->ended()) {
            breakOff(lockstep_->endMessage());
        }
    } else if (phase_ == Phase::Ending && journal_ != nullptr) {
        journal_->frame(matchStateHash(*form_));
    }
    // Once the menu is back; finishMatch leaves the phase Idle or Alone, so it runs once per
    // match.
    if ((phase_ == Phase::Match || phase_ == Phase::Ending) && form_->inMenu()) {
        finishMatch();
    }
}

void Session::finishMatch() {
    ++matches_;
    std::string line = lockstep_->summary();
    // Adds the median and p99 of the frame intervals of this match to the lockstep's summary.
    line += ", frame interval median " + std::to_string(percentile(frameIntervals_, 0.5)) +
            " ms, p99 " + std::to_string(percentile(frameIntervals_, 0.99)) + " ms";
    if (form_->endScreen != nullptr) {
        line += ", points " + std::to_string(form_->endScreen->leftPoints) + " to " +
                std::to_string(form_->endScreen->rightPoints);
    }
    if (setup_.enet != nullptr) {
        line += ", UDP " + std::to_string(setup_.enet->bytesSent()) + " bytes sent, " +
                std::to_string(setup_.enet->bytesReceived()) + " received";
    }
    lastSummary_ = line;
    if (journal_ != nullptr) {
        journal_->finish();
        journal_.reset();
    }
    if (setup_.report) {
        setup_.report(line);
    }
    const bool broken = phase_ == Phase::Ending;
    // A match that ended normally ends quietly: the other side has played the same polls and
    // ends at the same frame, and a goodbye could reach it before its own last input.
    lockstep_.reset();
    link_->skipStale = true;
    // A broken match leaves a joiner Alone, since breakOff ended its connection. A host, or any
    // match that ended normally, goes back to Idle.
    phase_ = broken && !setup_.hosting ? Phase::Alone : Phase::Idle;
    escapeDown_ = false;
}

void Session::drawOverlay() {
    KorDX* device = form_->device.get();
    // The status line shows only in the menu between matches; a notice shows anywhere until its
    // time is up.
    const bool betweenMatches = phase_ == Phase::Idle || phase_ == Phase::Alone;
    if (betweenMatches && form_->inMenu()) {
        const std::string status = statusLine();
        if (!status.empty()) {
            form_->textFont->drawText(device->backBuffer.get(), 320, kStatusY, status, kWhite,
                                      TA_CENTER);
        }
    }
    if (!notice_.empty() && now() < noticeUntilMs_) {
        form_->textFont->drawText(device->backBuffer.get(), 320, kNoticeY, notice_, kWhite,
                                  TA_CENTER);
    }
}

}  // namespace netplay
